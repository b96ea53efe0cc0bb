/*
 * Finds out whether the desktop can show a tray item, first by asking a D-Bus service for a
 * registered host and then by looking for the owner of an X selection. start() subscribes before
 * it asks for the present state, so a host that registers in between is not missed. A later
 * registration of the watcher or of a host ends in the appeared() signal. Without a session bus
 * only the X check is made.
 */
#include "StatusAreaWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// The watcher answers at once; a hung one must not hold the agent up for long.
constexpr int kWatcherPatienceMilliseconds = 2000;

// Whether an X tray (XEmbed) owns its selection on the display's first screen.
bool hasXTray()
{
    // Null when the program does not run on X11, for instance under Wayland; there is no X tray to
    // find then.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    static const char kSelection[] = "_NET_SYSTEM_TRAY_S0";
    // The 1 asks only for an atom that exists already: a name unknown to the X server gives
    // XCB_NONE instead of a new atom. The length leaves out the closing zero byte. xcb allocates
    // its replies with malloc, hence std::free.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kSelection - 1, kSelection), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

}  // namespace

StatusAreaWatch::StatusAreaWatch(QObject* parent) : QObject(parent) {}

bool StatusAreaWatch::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return hasXTray();
    m_watcher.setConnection(bus);
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
    m_watcher.addWatchedService(kWatcherService);
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { watcherRegistered(); });
    // A panel that comes up after its watcher registers as its host then.
    bus.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(hostRegistered()));
    if (bus.interface()->isServiceRegistered(kWatcherService) && watcherHasHost())
        return true;
    return hasXTray();
}

void StatusAreaWatch::hostRegistered()
{
    emit appeared();
}

void StatusAreaWatch::watcherRegistered()
{
    // A watcher that has just started may have no host yet; hostRegistered() reports the host when
    // it comes.
    if (watcherHasHost())
        emit appeared();
}

bool StatusAreaWatch::watcherHasHost() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = m_watcher.connection().call(get, QDBus::Block, kWatcherPatienceMilliseconds);
    // An error or a timeout is not a ReplyMessage and counts as no host. Get wraps the property in
    // a variant, which is unpacked before the bool is read.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}
