#pragma once

#include "UrlAnswers.h"

#include "AutomationSwitches/Automation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One reader menu action: a `cvlmenu:` link sent by a PDF reader's menu
// command. It checks the link, the folder and the document, makes a temporary
// copy of the document, leaves the marks the integration application and the
// watcher read, and starts the integration application with the action's
// arguments. Every outcome ends in a warning, a line of the automation result,
// a log line or the start; a copy that is not handed over is removed again.
// A link names its file by a path that any page or document may spell: a file
// counts as a checked-out copy only at its real path, and the save actions of
// a checked-out copy that came through the desktop (a Save and Sync, which
// sends the file without a window of its own, and a Save As New Version, whose
// window names only the server's document) ask the user first, naming the
// file's real folder and name. Made per link; main thread only.
class AdobeReader {
public:
    // `link` is the link's text as it arrived, from `source`.
    AdobeReader(QString link, UrlSource source) : m_link(std::move(link)), m_source(source) {}

    void execute();

    // The first URL's text, percent-decoded; empty when it cannot be decoded.
    static QString geturlString(const QList<QUrl>& urls);
    // The text of a link as geturlString() reads its URL, and of a link that
    // is no URL to Qt's parser ("cvlmenu://menuAction=Open", whose host would
    // hold "=") percent-decoded as it came; empty when it cannot be decoded.
    static QString linkText(const QString& link);
    // Reads the link's tokens into the fields; false only when the text does
    // not begin with "cvlmenu:".
    bool Parse(const QString& input);
    // One token's pieces (key, value, and a dropped third piece).
    void parseTokens(const QStringList& pieces);

    // A text flag of the integration application's suite; empty unless it is text.
    static QString getCurrentActionFlag(const QString& actionFlag, const QString& flagValue);
    // The reader action the integration application is carrying out, or empty.
    static QString CheckIfAlreadyInstanceisRunning();
    // The real path (links, "." and ".." resolved) of the checked-out copy that
    // the path names: a file that lies directly in the checkout folder's real
    // path, whose name carries one ".v" and that a tracked document's record
    // names; empty for any other path.
    static QString checkedOutCopy(const QString& filePath);
    // Whether the path names a checked-out copy.
    static bool CheckIffileisCheckedout(const QString& filePath) { return !checkedOutCopy(filePath).isEmpty(); }
    QString createTemporaryCopy_macOS_1015(const QString& filePath);

    // ---- The hand-over to the integration application (AdobeReaderHandOver.cpp) ----
    static bool setExplicitServiceMenuAction(const QString& serviceMenuAction);
    static bool setExplicitSaveSync(const QString& action);
    // Merges the six entries of a document's action record into the record
    // kept under its file name; the record's other entries stay.
    static bool set_cvAI_ProcessID(const QString& documentName, const QString& menuAction, const QString& docType,
                                   bool SaveAndSync, bool ExplicitserviceMenuAction);
    // Starts a new integration application, detached, with the action's
    // arguments one by one; true when it started.
    static bool launchCVAI(const QString& menuAction, const QString& tempFile, const QString& docType,
                           const QString& dPath);
    // The integration application's arguments for an action.
    static QStringList launchArguments(const QString& menuAction, const QString& tempFile, const QString& docType,
                                       const QString& dPath);

    const QString& menuAction() const { return m_menuAction; }
    const QString& dPath() const { return m_dPath; }
    const QString& docType() const { return m_docType; }
    const QString& oPath() const { return m_oPath; }
    const QString& tempfilePath() const { return m_tempfilePath; }

private:
    // Shown as a warning, or a failed result during an automation run.
    void report(const QString& text);
    // The action's branch once the document has its copy; true when the copy
    // went to a started integration application.
    bool dispatch();
    // The marks of a save action, then the start; true when it started.
    bool handOver(const QString& documentAction, bool saveAndSync);
    // Starts the integration application and logs the outcome; true when it started.
    bool launch(const QString& tempFile, const QString& dPath);
    // Whether the SaveNewVersion of a document of no server goes on as a Save.
    bool offerSaveAsNew();
    // Whether the user wants the action on the checked-out copy that a link of
    // the desktop asks for; `outcome` tells what it does to the document, given
    // its number and the server.
    bool confirmDesktopAction(const QString& action, const QString& outcome);

    QString m_menuAction;
    QString m_dPath;
    QString m_docType;
    QString m_oPath;
    QString m_tempfilePath;
    // The real path of the checked-out copy that dPath names; empty when it names none.
    QString m_checkedOutCopy;
    QString m_link;
    UrlSource m_source;
    Automation m_automation;
};

// The agent's answer to reader menu-action links: one request per link.
class AdobeReaderActions : public ReaderMenuActions {
public:
    void execute(const QString& link, UrlSource source) override { AdobeReader(link, source).execute(); }
};
