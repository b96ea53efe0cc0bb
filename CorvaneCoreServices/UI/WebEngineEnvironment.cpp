#include "UI/WebEngineEnvironment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace {

void appendChromiumFlag(const QByteArray& flag)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// Chromium takes schemes only before the application object exists. A path
// syntax keeps "vfmapp://oauth2-callback?..." as it is (a host syntax would add
// a "/"), and no LocalScheme flag, which would make Chromium refuse the navigation.
void registerCallbackScheme()
{
    const QByteArray name(WebEngineEnvironment::callbackScheme);
    if (QCoreApplication::instance() || QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace

void WebEngineEnvironment::prepare()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!QFileInfo::exists(QStringLiteral("/dev/dri")))
        appendChromiumFlag("--disable-gpu");
    registerCallbackScheme();
}
