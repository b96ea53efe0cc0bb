/*
 * Takes an automation request, given as an argument list and a mode, and passes it to the code
 * that performs it. redirectHooks is the way in: it runs runAction, which chooses by the text of
 * the second argument, and then runMode, which chooses by the mode, both with the same engine.
 * Modes that need more input read it through modeInputValues and do nothing when there is none.
 * selectandSave checks the fields it needs before it starts a save. Downloads, sends, link
 * insertions and rejected fields are reported through writeCheckinResultInPlist.
 */
#include "AutomationSwitches/Automation.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Constants.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/PlistValue.h"
#include "Session/Global.h"

#include <QFileInfo>
#include <QJsonObject>

namespace {

const QString kViewTag = QStringLiteral("cvAI:VIEW");

bool isListEdge(QChar character)
{
    return character == u'[' || character == u'"' || character == u']';
}

// Cuts marks at the two ends only; one in the middle of the text stays. The second loop stops at
// begin, so a text made of marks alone, such as [], becomes empty.
QString withoutListEdges(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isListEdge(text.at(begin)))
        ++begin;
    while (end > begin && isListEdge(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// An array whose every entry is a text; none for anything else, one other entry included.
std::optional<QStringList> textList(const QVariantMap& input, const QString& key)
{
    // A missing key gives none, but an empty array is valid and gives an empty list. Callers have
    // to keep the two apart.
    const std::optional<QVariantList> list = PlistValue::arrayValue(input, key);
    if (!list)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& entry : *list) {
        const std::optional<QString> text = PlistValue::asString(entry);
        if (!text)
            return std::nullopt;
        texts << *text;
    }
    return texts;
}

// A dictionary whose every value is a text; none for anything else.
std::optional<QVariantMap> textDictionary(const QVariantMap& input, const QString& key)
{
    const std::optional<QVariantMap> map = PlistValue::dictionaryValue(input, key);
    if (!map)
        return std::nullopt;
    // The values are only tested here. The map goes back unchanged, so a caller still reads them
    // as variants.
    for (const QVariant& value : *map) {
        if (!PlistValue::asString(value))
            return std::nullopt;
    }
    return map;
}

}  // namespace

QStringList Automation::documentIDList(const QString& text)
{
    // A list written as JSON, ["A!1.1", "A!2.1"], quotes each id: an id holds
    // none of the list's marks, so they are cut from every piece as well.
    QStringList ids;
    // For ["A!1.1", "A!2.1"] the outer cut and the split leave A!1.1" and, with a leading blank,
    // "A!2.1. The blank has to go first so that the quote is at the edge and can be cut; the last
    // trim removes blanks that stood inside the quotes. A plain A!1.1,A!2.1 gives the same two
    // ids. An empty text gives one empty id, not an empty list.
    for (const QString& piece : withoutListEdges(text).split(u','))
        ids << withoutListEdges(piece.trimmed()).trimmed();
    return ids;
}

void Automation::redirectHooks(const QStringList& arguments, const QString& token, Mode mode,
                               const QString& uploadfileName, const QString& serverName)
{
    CORVANE_LOG(QStringLiteral("##AT: redirectHooks: arg:") + debugDescription(arguments) +
                    QStringLiteral(", uploadfilename: ") + uploadfileName,
                LogLevel::Info, "");
    CheckInAndCheckOutManager engine;
    // runAction reads argument 1 without a check of its own and relies on this one. A shorter list
    // stops the mode as well, even for modes that take their input from the plist.
    if (arguments.size() < 2)
        return;
    // The two steps do not exclude each other. An action name that runAction does not know is
    // passed over silently and the mode still runs; after a known action, a mode without a case of
    // its own ends in the "unknown mode" log line.
    runAction(arguments, uploadfileName, engine, mode);
    runMode(arguments, token, mode, uploadfileName, serverName, engine);
}

void Automation::runAction(const QStringList& arguments, const QString& uploadfileName,
                           CheckInAndCheckOutManager& engine, Mode mode)
{
    // Argument 1 names the action and argument 2 holds what it works on, such as the document id
    // for Download. Branches that need argument 2 check the count themselves or leave that to
    // their handler.
    const QString& action = arguments.at(1);
    if (action == QStringLiteral("Download")) {
        CORVANE_LOG(QStringLiteral("##AT: Download case "), LogLevel::Info, "");
        if (arguments.size() < 3)
            return;
        const DownloadedDocument downloaded = engine.downloadDocument(arguments.at(2));
        CORVANE_LOG(QStringLiteral("##AT: Download result %1 %2").arg(debugDescription(downloaded.status), downloaded.path),
                    LogLevel::Info, "");
        // The requested id is reported on failure too, so the reader can match the result to its
        // request; the status tells the two cases apart.
        writeCheckinResultInPlist(downloaded.status, downloaded.path, arguments.at(2), QString(), oneEmptyRecord);
    } else if (action == QStringLiteral("openDocument")) {
        if (arguments.size() >= 3)
            engine.executeOpenDocumentAction(arguments.at(2), QStringLiteral("Checkout"));
    } else if (action == QStringLiteral("UploadDocuments")) {
        uploadDocumentviaAutomation(arguments, uploadfileName, engine, mode);
    } else if (action == QStringLiteral("sendLink") || action == QStringLiteral("sendDocument") ||
               action == QStringLiteral("sendBoth")) {
        sendDocuments(arguments, action);
    } else if (action == QStringLiteral("InsertLink")) {
        insertLink(arguments);
    }
}

void Automation::sendDocuments(const QStringList& arguments, const QString& action)
{
    // "sendLink" is logged as "SendLink", and so on.
    const QString operation = action.at(0).toUpper() + action.mid(1);
    CORVANE_LOG(QStringLiteral("Begin ") + operation, LogLevel::Info, kViewTag);
    // A missing argument is logged as a warning, whereas an empty one is skipped without a word
    // and writes no result. Both still reach the End line.
    if (arguments.size() < 3) {
        CORVANE_LOG(QStringLiteral("Parameters missing..."), LogLevel::Warning, kViewTag);
    } else if (!arguments.at(2).isEmpty()) {
        CheckInAndCheckOutManager engine;
        const bool draftWindow = engine.isDraftWindow(arguments);
        const QStringList ids = documentIDList(arguments.at(2));
        MailSendResult sent;
        // The comparison uses the capitalised name, so "sendLink" is matched as "SendLink". The
        // last branch can stand for "sendBoth" without a test because runAction lets only three
        // names through. Only the two forms that carry a link are given the server name.
        if (operation == QStringLiteral("SendDocument"))
            sent = engine.SendDocument(ids, true, QString(), draftWindow);
        else if (operation == QStringLiteral("SendLink"))
            sent = engine.SendLink(ids, Global::ServerName(), true, QString(), draftWindow);
        else
            sent = engine.SendBoth(ids, Global::ServerName(), true, QString(), draftWindow);
        writeCheckinResultInPlist(sent.status, QString(), QString(), sent.errorDescription, oneEmptyRecord);
    }
    CORVANE_LOG(QStringLiteral("End ") + operation, LogLevel::Info, kViewTag);
}

void Automation::insertLink(const QStringList& arguments)
{
    CORVANE_LOG(QStringLiteral("Begin InsertHyperLink"), LogLevel::Info, kViewTag);
    // This counts the arguments of the process, not those passed in, because
    // executeInsertHyperLink takes the application name from there. With fewer than three, the
    // method ends without a result and without asking for termination.
    if (processArguments().size() < 3)
        return;
    const bool inserted = executeInsertHyperLink(arguments);
    writeCheckinResultInPlist(inserted, QString(), QString(),
                              inserted ? QStringLiteral("Successfully inserted hyperlink")
                                       : QStringLiteral("Failed to insert hyperlink"),
                              oneEmptyRecord);
    // Termination is requested after a failed insertion as well as a successful one. It has to
    // come after the result is written, since a reader depends on that record once the process has
    // gone.
    ApplicationTerminator::requestTermination();
}

std::optional<QVariantMap> Automation::modeInputValues()
{
    // The path is fetched for the log line alone; inputValues takes no path from here.
    const QString path = getisAutomationPlistPath();
    CORVANE_LOG(QStringLiteral("AT:getisAutomationPlistPath") + path, LogLevel::Info, "");
    return inputValues();
}

void Automation::failSelectandSave(const QString& logLine, const QString& message)
{
    // The first text goes to the log and the second into the result. As this returns nothing,
    // selectandSave can report a bad field and leave in one return statement.
    CORVANE_LOG(logLine, LogLevel::Info, "");
    writeCheckinResultInPlist(false, QString(), QString(), message, oneEmptyRecord);
}

void Automation::selectandSave(const QString& uploadfileName)
{
    const std::optional<QVariantMap> input = modeInputValues();
    if (!input)
        return;
    // Fields are checked one after another and the first bad one ends the run, so a rejected
    // request saves nothing and reports a single message.
    const std::optional<QStringList> selectedFiles = textList(*input, QStringLiteral("SelectedFiles"));
    if (!selectedFiles)
        return failSelectandSave(QStringLiteral("AT:Invalid SelectedFiles is passed in python plist"),
                                 Constants::invalidSelectedFiles());
    const std::optional<QString> buttonAction = PlistValue::stringValue(*input, QStringLiteral("ButtonAction"));
    if (!buttonAction)
        return failSelectandSave(QStringLiteral("AT:Invalid ButtonAction is passed in python plist"),
                                 Constants::invalidButtonAction());
    // At most one of these is filled: the new-version button needs DocumentID and the new-document
    // button needs FolderID. Any other button text leaves both empty and still goes on to the
    // save.
    QString documentID;
    QVariantMap folderMap;
    if (*buttonAction == Constants::newVersionButton()) {
        const std::optional<QString> id = PlistValue::stringValue(*input, QStringLiteral("DocumentID"));
        if (!id)
            return failSelectandSave(QStringLiteral("AT:Invalid DocumentID is passed in python plist"),
                                     Constants::invalidDocumentID());
        documentID = *id;
    } else if (*buttonAction == Constants::newDocumentButton()) {
        const std::optional<QVariantMap> folders = textDictionary(*input, QStringLiteral("FolderID"));
        if (!folders)
            return failSelectandSave(QStringLiteral("AT:Invalid folderID is passed in python plist"),
                                     Constants::invalidFolderID());
        folderMap = *folders;
    }
    bool sameDestination = false;
    // The key is required from two files upwards. With one file it is not even read, so a missing
    // or malformed value does no harm and false is passed on.
    if (selectedFiles->size() >= 2) {
        const std::optional<bool> same = PlistValue::booleanValue(*input, QStringLiteral("SameDestination"));
        if (!same)
            return failSelectandSave(QStringLiteral("AT:Invalid SameDestination is passed in python plist failed"),
                                     Constants::invalidSameDestination());
        sameDestination = *same;
    }
    // The input holds one folder map, and it serves for both folder parameters. The mail and
    // attachment modes in runMode pass their single folder id twice in the same way.
    executeSelectandSaveAttachments(folderMap, folderMap, *selectedFiles, *buttonAction, sameDestination, documentID,
                                    uploadfileName, {});
}

void Automation::runMode(const QStringList& arguments, const QString& token, Mode mode,
                         const QString& uploadfileName, const QString& serverName, CheckInAndCheckOutManager& engine)
{
    // By now runAction has already run for the same request. Cases that read the plist skip their
    // work when modeInputValues gives none.
    switch (mode) {
    case Mode::SaveNewVersion:
        CORVANE_LOG(QStringLiteral("##AT: CheckIfAutomationServiceMenuAction SaveNewVersion"), LogLevel::Info, "");
        performSaveAsNewVersionForAutomation(token, uploadfileName, arguments);
        break;
    case Mode::Save:
        CORVANE_LOG(QStringLiteral("##AT: called  performSaveAsNewDocForAutomation") + rawValue(mode), LogLevel::Info,
                    "");
        performSaveAsNewDocForAutomation(token, uploadfileName, arguments);
        break;
    case Mode::SaveNewDocument:
        // The new-document mode of the integration application saves through the new-version driver.
        performSaveAsNewVersionForAutomation(token, uploadfileName, arguments);
        CORVANE_LOG(QStringLiteral("##AT: called performSaveAsNewVersionForAutomation  ") + rawValue(mode),
                    LogLevel::Info, "");
        break;
    case Mode::SaveOutlookMail:
    case Mode::SaveAppleMail:
        // Both mail clients share this branch; the mode is handed on so that executeSaveEML can
        // still tell them apart.
        if (const std::optional<QVariantMap> input = modeInputValues()) {
            const QString folderID = inputText(*input, QStringLiteral("FolderID"));
            executeSaveEML(mode, folderID, folderID, uploadfileName, {});
        }
        break;
    case Mode::SaveAttachments:
        if (const std::optional<QVariantMap> input = modeInputValues()) {
            const QString folderID = inputText(*input, QStringLiteral("FolderID"));
            executeSaveAttachments(folderID, folderID, uploadfileName, {});
        }
        break;
    case Mode::SelectandSaveAttachments:
        selectandSave(uploadfileName);
        break;
    case Mode::InsertAttachment:
        // The document ids and the action come from the plist, while the server name and the draft
        // window flag come from the request itself.
        if (const std::optional<QVariantMap> input = modeInputValues())
            executeInsertAttachment(inputText(*input, QStringLiteral("DocumentID")),
                                    inputText(*input, QStringLiteral("action")), serverName,
                                    engine.isDraftWindow(arguments));
        break;
    default:
        CORVANE_LOG(QStringLiteral("##AT: unknown mode ") + rawValue(mode), LogLevel::Info, "");
        break;
    }
}
