/*
 * Takes a posted file from message text to disk in three steps: the JSON is read into a name and
 * an address, the address is decoded to bytes, and the bytes are written under the first free name
 * in Downloads. Each step reports failure by its return value, an empty optional or an error text,
 * so the caller can stop between steps.
 */
#include "PostedFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/SafeFileName.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// More than anyone keeps copies of one file in one folder.
constexpr int kMaximumAttempts = 1000;
// The Downloads folder is the user's own, whose files keep the modes of the user's other downloads.
constexpr mode_t kFileMode = 0644;

const QLatin1String kDataScheme("data:");
const QLatin1String kBase64Marker(";base64");

QByteArray withoutWhitespace(QByteArray text)
{
    // Strict Base64 decoding rejects line breaks and spaces, so they are taken out first.
    text.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
    return text;
}

}  // namespace

std::optional<PostedFile> PostedFile::decode(const QVariant& body)
{
    if (body.typeId() != QMetaType::QString)
        return std::nullopt;
    // Text that is not a JSON object yields an empty object, whose missing values fail the string
    // test below.
    const QJsonObject object = QJsonDocument::fromJson(body.toString().toUtf8()).object();
    const QJsonValue fileName = object.value(QStringLiteral("fileName"));
    const QJsonValue path = object.value(QStringLiteral("path"));
    if (!fileName.isString() || !path.isString())
        return std::nullopt;
    return PostedFile{fileName.toString(), path.toString()};
}

std::optional<QByteArray> PostedFile::contents(const QString& address)
{
    if (!address.startsWith(kDataScheme, Qt::CaseInsensitive))
        return std::nullopt;
    // The first comma ends the type; later commas belong to the data.
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString type = address.mid(kDataScheme.size(), comma - kDataScheme.size()).trimmed();
    // Percent escapes are undone before Base64, since "+" or "=" may arrive as "%2B" or "%3D". For
    // "data:text/plain;base64,SGk=" the result is "Hi".
    const QByteArray data = QByteArray::fromPercentEncoding(address.mid(comma + 1).toUtf8());
    if (!type.endsWith(kBase64Marker, Qt::CaseInsensitive))
        return data;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(withoutWhitespace(data), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QString PostedFile::savedName() const
{
    QString name = fileName;
    // Trailing slashes go first, or "a/b.txt/" would have an empty last part instead of "b.txt".
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return SafeFileName::of(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
}

DownloadsSave DownloadsSave::save(const QString& name, const QByteArray& bytes)
{
    const QString folder = Folders::downloads();
    if (!QDir().mkpath(folder))
        return {{}, false, QStringLiteral("cannot make the folder ") + folder};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts no extension: ".profile" becomes ".profile (1)", while
    // "a.tar.gz" becomes "a.tar (1).gz".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int attempt = 0; attempt < kMaximumAttempts; ++attempt) {
        const QString count = attempt == 0 ? QString() : QStringLiteral(" (%1)").arg(attempt);
        const QString path = folder + QLatin1Char('/') + SafeFileName::fitted(stem.isEmpty() ? QStringLiteral("_") : stem,
                                                                               count + extension);
        // The write itself tells whether the name is taken, so there is no separate look
        // beforehand that could be outdated by the time of writing. A real failure ends the loop,
        // as another name would not help.
        const AtomicFile::CopyResult written = AtomicFile::writeWithoutReplacing(path, bytes, kFileMode);
        if (written.outcome == AtomicFile::CopyOutcome::Copied)
            return {path, attempt > 0, {}};
        if (written.outcome == AtomicFile::CopyOutcome::Failed)
            return {{}, false, written.error};
    }
    return {{}, false, QStringLiteral("no free name for ") + name + QStringLiteral(" in ") + folder};
}
