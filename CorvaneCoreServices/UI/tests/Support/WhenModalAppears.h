#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace CorvaneTest {

// Answers the next modal window as a user would, once it is on screen.
inline void whenModalAppears(std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start(20);
}

}  // namespace CorvaneTest
