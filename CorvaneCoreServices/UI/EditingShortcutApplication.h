#pragma once

#include <QApplication>

// The application object of a program with text fields and web views. Every
// event of the process passes through it first, so it can give the four
// standard editing shortcuts (Control with X, C, V or A) to the focused
// control of any of the program's windows, whatever that control's own key
// handling does.
class EditingShortcutApplication : public QApplication {
    Q_OBJECT
public:
    EditingShortcutApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Runs the editing slot of the key on the focused widget; false when the
    // key names none or the widget has no such slot.
    static bool sendEditingAction(const QEvent* event);
};
