#include "Session/Global.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/ExtendString.h"
#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kListTag = QStringLiteral("GBL");
const QString kOpenFilesSuite = QStringLiteral("com.corvane.checkoutfiles");

// Whether the value has a JSON form of its own: texts, numbers, Booleans, null,
// and arrays and dictionaries of these. Anything else (a date, data) has none.
bool isJsonValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), isJsonValue);
    }
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(), isJsonValue);
    }
    default:
        return false;
    }
}

std::optional<QString> readUtf8File(const QString& filePath, QString& error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString() + " (" + filePath + ")";
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        error = "The file " + filePath + " is not valid UTF-8 text";
        return std::nullopt;
    }
    return text;
}

std::optional<struct statx> statxOf(const QString& filePath, unsigned int mask)
{
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(filePath).constData(), 0, mask, &info) != 0)
        return std::nullopt;
    return info;
}

QDateTime toDateTime(const statx_timestamp& stamp)
{
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000);
}

}  // namespace

void Global::writeMetaData(const QString& filePath, const QVariantMap& fileContentsToWrite)
{
    CORVANE_LOG(QStringLiteral("Begin writeMetaData"), LogLevel::Info, kListTag);
    QString error;
    if (!isJsonValue(fileContentsToWrite)) {
        error = QStringLiteral("The dictionary holds a value that has no JSON form");
    } else {
        const QByteArray data = QJsonDocument(QJsonObject::fromVariantMap(fileContentsToWrite)).toJson(QJsonDocument::Compact);
        CORVANE_LOG(QString::number(data.size()) + " bytes", LogLevel::Info, kListTag);
        CORVANE_LOG(QString::fromUtf8(data), LogLevel::Info, kListTag);
        error = AtomicFile::write(filePath, data, 0644);
    }
    if (!error.isEmpty())
        CORVANE_LOG("An error took place: " + error, LogLevel::Error, kTag);
    CORVANE_LOG(QStringLiteral("End writeMetaData"), LogLevel::Info, kListTag);
}

QVariantMap Global::readMetaData(const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin readMetaData"), LogLevel::Info, kListTag);
    QVariantMap result;
    QString error;
    if (const std::optional<QString> text = readUtf8File(filePath, error)) {
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (document.isObject())
            result = document.object().toVariantMap();
    } else {
        CORVANE_LOG("An error took place: " + error, LogLevel::Error, kTag);
    }
    CORVANE_LOG(QStringLiteral("End readMetaData"), LogLevel::Info, kListTag);
    return result;
}

void Global::appendFileIntoList1(const QString& docID, const QString& fullfilePath, const QString& database,
                                 const QString& author, double fileSize)
{
    UserDefaults(kOpenFilesSuite)
        .setValue(docID, QVariantMap{{"filePath", fullfilePath},
                                     {"database", database},
                                     {"author", author},
                                     {"filesize", fileSize}});
}

void Global::removeFileFromList1(const QString& docID)
{
    UserDefaults suite(kOpenFilesSuite);
    if (suite.dictionary(docID))
        suite.removeObject(docID);
}

void Global::ReadDLKFile(const QString& filePath, QString& fileContents)
{
    QString error;
    if (const std::optional<QString> text = readUtf8File(filePath, error)) {
        CORVANE_LOG(*text, LogLevel::Debug, kTag);
        fileContents = *text;
    } else {
        CORVANE_LOG("An error took place: " + error, LogLevel::Error, kTag);
    }
}

Global::ReadOnlyAnswer Global::isReadOnly(const QString& documentID, const QString& fullFileName,
                                          const QString& InUseBy, const QString& InUseByDescription)
{
    static const QRegularExpression separators(QStringLiteral("[!.]"));
    const QStringList parts = documentID.split(separators);
    const QString shownID = parts.size() == 3 ? parts[1] + ".v" + parts[2] : documentID;
    const QString question = QString::fromUtf8("Document \u201C") + fullFileName + " (" + shownID +
                             QString::fromUtf8(")\u201D has been checked out by ") + InUseBy + " (" +
                             InUseByDescription + "). Would you like to open it as read-only?";
    const AlertAction answer =
        CorvaneAlert::showAlert(question, {Constants::YesButtonCaption(), Constants::NoButtonCaption()},
                                AlertStyle::Informational, Constants::CorvaneTitle(), AlertAction::FirstButton);
    const bool yes = answer == AlertAction::FirstButton;
    return {yes, yes};
}

bool Global::isFileExists(const QString& filePath)
{
    return QFileInfo::exists(filePath);
}

bool Global::isfileReadOnly(const QString& filePath)
{
    return isFileExists(filePath) && ::access(QFile::encodeName(filePath).constData(), W_OK) != 0;
}

std::optional<QDateTime> Global::getCreationDate(const QString& filePath)
{
    const auto info = statxOf(filePath, STATX_BTIME);
    if (!info || !(info->stx_mask & STATX_BTIME))
        return std::nullopt;
    return toDateTime(info->stx_btime);
}

std::optional<QDateTime> Global::getFileModifiedDate(const QString& filePath)
{
    const auto info = statxOf(filePath, STATX_MTIME);
    if (!info || !(info->stx_mask & STATX_MTIME))
        return std::nullopt;
    return toDateTime(info->stx_mtime);
}

QString Global::getExtension(const QString& filePath)
{
    return ExtendString::fileExtension(filePath);
}

QString Global::ignoreFiles()
{
    return QStringLiteral(".pdf");
}
