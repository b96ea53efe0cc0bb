/*
 * Builds the file name of an attachment from the configured format and the profile's values. The
 * field names are first collected from the format, then each "{name}" in it is replaced by the
 * value that the profile holds under the attribute's raw value, and the finished text goes through
 * SafeFileName::of. An empty format gives an empty name.
 */
#include "Session/Global.h"

#include "Foundation/ExtendString.h"
#include "Foundation/ProfileAttributeID.h"
#include "Platform/SafeFileName.h"
#include "Session/CorvaneConfiguration.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kExtensionPlaceholder = QStringLiteral("{cvProfileExtension}");

// Cut from both ends of each piece of the format when its field names are collected.
const QString kSeparators = QStringLiteral("}().;,-_*&^%$#@!~`/:|[]\"\\");

// Splits at each opening brace, so "{a}_{b}" yields "", "a}_" and "b}", and trimming leaves "a"
// and "b". Plain text in front of the first brace is collected as well; that does no harm, because
// the format holds no "{text}" to replace for it.
QStringList placeholderNames(const QString& format)
{
    QStringList names;
    for (const QString& piece : format.split('{')) {
        if (const QString name = ExtendString::trimming(piece, kSeparators); !name.isEmpty())
            names.append(name);
    }
    return names;
}

// An integer value of the profile: a JSON integer, or a real number without a
// fraction. Booleans are not counted as numbers.
std::optional<qlonglong> integerValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Larger values do not fit a signed 64-bit number and would come out negative.
        if (value.toULongLong() > quint64(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The bound lies just under 2^63, about 9.22e18, which keeps the cast below defined. So
        // 3.0 gives 3, while 3.5, infinity and NaN give nothing.
        if (std::trunc(number) != number || std::abs(number) >= 9.2e18)
            return std::nullopt;
        return qlonglong(number);
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

QString Global::getAttachmentFilename(const QVariantMap& data, bool dlk)
{
    CORVANE_LOG(QStringLiteral("Begin getAttachmentFilename"), LogLevel::Debug, kTag);
    QString result;
    const QString format = Config().AttachmentFilenameFormat();
    const QStringList names = format.isEmpty() ? QStringList() : placeholderNames(format);
    if (!names.isEmpty()) {
        CORVANE_LOG("Found profile fields - " + debugDescription(QVariant(names)), LogLevel::Debug, kTag);
        result = format;
        if (dlk)
            result.replace(kExtensionPlaceholder, QStringLiteral("dlk"));
        // With dlk set, the extension placeholder is already gone by now, so the profile's own
        // extension cannot replace "dlk".
        for (const QString& name : names) {
            CORVANE_LOG("Replacing profilefield: " + name + " tag with value...", LogLevel::Debug, kTag);
            const QVariant value = data.value(getProfileAttributeIDRawValue(name));
            const QString placeholder = '{' + name + '}';
            const bool isText = value.typeId() == QMetaType::QString;
            if (isText)
                result.replace(placeholder, value.toString());
            if (const std::optional<qlonglong> number = integerValue(value)) {
                result.replace(placeholder, QString::number(*number));
            } else if (!isText) {
                // A field missing from the profile ends here too, as does a real number with a
                // fraction: the placeholder is removed rather than left in the name.
                CORVANE_LOG("Ignoring datetime/bool fields: " + name, LogLevel::Debug, kTag);
                result.replace(placeholder, QString());
            }
        }
        // The profile comes from the server: whatever it holds, the name stays one entry of a folder.
        result = SafeFileName::of(result);
    }
    CORVANE_LOG("Attachment filename : " + result, LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End getAttachmentFilename"), LogLevel::Debug, kTag);
    return result;
}
