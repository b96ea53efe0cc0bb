#pragma once

#include "UI/WebDialogBridge.h"

#include <QString>
#include <QUrl>

#include <optional>

class QWebEngineView;
class QWidget;

// What the filing window and the new-version window share to show a server
// dialog: a web view of the profile that every server page of the process
// shares, whose page reaches the window only through the web-dialog bridge.
namespace DialogWebView {

struct Parts {
    QWebEngineView* view = nullptr;
    WebDialogBridge* bridge = nullptr;
};

// The dialog's address as a URL once the session's cookie for the server is
// in the shared profile; none when the address is empty or no URL (logged
// under `tag`). Whatever address it is, the session goes to the server alone.
std::optional<QUrl> signedInRequest(const QString& address, const QString& serverName, const QString& token,
                                    const char* tag);

// A web view in `window`'s layout, its page bridged to the server, on whose
// pages its main frame stays.
Parts create(QWidget& window, const QString& serverName);

// Tells the user that the dialog's page could not be loaded, and what to check.
void showLoadingError(const WebDialogBridge::LoadFailure& failure);

}  // namespace DialogWebView
