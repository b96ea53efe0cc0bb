#pragma once

#include "Support/Wait.h"

#include <QString>
#include <QVariant>
#include <QWebEnginePage>

#include <chrono>
#include <memory>
#include <optional>

namespace CorvaneTest {

// Whether the page's script gives true before the deadline, asked again and again.
inline bool holds(QWebEnginePage* page, const QString& script,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    return waitUntil(
        [&] {
            auto answer = std::make_shared<std::optional<bool>>();
            page->runJavaScript(script, [answer](const QVariant& value) { *answer = value.toBool(); });
            waitUntil([&] { return answer->has_value(); }, std::chrono::seconds(2));
            return answer->value_or(false);
        },
        deadline);
}

// Whether the page has drawn what its scripts changed before the deadline. Input goes where the last frame
// handed to the compositor shows things, so a click on what a script just added waits for this: two animation
// frames after the change, the frame that holds it has been handed on.
inline bool drawn(QWebEnginePage* page, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    page->runJavaScript(QStringLiteral("window.corvaneTestDrawn = false; requestAnimationFrame(function () {"
                                       " requestAnimationFrame(function () { window.corvaneTestDrawn = true; }); });"));
    return holds(page, QStringLiteral("window.corvaneTestDrawn === true"), deadline);
}

// The text the page's script gives (by default the page's text as shown); empty when it gives none in time.
inline QString textOf(QWebEnginePage* page, const QString& script = QStringLiteral("document.body.innerText"))
{
    auto answer = std::make_shared<std::optional<QString>>();
    page->runJavaScript(script, [answer](const QVariant& value) { *answer = value.toString(); });
    waitUntil([&] { return answer->has_value(); }, std::chrono::seconds(5));
    return answer->value_or(QString());
}

}  // namespace CorvaneTest
