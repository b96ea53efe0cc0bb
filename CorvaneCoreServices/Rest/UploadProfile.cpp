/*
 * Builds the JSON profile that goes out with an upload: a "doc_profile" object beside a warnings
 * flag. profileObject starts from the attributes built for the file, lets the caller's form merge
 * a received profile into them and then adds the trustee lists at the top level. emailProfile
 * fills its object directly, with no merge. writeFileDate edits an object that already has
 * members, so it has to run after one of the builders.
 */
#include "Rest/UploadProfile.h"

#include "Foundation/ExtendDate.h"
#include "Session/SourceLog.h"
#include "Session/Global.h"

#include <QTextBoundaryFinder>

namespace {

const QString kDocProfile = QStringLiteral("doc_profile");
const QString kWarnings = QStringLiteral("warnings_for_required_and_disabled_fields");

// The members of a received profile that a new upload takes over, under the same names.
const QStringList& carriedOverKeys()
{
    // Filled once, on the first call. custom13 to custom28 stand alone in the list, so a received
    // "custom13_description" is not taken over, while custom1 to custom12 and custom29 to custom31
    // bring their descriptions along.
    static const QStringList keys = [] {
        QStringList list{QStringLiteral("comment"), QStringLiteral("class"), QStringLiteral("class_description")};
        for (int field = 1; field <= 12; ++field)
            list << QStringLiteral("custom%1").arg(field) << QStringLiteral("custom%1_description").arg(field);
        for (int field = 13; field <= 28; ++field)
            list << QStringLiteral("custom%1").arg(field);
        list << QStringLiteral("default_security") << QStringLiteral("file_create_date");
        for (int field = 29; field <= 31; ++field)
            list << QStringLiteral("custom%1").arg(field) << QStringLiteral("custom%1_description").arg(field);
        list << QStringLiteral("name") << QStringLiteral("subclass") << QStringLiteral("sub_class")
             << QStringLiteral("subclass_description");
        return list;
    }();
    return keys;
}

// The trustee list `docProfile` carries under `name`, as the object's member of that name.
void carryTrustees(QJsonObject& profileObject, const DocumentProfile& docProfile, const QString& name)
{
    // The list lies one level down under the same name: {"user_trustees": {"user_trustees":
    // [...]}} yields a top-level "user_trustees": [...]. A missing entry or inner member leaves
    // the object as it was.
    const auto entry = docProfile.constFind(name);
    if (entry != docProfile.constEnd() && entry->contains(name))
        profileObject.insert(name, entry->value(name));
}

// The positions where each of the first `count` graphemes ends; fewer when the text is shorter.
QList<qsizetype> graphemeEnds(const QString& text, int count)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at 0, so its first boundary is already the end of the first grapheme; -1
    // means the text is used up. Stopping at `count` saves walking a long text to its end.
    while (ends.size() < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        ends.append(next);
    }
    return ends;
}

}  // namespace

QString UploadProfile::limitstringLength(const QString& orgString, const char* logTag, std::source_location where)
{
    const QList<qsizetype> ends = graphemeEnds(orgString, kMaxNameLength);
    // A name of 252 graphemes yields 252 ends and stays whole; one of 253 becomes 248 plus "~",
    // 249 in all. Having 253 ends also guarantees that index 247 below exists. The ends are UTF-16
    // offsets, the unit left() counts in.
    if (ends.size() < kMaxNameLength)
        return orgString;
    const QString shortened = orgString.left(ends[kShortenedNameLength - 1]) + QLatin1Char('~');
    SourceLog::write(QStringLiteral("**File name length ") + QString::number(kShortenedNameLength + 1),
                         LogLevel::Info, logTag, where);
    return shortened;
}

