// The library of the framework's web views: what it gives the programs that
// load it (WebViews), and the set-up the engine needs before its first page.
#include "Login/LoginManager.h"
#include "UI/CommonLoginViewController.h"
#include "UI/WebEngineEnvironment.h"
#include "UI/WebViews.h"

#include <QWebEngineUrlScheme>

namespace {

class EngineWebViews : public WebViews {
public:
    std::optional<long long> runCommonLoginWindow() const override
    {
        CommonLoginViewController window(LoginManager::shared());
        return window.runModally();
    }
};

// Chromium takes schemes only before it makes its first page, which in any
// process comes after this library is loaded. A path syntax keeps
// "vfmapp://oauth2-callback?..." as it is (a host syntax would add a "/"), and
// no LocalScheme flag, which would make Chromium refuse the navigation.
void registerCallbackScheme()
{
    const QByteArray name(WebEngineEnvironment::callbackScheme);
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

Q_CONSTRUCTOR_FUNCTION(registerCallbackScheme)

}  // namespace

// The library's web views, made for the one WebViews::load() that asks.
extern "C" Q_DECL_EXPORT const WebViews* corvane_web_views()
{
    return new EngineWebViews;
}
