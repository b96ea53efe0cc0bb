#pragma once

#include "Common/Common.h"
#include "UI/NotificationMessageHandler.h"

#include <QJsonObject>
#include <QPointer>

class ViewController;

// Takes the file-picker dialog's replies, posted to the handler "message":
// "cancel" removes the window's upload copies and ends the application; a
// selection files the upload as the launch mode asks, and ends the application
// unless the user turned back in the hyperlink dialog; "new_version" saves the
// upload as a new version of the chosen document and ends the application.
// A selection that arrives while one is processed (the hyperlink dialog runs
// its own event loop meanwhile) is dropped. Main thread only.
class NotificationScriptMessageHandler : public ScriptMessageHandler {
public:
    NotificationScriptMessageHandler();

    // The window whose dialog posts the messages; it owns the handler.
    void Initialize(ViewController* vw);

    void userContentController(UserContentController& controller, const ScriptMessage& message) override;

    // Shows the link in the hyperlink dialog and, once the user confirms it,
    // inserts it into the calling application's document. False when nothing
    // was inserted: the reply lacked the document, or the user cancelled.
    bool insertHyperLink(const QJsonObject& data);

    // Saves each upload as a new document into `selected` (Save mode only).
    void runCommand(Mode mode, const QString& selected = {}, const QString& fileName = {}, bool pdfAction = false,
                    const QString& fileNameWithExtension = {}, const DocumentProfile& profileParams = {});

    bool processSelection = true;

private:
    void cancel();
    void select(const QJsonObject& body);
    // Whether the application may end.
    bool processResponseForSelectAction(Mode mode, bool& status, const QString& selected, const QJsonObject& data);
    void processResponseForNewVersion(const QJsonObject& body);
    void save(const QString& selected, const QJsonObject& data);
    void upload(Mode mode, const QString& selected, const QJsonObject& data);
    void saveEmails(const QString& selected, const QJsonObject& data);
    // The calling application's document closes before the program saves it anew.
    void closeCallingDocument();

    QPointer<ViewController> _view;
    Common _common;
    CheckInAndCheckOutManager cicom;
};
