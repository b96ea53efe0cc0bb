#include "Support/WindowKeys.h"

#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QSet>
#include <QStandardPaths>

#include <cstdlib>
#include <cstdint>
#include <memory>

#include <xcb/xcb.h>

// Last: Xlib's macros would rename what the other headers declare.
#include <X11/Xlib.h>

namespace CorvaneTest {

using namespace std::chrono_literals;

namespace {

QString xdotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

// The process's visible windows whose title matches, at this moment.
QStringList visibleWindowsNow(qint64 pid, const QString& title)
{
    TestProcess search(xdotool(), {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", title});
    search.waitForExit(10s);
    return QString::fromUtf8(search.standardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The first key code that gives `symbol` on the display's keyboard; 0 when none does.
xcb_keycode_t keyCodeOf(xcb_connection_t* connection, xcb_keysym_t symbol)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int codes = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, xcb_keycode_t(codes)), nullptr),
        &std::free);
    if (!mapping)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < codes; ++code) {
        for (int column = 0; column < perCode; ++column) {
            if (symbols[code * perCode + column] == symbol)
                return xcb_keycode_t(setup->min_keycode + code);
        }
    }
    return 0;
}

enum class KeySent { Taken, WindowGone, NotSent };

// Sends the press and the release of the key to the window itself. Nothing
// goes through the server's keyboard (as a faked key would): the key reaches
// this window whichever window of the shared display has the focus, and no
// key is left held down when the press closes the window before its release.
KeySent sendKey(xcb_window_t window, const QString& key)
{
    const xcb_keysym_t symbol = xcb_keysym_t(XStringToKeysym(key.toLatin1().constData()));
    if (symbol == NoSymbol)
        return KeySent::NotSent;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                             &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return KeySent::NotSent;
    const xcb_keycode_t code = keyCodeOf(connection.get(), symbol);
    if (code == 0)
        return KeySent::NotSent;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const auto keyEvent = [&](uint8_t type) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = code;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.same_screen = 1;
        return event;
    };
    const xcb_key_press_event_t press = keyEvent(XCB_KEY_PRESS);
    const xcb_key_release_event_t release = keyEvent(XCB_KEY_RELEASE);
    // Checked, so a window that went away meanwhile shows as gone, not as an
    // error of the test process. The release goes out unchecked with it: the
    // press may close the window before the release arrives.
    const xcb_void_cookie_t pressed = xcb_send_event_checked(connection.get(), 0, window, XCB_EVENT_MASK_KEY_PRESS,
                                                             reinterpret_cast<const char*>(&press));
    xcb_send_event(connection.get(), 0, window, XCB_EVENT_MASK_KEY_RELEASE, reinterpret_cast<const char*>(&release));
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection.get(), pressed), &std::free);
    if (!error)
        return KeySent::Taken;
    return error->error_code == XCB_WINDOW ? KeySent::WindowGone : KeySent::NotSent;
}

}  // namespace

bool canPressKeys()
{
    return !xdotool().isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY");
}

QStringList visibleWindows(qint64 pid, const QString& title, qsizetype count, std::chrono::milliseconds deadline)
{
    QStringList found;
    if (!canPressKeys())
        return found;
    waitUntil(
        [&] {
            found = visibleWindowsNow(pid, title);
            return found.size() >= count;
        },
        deadline);
    return found;
}

// A window that closes between the search and its press (a splash giving way
// to the alert over it) waits for no key: it counts as answered. Each window
// is pressed once; the search goes on until `count` of them are answered.
bool pressOn(qint64 pid, const QString& title, const QString& key, qsizetype count, std::chrono::milliseconds deadline)
{
    if (!canPressKeys())
        return false;
    QSet<QString> answered;
    return waitUntil(
        [&] {
            QStringList waiting = visibleWindowsNow(pid, title);
            waiting.removeIf([&](const QString& window) { return answered.contains(window); });
            if (answered.size() + waiting.size() < count)
                return false;
            for (const QString& window : waiting) {
                if (sendKey(xcb_window_t(window.toULong()), key) != KeySent::NotSent)
                    answered.insert(window);
            }
            return answered.size() >= count;
        },
        deadline);
}

}  // namespace CorvaneTest
