/*
 * Checks a configuration the server sent and puts it in place of the stored one. The response
 * header is checked first, then the body, and only a body that passes both reaches the file
 * replacement. Each step that fails ends the work through one helper, which logs the reason and
 * returns it in the result.
 */
#include "Rest/ConfigurationDownload.h"

#include "Foundation/Constants.h"
#include "Platform/PlistValue.h"
#include "Platform/PropertyList.h"
#include "Session/ConfigurationFile.h"
#include "Session/Global.h"

namespace {

// "attachment; filename=a.plist" passes; a missing header or a bare "attachment" does not.
bool namesAFile(const HTTPURLResponse& response)
{
    const std::optional<QString> disposition = response.value(QStringLiteral("Content-Disposition"));
    return disposition && disposition->contains(QLatin1String("filename="));
}

// The empty text when the bytes are a configuration, else why not.
QString configurationProblem(const QByteArray& body)
{
    const PropertyList::ReadResult parsed = PropertyList::fromBytes(body);
    if (!parsed.value)
        return QStringLiteral("The configuration from the server is no property list: ") + parsed.error;
    const std::optional<QVariantMap> root = PlistValue::asDictionary(*parsed.value);
    if (!root)
        return QStringLiteral("The configuration from the server is no dictionary");
    // An empty dictionary parses well, but storing it would replace the present configuration with
    // one that sets nothing.
    if (root->isEmpty())
        return QStringLiteral("The configuration from the server holds no key");
    return {};
}

// Logs and builds the result in one step, so the log and the caller get the same text.
StatusResult failed(const QString& description, const QString& tag)
{
    CORVANE_LOG(description, LogLevel::Error, tag);
    return {ApiReturnState::Error, false, QString(), description};
}

}  // namespace

StatusResult ConfigurationDownload::store(const HTTPURLResponse& response, const QByteArray& body, const QString& tag)
{
    if (!namesAFile(response))
        return failed(Constants::RESTAPIFAILURE() + QStringLiteral(" - Content-Disposition names no file"), tag);
    // Must come before the replacement below, so that a body such as an HTML error page leaves the
    // stored configuration untouched.
    if (const QString problem = configurationProblem(body); !problem.isEmpty())
        return failed(problem, tag);

    CORVANE_LOG(QStringLiteral("Get root level config file path..."), LogLevel::Info, tag);
    const RootlevelConfigurationFilePath paths = Global::getServerConfigurationFilePath();
    CORVANE_LOG(QStringLiteral("Root level config - %1   %2").arg(paths.rootConfigPath, paths.rootConfigBackupPath),
                LogLevel::Info, tag);
    CORVANE_LOG(QStringLiteral("checkIfConfigfileExists"), LogLevel::Info, tag);
    // An empty text means the body was stored; otherwise it is the reason given to the caller.
    const QString error =
        ConfigurationFile::replaceKeepingBackup(paths.rootConfigPath, paths.rootConfigBackupPath, body);
    if (!error.isEmpty())
        return failed(QStringLiteral("The configuration from the server was not stored: ") + error, tag);
    CORVANE_LOG(QStringLiteral("The file %1 was downloaded successfully").arg(paths.rootConfigPath), LogLevel::Debug,
                tag);
    return {ApiReturnState::Success, true, QString(), QString()};
}
