/*
 * Turns one link into a checked request and hands a temporary copy of its document to the
 * integration application. execute() sets the order: decode the link, stop if another action is
 * running, read the tokens, test the folder and the read-only state, resolve the checked-out copy,
 * make the temporary copy, then let dispatch() choose by action. The steps share the member
 * fields, and m_dPath may be swapped for the real path halfway. Until launch() succeeds the
 * temporary copy belongs to this object.
 */
#include "AdobeReader.h"

#include "TemporaryCopy.h"

#include "Engine/PersistentController.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/Enumerations.h"
#include "Foundation/ExtendString.h"
#include "Messaging/NotificationController.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("cvA:ADOBEREADER");
const QString kPrefix = QStringLiteral("cvlmenu:");

// The default argument is evaluated where logInfo() is called, so the log names the calling line
// and not this helper.
void logInfo(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, kTag, where);
}

// The text with every "/" gone from both ends.
QString withoutOuterSlashes(const QString& text)
{
    // For a text of slashes only, start reaches end, the second loop does not run and the result
    // is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char('/'))
        --end;
    return text.mid(start, end - start);
}

QString mode(Mode value)
{
    return rawValue(value);
}

}  // namespace

QString AdobeReader::geturlString(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return {};
    // toEncoded() yields plain ASCII, so fromLatin1() loses nothing. A failed decoding ends as an
    // empty text, which execute() tells from an empty link by looking at m_link.
    return ExtendString::removingPercentEncoding(QString::fromLatin1(urls.first().toEncoded())).value_or(QString());
}

QString AdobeReader::linkText(const QString& link)
{
    const QUrl url(link);
    if (url.isValid())
        return geturlString({url});
    return ExtendString::removingPercentEncoding(link).value_or(QString());
}

bool AdobeReader::Parse(const QString& input)
{
    if (!input.trimmed().startsWith(kPrefix))
        return false;
    // Blanks before the prefix are no part of the body; those at the end belong to the last value.
    const QString text = input.sliced(input.indexOf(kPrefix));
    const QString body = withoutOuterSlashes(text.mid(kPrefix.size()));
    for (const QString& token : body.split(QStringLiteral("&&"))) {
        const QStringList pieces = token.split(QLatin1Char('='));
        // A token of more than three pieces is passed over without failing the link; its field
        // keeps the value it had.
        if (pieces.size() <= 3)
            parseTokens(pieces);
    }
    return true;
}

// split() gives at least one piece even for an empty token, so first() has something to return,
// and value(1) is empty when there is no "=". Unknown keys are ignored; of a repeated key the last
// one counts.
void AdobeReader::parseTokens(const QStringList& pieces)
{
    const QString& key = pieces.first();
    const QString value = pieces.value(1);
    if (key == QLatin1String("menuAction"))
        m_menuAction = value;
    else if (key == QLatin1String("dPath"))
        m_dPath = QString(value).remove(QStringLiteral("file://")).trimmed();
    else if (key == QLatin1String("docType"))
        m_docType = value;
    else if (key == QLatin1String("oPath"))
        m_oPath = value;
}

QString AdobeReader::getCurrentActionFlag(const QString& actionFlag, const QString& /*flagValue*/)
{
    return UserDefaults(NotificationController::appIntegrationSuiteName).string(actionFlag).value_or(QString());
}

QString AdobeReader::CheckIfAlreadyInstanceisRunning()
{
    return getCurrentActionFlag(QStringLiteral("currentAdobeReaderAction"), QString());
}

QString AdobeReader::checkedOutCopy(const QString& filePath)
{
    // A folder's name in the path proves nothing: "..", a link or a look-alike
    // folder would pass another file off as the copy, and the side file and the
    // document are found by the copy's name alone.
    const QFileInfo file(filePath);
    // canonicalFilePath() is empty for a path that does not exist. The test below turns that away
    // first, so two missing paths cannot compare as equal. It also compares the direct parent, so
    // a file in a subfolder is refused.
    const QString real = file.canonicalFilePath();
    const QString folder = QFileInfo(Global::getDownloadDirectory()).canonicalFilePath();
    if (real.isEmpty() || folder.isEmpty() || !file.isFile() || QFileInfo(real).path() != folder)
        return {};
    // The resolved name is tested, not the one the link spelled. "Report.v3.docx" splits into two
    // pieces and passes; "Report.docx" gives one and "Plan.v1.v2.docx" three, and both are
    // refused.
    if (QFileInfo(real).fileName().split(QStringLiteral(".v")).size() != 2)
        return {};
    const std::optional<QStringList> tracked = PersistentController::trackedFilePaths();
    if (!tracked)
        return {};
    // The recorded paths are resolved as well, so a record that reaches the file through a link
    // still matches. A record whose file is gone resolves to an empty text, which cannot equal the
    // non-empty real path.
    const bool named = std::any_of(tracked->cbegin(), tracked->cend(), [&](const QString& path) {
        return QFileInfo(path).canonicalFilePath() == real;
    });
    return named ? real : QString();
}