std::optional<QString> UploadProfile::fileEditDate(const QString& filePath, const char* logTag,
                                                   std::source_location where)
{
    const std::optional<QDateTime> modified = Global::getFileModifiedDate(filePath);
    SourceLog::write(QStringLiteral("**File modified ") +
                             (modified ? modified->toString(Qt::ISODate) : QStringLiteral("nil")),
                         LogLevel::Debug, logTag, where);
    if (!modified)
        return std::nullopt;
    const QString text = ExtendDate::toLocalStringWithFormat(*modified, QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ"));
    if (text.isEmpty())
        return std::nullopt;
    SourceLog::write(QStringLiteral("**Local datetime - ") + modified->toString(Qt::ISODate) +
                             QStringLiteral("  -- ") + text,
                         LogLevel::Debug, logTag, where);
    return text;
}

void UploadProfile::writeFileDate(const QString& filePath, QJsonObject& profileObject, const QStringList& members,
                                  const char* logTag, std::source_location where)
{
    if (profileObject.isEmpty())
        return;
    // Without a date the members keep the values they had.
    const std::optional<QString> date = fileEditDate(filePath, logTag, where);
    if (!date)
        return;
    // toObject() gives a copy, so the changed profile has to be put back below. A missing
    // "doc_profile" starts as an empty object and then holds just the dates.
    QJsonObject profile = profileObject.value(kDocProfile).toObject();
    for (const QString& member : members)
        profile.insert(member, *date);
    profileObject.insert(kDocProfile, profile);
}

QJsonObject UploadProfile::formProfileData(const QJsonObject& docRecieved, const QJsonObject& docProfile)
{
    QJsonObject profile = docProfile;
    for (const QString& key : carriedOverKeys()) {
        const auto received = docRecieved.constFind(key);
        // An absent key must be skipped, because inserting an undefined value would remove the
        // member from `profile`. With "name" built as "A" and received as "B" the result is "B";
        // with none received, "A" stays.
        if (received != docRecieved.constEnd())
            profile.insert(key, *received);
    }
    return QJsonObject{{kDocProfile, profile}, {kWarnings, true}};
}

QJsonObject UploadProfile::profileObject(const QJsonObject& attributes, const DocumentProfile& docProfile,
                                         const ProfileForm& form)
{
    if (docProfile.isEmpty())
        return QJsonObject{{kDocProfile, attributes}, {kWarnings, true}};
    // Without a received profile nothing is merged.
    const QJsonObject received = docProfile.value(kDocProfile, QJsonObject{{QString(), QString()}});
    QJsonObject object = form(received, attributes);
    // The trustees go in after the form has run, since the form returns a new object, and they
    // land beside "doc_profile", not inside it.
    carryTrustees(object, docProfile, QStringLiteral("user_trustees"));
    carryTrustees(object, docProfile, QStringLiteral("group_trustees"));
    return object;
}

QJsonObject UploadProfile::emailProfile(const EmailAttributes& attributes, const EmailMetaData& emailMetaData,
                                        const QJsonObject& clientMembers)
{
    QJsonObject members{{QStringLiteral("name"), attributes.name},
                        {QStringLiteral("author"), attributes.author},
                        {QStringLiteral("operator"), attributes.operatorName},
                        {QStringLiteral("class"), attributes.docClass},
                        {QStringLiteral("type"), attributes.docType},
                        {QStringLiteral("size"), attributes.size},
                        {QStringLiteral("has_attachment"), emailMetaData.HasAttachment},
                        {QStringLiteral("custom13"), emailMetaData.From},
                        {QStringLiteral("custom14"), emailMetaData.To},
                        {QStringLiteral("custom15"), emailMetaData.Cc},
                        {QStringLiteral("custom16"), emailMetaData.Bcc},
                        {QStringLiteral("custom21"), emailMetaData.SentDate},
                        {QStringLiteral("custom22"), emailMetaData.ReceivedDate}};
    // Laid on last, so a client's member replaces a common one of the same name, as a "type" given
    // here would.
    for (auto member = clientMembers.begin(); member != clientMembers.end(); ++member)
        members.insert(member.key(), member.value());
    return QJsonObject{{kDocProfile, members}, {kWarnings, true}};
}
