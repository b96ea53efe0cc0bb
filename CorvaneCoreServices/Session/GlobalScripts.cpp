/*
 * Carries out actions on the user's documents and mails by running script files. Each method picks
 * a script and its positional arguments and goes through runScript, which logs a failure and turns
 * the outcome into a yes or no. Where a setting switches an optional step off, or its script is
 * not there, the method returns true, so callers do not take a skipped step for a failed one.
 */
#include "Session/Global.h"

#include "Platform/ScriptRunner.h"
#include "Session/CorvaneConfiguration.h"

namespace {

const QString kTag = QStringLiteral("CRE:GBL");

bool runScript(const QString& fileName, const QStringList& arguments, const QString& tag)
{
    const ProcessResult result = ScriptRunner::run(fileName, arguments);
    if (result.succeeded())
        return true;
    CORVANE_LOG(ScriptRunner::failureDescription(fileName, result), LogLevel::Error, tag);
    return false;
}

}  // namespace

bool Global::SaveAndCloseDocument(const QString& processName)
{
    return runScript(QStringLiteral(".savedocument.scpt"), {processName, QStringLiteral("true")}, kTag);
}

bool Global::closeDocument(const QString& processName, const QString& actionName)
{
    return runScript(QStringLiteral(".closedocument.scpt"), {processName, actionName}, kTag);
}

bool Global::insertHyperLink(const QString& action, const QString& docNum, const QString& version,
                             const QString& cvlLink, const QString& cvlLinkDescr, const QString& displayText)
{
    // The same script serves insertActionHandler, which passes the action alone; here five more
    // values follow it, in this fixed order.
    return runScript(QStringLiteral("insert.scpt"), {action, docNum, version, cvlLink, cvlLinkDescr, displayText},
                     kTag);
}

bool Global::insertActionHandler(const QString& action)
{
    // With the footer refresh switched off there is nothing to do, which counts as success.
    if (!Config().RefreshFooter())
        return true;
    return runScript(QStringLiteral("insert.scpt"), {action}, kTag);
}

bool Global::markEmailAsFiled(const QString& filingLocation)
{
    const QString script = QStringLiteral("CorvaneEmailFiling.scpt");
    if (!Config().MarkEmailsAsFiled() || !ScriptRunner::scriptExists(script))
        return true;
    return runScript(script, {filingLocation}, kTag);
}

bool Global::markAppleEmailAsFiled(const QString& filingLocation)
{
    const QString script = QStringLiteral("CorvaneAppleEmailFiling.scpt");
    // Unlike markEmailAsFiled, this depends on no setting: the presence of the script alone
    // decides whether it runs.
    if (!ScriptRunner::scriptExists(script))
        return true;
    return runScript(script, {filingLocation}, kTag);
}