QString AdobeReader::createTemporaryCopy_macOS_1015(const QString& filePath)
{
    return TemporaryCopy::forReaderAction(filePath, m_dPath, m_automation, m_tempfilePath);
}

void AdobeReader::report(const QString& text)
{
    TemporaryCopy::reportReaderFailure(m_automation, m_dPath, text);
}

void AdobeReader::execute()
{
    const QString link = linkText(m_link);
    if (link.isEmpty() && !m_link.isEmpty())
        logInfo(QStringLiteral("The reader menu-action link cannot be read: ") + m_link);
    // A coarse filter: the prefix may stand anywhere in the text here, while Parse() further down
    // demands it at the start, blanks aside.
    if (link.isEmpty() || !link.contains(kPrefix))
        return;
    logInfo(QStringLiteral("Check if another action is running "));
    if (const QString running = CheckIfAlreadyInstanceisRunning(); !running.isEmpty()) {
        const QString text = running + Constants::AnotherInstanceWarning();
        if (!m_automation.CheckIfAutomationServiceMenuAction())
            logInfo(text);
        report(text);
        return;
    }
    if (!Parse(link))
        return;
    // Without a document only Open goes on. It needs no temporary copy, and launchArguments()
    // leaves both empty paths out for it.
    if (m_dPath.isEmpty()) {
        if (m_menuAction == mode(Mode::Open))
            launch(QString(), QString());
        return;
    }
    const QString folder = QFileInfo(m_dPath).path();
    if (!Global::checkPermission(Constants::CorvaneAgentAppTitle(), folder)) {
        logInfo(QStringLiteral("Corvane Agent has no permission to access the folder containing file,Hence not "
                               "launching CVAI"));
        return;
    }
    const QString action = m_menuAction.toLower();
    // Both read-only tests run before the temporary copy is made, so a refusal leaves nothing to
    // remove. A plain Save is not held back by them.
    if (action == QLatin1String("saveandsync") && Global::isfileReadOnly(m_dPath)) {
        report(Constants::SaveandSyncReadOnlyWarning());
        return;
    }
    if (action == QLatin1String("savenewversion") && Global::isfileReadOnly(m_dPath)) {
        report(Constants::SaveAsNewVersionReadOnlyWarning());
        return;
    }
    // From here on a checked-out copy is its real path: the copy is made of it,
    // and the side file and the document are found from it.
    m_checkedOutCopy = checkedOutCopy(m_dPath);
    if (!m_checkedOutCopy.isEmpty())
        m_dPath = m_checkedOutCopy;
    if (createTemporaryCopy_macOS_1015(m_dPath) == TemporaryCopy::kFileAccessError) {
        logInfo(QStringLiteral("Error while creating copy,Hence not launching CVAI"));
        return;
    }
    // Covers a result other than kFileAccessError that still left no copy; going on would start
    // the application with an empty path.
    if (m_tempfilePath.isEmpty())
        return;
    // Only the integration application removes a copy it was given; one that
    // was not handed over would stay behind for good.
    if (!dispatch())
        TemporaryCopy::removeCopy(m_tempfilePath);
}

// The return value decides who owns the temporary copy: true leaves it to the started application,
// false makes execute() delete it. Each refusal, declined question and failed start therefore has
// to return false.
bool AdobeReader::dispatch()
{
    const bool checkedOut = !m_checkedOutCopy.isEmpty();
    const bool fromDesktop = m_source == UrlSource::Desktop;
    if (m_menuAction == mode(Mode::SaveAndSync)) {
        // A Save and Sync has no fallback for a file that is not checked out, whereas a Save As
        // New Version can go on below as a Save.
        if (!checkedOut) {
            logInfo(m_dPath + QStringLiteral(" is not Corvane Vell document, showing alert to user"));
            report(Constants::SaveAndSyncWarning());
            return false;
        }
        if (fromDesktop && !confirmDesktopAction(QStringLiteral("Save and Sync"),
                                                 QStringLiteral("Its content then replaces the document %1 on %2.")))
            return false;
        return handOver(QStringLiteral("SaveAndSyncDocument"), true);
    }
    if (m_menuAction == mode(Mode::SaveNewVersion)) {
        if (checkedOut) {
            if (fromDesktop &&
                !confirmDesktopAction(QStringLiteral("Save As New Version"),
                                      QStringLiteral("Its content then becomes a new version of the document %1 on %2.")))
                return false;
            return handOver(QStringLiteral("SaveAsNewVersionDocument"), false);
        }
        if (!offerSaveAsNew())
            return false;
        // The field itself has to change: the test below and launch() both read it, and the
        // application is told the action by it.
        m_menuAction = mode(Mode::Save);
    }
    // An unknown action, and an Open that names a document, end here, and the temporary copy is
    // removed.
    if (m_menuAction != mode(Mode::Save))
        return false;
    logInfo(QStringLiteral("Launch cvAI with parameters ") +
            QStringList{m_menuAction, m_tempfilePath, m_docType, m_dPath}.join(QLatin1Char(',')) + ' ');
    return handOver(QStringLiteral("SaveAsNewDocument"), false);
}

