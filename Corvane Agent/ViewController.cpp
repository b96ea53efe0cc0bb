/*
 * Turns the addresses the picker page goes to into the opening of one document. The constructor
 * starts the picker through PickerWindow, getInputQueryParameters() says what it may offer, and
 * observeValue() looks in each address it is told of for a reply. A reply with an action goes to
 * openDocumentAction(), which either stores the chosen id and runs executeAction() or closes the
 * window. executeAction() takes no argument and reads DOCUMENTID, so that member must be set
 * first.
 */
#include "ViewController.h"

#include "AppDelegate.h"
#include "OpenDocumentProcedure.h"
#include "PickerAddress.h"

#include "Foundation/DebugDescription.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const QString kTag = QStringLiteral("MENULET:VIEW");

// The default argument is evaluated where log() is called, so the entry carries the caller's place
// and not this helper's.
void log(const QString& line, LogLevel level = LogLevel::Debug,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(line, level, kTag, where);
}

}  // namespace

// The part after the bar holds the server's type codes, which are not the extensions: .docx goes
// as WORDX, .txt as ANSI and .pdf as ACROBAT. Entry 0 has no code after its bar.
const QString ViewController::TypeFilters = QStringLiteral(
    "All (*.*)@0|$All Word Documents (*.docx,*.docm,*.dotx,*.dotm,*.doc,*.dot,*.htm,*.html,*.rtf,*.mht,*.mhtml,*.xml,"
    "*.odt)@1|WORDX,DOCM,DOTX,DOTM,WORD,DOT,HTM,HTML,RTF,MHT,MHTML,XML,ODT$Word Documents (*.docx)@2|WORDX$Word "
    "Macro-Enabled Documents (*.docm)@3|DOCM$XML Files (*.xml)@4|XML$Word 97-2003 Documents (*.doc)@5|WORD$All Web "
    "Pages (*.htm,*html,*.mht,*mhtml)@6|HTM,HTML,MHT,MHTML$All Word Templates (*.dotx,*.dotm,*dot)@7|DOTX,DOTM,DOT$Word "
    "Templates (*.dotx)@8|DOTX$Word Macro-Enabled Templates (*.dotm)@9|DOTM$Word 97-2003 Templates (*.dot)@10|DOT$Rich "
    "Text Format (*.rtf)@11|RTF$Text Files (*.txt)@12|ANSI$OpenDocument Text (*.odt)@13|ODT$PDF Files "
    "(*.pdf)@14|ACROBAT");

ViewController::ViewController()
    : PickerWindow(kTag, QStringLiteral(" Please check your server settings and try again."))
{
    log(QStringLiteral("Begin viewDidLoad"), LogLevel::Info);
    Global::KeepInDock();
    initialize();
    log(QStringLiteral("End viewDidLoad"), LogLevel::Info);
}

ViewController::~ViewController()
{
    log(QStringLiteral("Begin deinit"), LogLevel::Info);
    const AppDelegate* delegate = AppDelegate::applicationDelegate();
    // A missing delegate counts as no open menu items. While items are still open the program
    // stays in the Dock for them.
    if (!delegate || delegate->OpenMenuItems() == 0)
        Global::RemoveFromDock();
    stopWatchingPage();
    log(QStringLiteral("End deinit"), LogLevel::Info);
}

QString ViewController::getInputQueryParameters(const QString& url) const
{
    return PickerAddress::withQuery(url, {{QStringLiteral("protocol"), QStringLiteral("external")},
                                          {QStringLiteral("multiselect"), QStringLiteral("false")},
                                          {QStringLiteral("mode"), QStringLiteral("open")},
                                          {QStringLiteral("types"), QStringLiteral("document,document_shortcut")},
                                          {QStringLiteral("actions"), QStringLiteral("open")},
                                          {QStringLiteral("typefilters"), TypeFilters}});
}

void ViewController::observeValue(const QUrl& url)
{
    log(QStringLiteral("URL"));
    log(WebDialogBridge::loggable(url));
    activate();
    Global::KeepInDock();
    const QMap<QString, QString> reply = PickerAddress::replyItems(url);
    log(QStringLiteral("Output Query Parameters - ") + debugDescription(QStringList(reply.keys())));
    // An address without an action is logged and otherwise ignored, so the page can move between
    // its own addresses while the window stays open.
    if (const std::optional<QString> action = PickerAddress::actionOf(reply))
        openDocumentAction(action, reply);
}

void ViewController::openDocumentAction(const std::optional<QString>& action, const QMap<QString, QString>& reply)
{
    if (!action)
        return;
    // "0" is the reply that carries a selection. Without a "selected" item nothing is opened and
    // the window stays as it is.
    if (*action == QLatin1String("0")) {
        const auto selected = reply.constFind(QStringLiteral("selected"));
        if (selected == reply.cend())
            return;
        // The id is stored first because DATABASE is derived from it and executeAction() reads it.
        DOCUMENTID = *selected;
        DATABASE = PickerAddress::getDatabase(DOCUMENTID);
        log(QStringLiteral("Selected DocumentID - ") + DATABASE + QStringLiteral(" - ") + DOCUMENTID);
        log(QStringLiteral("Checking whether document is already checkedout or not"));
        executeAction();
    } else if (*action == cancelAction) {
        dismiss(true);
    }
}

bool ViewController::executeAction()
{
    // The procedure gets two callbacks, one to stop watching the page and one to close the window,
    // and decides itself when to use them. Both capture this window, which must outlive the call.
    OpenDocumentProcedure procedure(corvaneRestApi, {[this] { stopWatchingPage(); }, [this] { dismiss(false); }});
    return procedure.executeAction(DOCUMENTID);
}

void ViewController::viewDidAppear()
{
    setWindowTitle(openMenuTitle + QStringLiteral(" [") + serverName() + QStringLiteral("]"));
    // Without a session token the window closes as soon as it has appeared.
    if (token().isEmpty())
        dismiss(false);
    else
        activate();
}

void ViewController::closeWindow()
{
    if (!MenuBarController())
        return;
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->openDocumentWindowClosed();
}
