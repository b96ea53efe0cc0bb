/*
 * Turns Control with X, C, V or A into a direct call of a slot on the focused widget, before the
 * key press reaches its normal delivery. notify() hands key presses to sendEditingAction(); when
 * that reports that a slot was run the event ends there, otherwise it goes on to QApplication
 * unchanged.
 */
#include "UI/EditingShortcutApplication.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

namespace {

// The slot of an editing shortcut, or none for any other key.
const char* editingSlotOf(int key)
{
    switch (key) {
    case Qt::Key_X:
        return "cut";
    case Qt::Key_C:
        return "copy";
    case Qt::Key_V:
        return "paste";
    case Qt::Key_A:
        return "selectAll";
    default:
        return nullptr;
    }
}

// The lookup needs a full signature, so "cut" is looked up as "cut()". Slots inherited from a base
// class are found too; one that takes arguments is not.
bool hasSlot(const QObject& object, const char* name)
{
    return object.metaObject()->indexOfSlot((QByteArray(name) + "()").constData()) >= 0;
}

}  // namespace

EditingShortcutApplication::EditingShortcutApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool EditingShortcutApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && sendEditingAction(event))
        return true;
    return QApplication::notify(receiver, event);
}

bool EditingShortcutApplication::sendEditingAction(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Other modifiers held with Control do not change the shortcut.
    if (!key->modifiers().testFlag(Qt::ControlModifier))
        return false;
    const char* slot = editingSlotOf(key->key());
    QWidget* focused = focusWidget();
    if (!slot || !focused || !hasSlot(*focused, slot))
        return false;
    return QMetaObject::invokeMethod(focused, slot);
}
