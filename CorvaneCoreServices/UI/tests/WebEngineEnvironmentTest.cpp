#include "Support/Wait.h"
#include "UI/WebEngineEnvironment.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

// The web views of the suite depend on this process set-up; a page that loads
// and runs script proves the sandbox and GPU switches fit this machine.
TEST(WebEngineEnvironment, AWebViewLoadsAPageAndRunsScript)
{
    QWebEngineView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml("<html><body><p id='x'>ready</p></body></html>");
    view.show();
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_TRUE(loaded.first().first().toBool());

    QString text;
    bool answered = false;
    view.page()->runJavaScript("document.getElementById('x').textContent", [&](const QVariant& value) {
        text = value.toString();
        answered = true;
    });
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return answered; }, std::chrono::seconds(10)));
    EXPECT_EQ(text, "ready");
}

TEST(WebEngineEnvironment, AddsTheGpuSwitchOnce)
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--foo");
    WebEngineEnvironment::prepare();
    WebEngineEnvironment::prepare();
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!QFileInfo::exists("/dev/dri"))
        EXPECT_EQ(flags, "--foo --disable-gpu");
    else
        EXPECT_EQ(flags, "--foo");
}
