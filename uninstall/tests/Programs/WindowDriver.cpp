// Plays the user at the uninstaller's window in its tests. The tests preload
// it (LD_PRELOAD) into the installed uninstaller; it waits for the window,
// reports what the window and its alerts show on standard output, one JSON
// object a line after "driver ", and acts as the steps in the environment
// variable CORVANE_TEST_DRIVER_STEPS say, one after another:
//   {"alert": "<button>"}             answers the next alert with that button
//   {"line": "<text>", "do": "click"}  once a line of the output holds the
//                                     text: presses the button ("click"),
//                                     closes the window ("close") or gives
//                                     the Quit command ("quit")
// Reports:
//   {"window": {"output", "label", "button", "enabled", "progress", "maximum", "visible"}}
//                                     whenever one of them changed
//   {"alert": {"text", "informativeText", "buttons", "icon"}, "answer": "<button>"}
// An alert that no step answers is reported with "answer": null and ends the
// program with status 3, so a test never waits for it.

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void report(const QJsonObject& event)
{
    std::printf("driver %s\n", QJsonDocument(event).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information: return QStringLiteral("information");
    case QMessageBox::Warning: return QStringLiteral("warning");
    case QMessageBox::Critical: return QStringLiteral("critical");
    case QMessageBox::Question: return QStringLiteral("question");
    case QMessageBox::NoIcon: break;
    }
    return QStringLiteral("none");
}

class Driver : public QObject {
public:
    explicit Driver(const QJsonArray& steps) : QObject(qApp), m_steps(steps)
    {
        connect(&m_poll, &QTimer::timeout, this, &Driver::poll);
        m_poll.start(10);
        poll();
    }

private:
    void poll()
    {
        if (!m_window)
            attach();
        if (QMessageBox* box = boxToAnswer())
            answer(box);
        reportWindow();
    }

    void attach()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != QLatin1String("AppViewController"))
                continue;
            m_window = widget;
            m_output = widget->findChild<QTextEdit*>(QStringLiteral("outputField"));
            m_progress = widget->findChild<QProgressBar*>(QStringLiteral("progressIndicator"));
            m_label = widget->findChild<QLabel*>(QStringLiteral("UpdateLabel"));
            m_button = widget->findChild<QPushButton*>(QStringLiteral("runButton"));
            // Every step of the text and of the bar, not only what a poll sees.
            connect(m_output, &QTextEdit::textChanged, this, &Driver::reportWindow);
            connect(m_progress, &QProgressBar::valueChanged, this, &Driver::reportWindow);
        }
    }

    // The alert in front, unless the next answer is for one behind it: an
    // alert the program shows while another waits for its answer (the
    // rollback's end over the quit question, on a busy machine) comes in
    // front of it, and the user answers what they were asked first.
    QMessageBox* boxToAnswer() const
    {
        auto* front = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!front || !front->isVisible())
            return nullptr;
        const QString wanted = nextStep("alert").value("alert").toString();
        if (wanted.isEmpty() || hasButton(front, wanted))
            return front;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box != front && box->isVisible() && hasButton(box, wanted))
                return box;
        }
        return front;
    }

    static bool hasButton(QMessageBox* box, const QString& text)
    {
        const QList<QAbstractButton*> buttons = box->buttons();
        return std::any_of(buttons.begin(), buttons.end(), [&](QAbstractButton* button) { return button->text() == text; });
    }

    // An alert shortens a word too wide for its line and keeps the whole text as
    // the label's tooltip: what the alert tells is that whole text.
    static QString toldText(QMessageBox* box, const char* labelName, const QString& shown)
    {
        const auto* label = box->findChild<QLabel*>(QLatin1String(labelName));
        return label && !label->toolTip().isEmpty() ? label->toolTip() : shown;
    }

    QJsonObject nextStep(const char* kind) const
    {
        const QJsonObject step = m_steps.isEmpty() ? QJsonObject() : m_steps.first().toObject();
        return step.contains(QLatin1String(kind)) ? step : QJsonObject();
    }

    void answer(QMessageBox* box)
    {
        QJsonArray titles;
        for (QAbstractButton* button : box->buttons())
            titles << button->text();
        const QJsonObject step = nextStep("alert");
        QJsonObject event{{"alert", QJsonObject{{"text", toldText(box, "qt_msgbox_label", box->text())},
                                                {"informativeText",
                                                 toldText(box, "qt_msgbox_informativelabel", box->informativeText())},
                                                {"buttons", titles}, {"icon", iconName(box->icon())}}},
                          {"answer", step.isEmpty() ? QJsonValue() : step.value("alert")}};
        report(event);
        if (step.isEmpty())
            ::_exit(3);
        m_steps.removeFirst();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == step.value("alert").toString()) {
                button->click();
                return;
            }
        }
        ::_exit(3);
    }

    void reportWindow()
    {
        if (!m_window)
            return;
        const QJsonObject state{{"output", m_output->toPlainText()}, {"label", m_label->text()},
                                {"button", m_button->text()},        {"enabled", m_button->isEnabled()},
                                {"progress", m_progress->value()},   {"maximum", m_progress->maximum()},
                                {"visible", m_window->isVisible()}};
        if (state == m_lastState)
            return;
        m_lastState = state;
        report({{"window", state}});
        act();
    }

    void act()
    {
        const QJsonObject step = nextStep("line");
        if (step.isEmpty())
            return;
        const QStringList lines = m_output->toPlainText().split('\n');
        const QString wanted = step.value("line").toString();
        if (std::none_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(wanted); }))
            return;
        m_steps.removeFirst();
        const QString action = step.value("do").toString();
        // As a user would: once the window has done what it was doing.
        QTimer::singleShot(0, m_window, [this, action] {
            if (action == QLatin1String("click"))
                m_button->click();
            else if (action == QLatin1String("close"))
                m_window->close();
            else if (QAction* quit = m_window->findChild<QAction*>(QStringLiteral("quitAction")))
                quit->trigger();
        });
    }

    QJsonArray m_steps;
    QTimer m_poll;
    QWidget* m_window = nullptr;
    QTextEdit* m_output = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_button = nullptr;
    QJsonObject m_lastState;
};

void start()
{
    const QJsonArray steps = QJsonDocument::fromJson(qgetenv("CORVANE_TEST_DRIVER_STEPS")).array();
    QMetaObject::invokeMethod(qApp, [steps] { new Driver(steps); }, Qt::QueuedConnection);
}

bool isTheUninstaller()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 && QByteArray(self, length).endsWith("/corvane-uninstall");
}

// The programs on the way (setpriv) and those the uninstaller starts load it
// too; only the uninstaller is driven, and what it starts is left alone.
__attribute__((constructor)) void load()
{
    if (!isTheUninstaller())
        return;
    ::unsetenv("LD_PRELOAD");
    qAddPreRoutine(start);
}

}  // namespace