bool AdobeReader::offerSaveAsNew()
{
    if (m_automation.CheckIfAutomationServiceMenuAction()) {
        report(Constants::SaveAsNewVersionWarning());
        return false;
    }
    const AlertAction answer = CorvaneAlert::showAlert(
        Constants::SaveAsNewVersionWarning(), {Constants::YesButtonCaption(), Constants::NoButtonCaption()},
        AlertStyle::Informational, Constants::CorvaneTitle(), AlertAction::SecondButton);
    // Only Yes goes on; whatever else showAlert() returns counts as a refusal.
    if (answer != AlertAction::FirstButton) {
        logInfo(QStringLiteral("User opted to cancel operation"));
        return false;
    }
    logInfo(QStringLiteral("User opted to Perform Save As New on ") + m_dPath);
    return true;
}

bool AdobeReader::confirmDesktopAction(const QString& action, const QString& outcome)
{
    // No user is there to answer during an automation run.
    if (m_automation.CheckIfAutomationServiceMenuAction()) {
        report(QStringLiteral("A %1 that a link of the desktop asks for needs the user's answer: ").arg(action) +
               m_dPath);
        return false;
    }
    QString documentID;
    Global::ReadPRF(Global::existingProfileSideFilePath(Global::getDownloadDirectory(), m_dPath), documentID);
    documentID = documentID.trimmed();
    // The arg() calls with several values fill their places in one pass, so a folder or file name
    // that itself contains "%2" is shown as it is and not filled in again. When the side file gave
    // no document number, the file name takes its place in the outcome sentence.
    const QFileInfo file(m_dPath);
    // The folder and the name each stand whole on a line of their own, where a
    // part of the path that leads elsewhere cannot hide in a shortened middle.
    const QString question =
        QStringLiteral("A link asks to %1 this file:\n\n%2\n%3\n\n").arg(action, file.path(), file.fileName()) +
        outcome.arg(documentID.isEmpty() ? file.fileName() : documentID, Global::getServerName()) +
        QStringLiteral(" Do you want to go on?");
    const AlertAction answer =
        CorvaneAlert::showAlert(question, {Constants::YesButtonCaption(), Constants::NoButtonCaption()},
                                AlertStyle::Warning, Constants::CorvaneTitle(), AlertAction::SecondButton);
    if (answer != AlertAction::FirstButton) {
        logInfo(QStringLiteral("The user did not confirm the %1 of a link of the desktop: ").arg(action) + m_dPath);
        return false;
    }
    logInfo(QStringLiteral("The user confirmed the %1 of a link of the desktop: ").arg(action) + m_dPath);
    return true;
}

bool AdobeReader::handOver(const QString& documentAction, bool saveAndSync)
{
    // Both marks are written before the start, because the new process may read them as soon as it
    // runs.
    setExplicitServiceMenuAction(QStringLiteral("1"));
    // The record's key is the bare file name: "/x/Report.v3.docx" is kept under "Report.v3.docx".
    // The last two flags are opposites: Save and Sync passes true and false, the other save
    // actions false and true.
    set_cvAI_ProcessID(QFileInfo(m_dPath).fileName(), documentAction, m_docType, saveAndSync, !saveAndSync);
    return launch(m_tempfilePath, m_dPath);
}

bool AdobeReader::launch(const QString& tempFile, const QString& dPath)
{
    // Uses m_menuAction as it stands now, so a Save As New Version that became a Save starts as a
    // Save.
    if (!launchCVAI(m_menuAction, tempFile, m_docType, dPath)) {
        logInfo(QStringLiteral("Failed to launch cvAI"));
        return false;
    }
    logInfo(QStringLiteral("Succesfully launched cvAI with parameters ") +
            launchArguments(m_menuAction, tempFile, m_docType, dPath).join(QLatin1Char(',')));
    return true;
}
