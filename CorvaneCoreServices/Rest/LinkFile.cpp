/*
 * Writes a small link file that points to a stored document instead of downloading its content.
 * `write` checks the profile, builds the moniker from server name and document id, and only then
 * touches the disk; the result is filled with success values once the file exists. Each refusal
 * goes through `fail`, which logs it and marks the result.
 */
#include "Rest/LinkFile.h"

#include "Platform/SafeFileName.h"
#include "Session/SourceLog.h"
#include "Session/Global.h"

#include <QJsonObject>

namespace {

struct Profile {
    // The whole profile is kept because a configured attachment name may draw on any of its
    // fields.
    QJsonObject fields;
    QString name;
    QString extension;
    double size = 0.0;
};

// A missing key reads as an undefined value and fails the type test like a wrong type does. A size
// sent as the text "12" is refused, whereas an empty name or extension passes.
std::optional<Profile> profileOf(const std::optional<QJsonObject>& data)
{
    if (!data)
        return std::nullopt;
    const QJsonObject& fields = *data;
    const QJsonValue name = fields.value(QStringLiteral("name"));
    const QJsonValue extension = fields.value(QStringLiteral("extension"));
    const QJsonValue size = fields.value(QStringLiteral("size"));
    if (!name.isString() || !extension.isString() || !size.isDouble())
        return std::nullopt;
    return Profile{fields, name.toString(), extension.toString(), size.toDouble()};
}

// The null character is refused together with the two line-break characters.
bool breaksLines(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(u'\0'));
}

// The configured attachment name, whose extension token stands for "dlk", else
// the document's name with ".dlk"; either with its special characters replaced.
QString linkFileName(const Profile& profile)
{
    const QString formatted = Global::getAttachmentFilename(profile.fields.toVariantMap(), true);
    QString name = formatted.isEmpty() ? profile.name : formatted;
    if (Global::hasSpecialCharacters(name))
        name = Global::stripSpecialCharacters(name);
    // Tests `formatted` and not `name`, since stripping may have changed the latter. The suffix is
    // added after stripping, so its dot is untouched: "Plan" becomes "Plan.dlk".
    return formatted.isEmpty() ? name + QStringLiteral(".dlk") : name;
}

// `where` is the operation that is reported, while `statement` defaults to the line that called
// `fail`, so the log can tell the refusals apart.
void fail(DLKFileResult& result, ApiReturnState state, const QString& description, const QString& tag,
          const std::source_location& where, std::source_location statement = std::source_location::current())
{
    SourceLog::write(description, LogLevel::Error, tag, where, statement);
    result.state = state;
    result.status = false;
    result.errorDescription = description;
}

}  // namespace

// For the server "srv" and the id "LIB!123.2" the result is
// "!kztdms:0:!session:srv:!database:LIB:!document:123,2:". Without a version, "LIB!123" ends in
// "123,:", keeping the comma. An id without exactly one "!" gives no moniker.
std::optional<QString> LinkFile::moniker(const QString& servername, const QString& documentID)
{
    const QStringList parts = documentID.split(u'!');
    if (parts.size() != 2)
        return std::nullopt;
    const QStringList numberAndVersion = parts[1].split(u'.');
    const bool hasVersion = numberAndVersion.size() == 2;
    const QString number = hasVersion ? numberAndVersion[0] : parts[1];
    const QString version = hasVersion ? numberAndVersion[1] : QString();
    return QStringLiteral("!kztdms:0:!session:") + servername + QStringLiteral(":!database:") + parts[0] +
           QStringLiteral(":!document:") + number + u',' + version + u':';
}

void LinkFile::write(const std::optional<QJsonObject>& data, const QString& documentID, const QString& servername,
                     DLKFileResult& result, const QString& tag, std::source_location where)
{
    const std::optional<Profile> profile = profileOf(data);
    // An unusable profile is reported as Failure, the later refusals as Error, so callers can tell
    // the two apart.
    if (!profile)
        return fail(result, ApiReturnState::Failure,
                    QStringLiteral("The profile of %1 lacks its name, extension or size").arg(documentID), tag,
                    where);
    const std::optional<QString> line = moniker(servername, documentID);
    if (!line)
        return fail(result, ApiReturnState::Error,
                    QStringLiteral("No link file for %1: the id is not <library>!<number>.<version>").arg(documentID),
                    tag, where);
    // Both values are handed to the link file's writer, where a line break inside one would split
    // it over two lines.
    if (breaksLines(servername) || breaksLines(*line))
        return fail(result, ApiReturnState::Error,
                    QStringLiteral("No link file for %1: the server name or the id holds a line break").arg(documentID),
                    tag, where);

    // Reached only after every check on the input, so a refused call does not ask for the export
    // folder.
    const QString path = SafeFileName::pathIn(Global::createsubDirectory(QStringLiteral("export")),
                                              linkFileName(*profile));
    if (!Global::CreateDLKFile(path, servername, *line, true))
        return fail(result, ApiReturnState::Error, QStringLiteral("The link file %1 could not be written").arg(path),
                    tag, where);
    result.state = ApiReturnState::Success;
    result.status = true;
    result.dlkfileFullPath = path;
    // Describes the document and not the link: the profile's unstripped name with its own
    // extension, such as "Plan.docx" beside the link "Plan.dlk". The size below is likewise the
    // document's.
    result.originalfilename = profile->name + u'.' + profile->extension;
    result.originalfileextension = profile->extension;
    result.fileSize = profile->size;
}
