/*
 * Sorts a message posted by the dialog page into a Kind and reads from its JSON what an upload
 * needs: trustees, the save name, the metadata files and single texts. The functions share no
 * state and treat a value of the wrong JSON type as absent instead of converting it.
 */
#include "Filing/DialogReply.h"

#include "Session/Global.h"

#include <QJsonArray>

namespace {

bool isArrayOfObjects(const QJsonArray& array)
{
    for (const QJsonValue& item : array)
        if (!item.isObject())
            return false;
    return true;
}

void addTrustee(DocumentProfile& profileParams, const QJsonObject& source, const QString& name, bool objectsOnly)
{
    const QJsonValue value = source.value(name);
    // Emptiness is tested first, because isArrayOfObjects() is true for an empty array. One
    // element that is not an object drops the whole list.
    if (!value.isArray() || value.toArray().isEmpty() || (objectsOnly && !isArrayOfObjects(value.toArray())))
        return;
    profileParams.insert(name, QJsonObject{{name, value}});
}

}  // namespace

namespace DialogReply {

Kind kindOf(const QString& handler, const QVariant& body)
{
    if (handler != handlerName)
        return Kind::OtherHandler;
    // Only a QVariantMap passes; JSON still held as a string is Unreadable.
    if (body.typeId() != QMetaType::QVariantMap)
        return Kind::Unreadable;
    const QVariant type = body.toMap().value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString)
        return Kind::Unreadable;
    const QString name = type.toString();
    if (name == QLatin1String("cancel"))
        return Kind::Cancel;
    if (name == QLatin1String("select"))
        return Kind::Select;
    if (name == QLatin1String("new_version"))
        return Kind::NewVersion;
    return Kind::Other;
}

void addTrustees(DocumentProfile& profileParams, const QJsonObject& source, UserTrustees users)
{
    addTrustee(profileParams, source, QStringLiteral("user_trustees"), users == UserTrustees::ObjectsOnly);
    addTrustee(profileParams, source, QStringLiteral("group_trustees"), false);
}

QString saveName(const QString& fileName, bool strip)
{
    QString name = fileName;
    if (strip && Global::hasSpecialCharacters(name))
        name = Global::stripSpecialCharacters(name);
    // "a.tar.gz" gives "a.tar"; ".profile" has its only dot at 0 and stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QStringList mailMetadataFiles(const QStringList& launched, const std::optional<QString>& named)
{
    // The match is exact text, so another spelling of a launched path falls back to the full list.
    if (named && launched.contains(*named))
        return {*named};
    return launched;
}

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // An empty text is still a value, not nullopt.
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

}  // namespace DialogReply
