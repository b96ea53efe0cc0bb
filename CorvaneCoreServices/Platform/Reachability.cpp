/*
 * Decides whether the machine has a default route by reading the kernel's text tables, IPv4 first
 * and IPv6 only if that finds none. A matching route counts once its flags and then the state of
 * its interface have been checked. A file that cannot be read gives empty text, and so no route,
 * not an error.
 */
#include "Platform/Reachability.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr uint kRouteUp = 0x1;
constexpr uint kRouteReject = 0x200;
constexpr uint kInterfaceUp = 0x1;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool interfaceIsUp(const QString& root, const QString& interface)
{
    // The name becomes part of a path below, so one with a slash must not lead to another folder.
    if (interface == QLatin1String("lo") || interface.contains('/'))
        return false;
    const QString folder = root + "/sys/class/net/" + interface;
    bool ok = false;
    // The file holds hexadecimal text such as "0x1003", whose lowest bit is set: up.
    const uint flags = readFile(folder + "/flags").trimmed().toUInt(&ok, 16);
    if (!ok || !(flags & kInterfaceUp))
        return false;
    // Up is only what the administrator asked for; a cable unplugged shows in
    // the operational state. Tunnels and ppp links report "unknown".
    const QByteArray state = readFile(folder + "/operstate").trimmed();
    return state == "up" || state == "unknown";
}

bool usableRoute(const QString& root, const QString& interface, const QString& flagsText)
{
    bool ok = false;
    const uint flags = flagsText.toUInt(&ok, 16);
    // Both bits matter: 0003 passes, while 0201 is up but rejects its traffic.
    return ok && (flags & kRouteUp) && !(flags & kRouteReject) && interfaceIsUp(root, interface);
}

// Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
bool ipv4DefaultRoute(const QString& root)
{
    const QList<QByteArray> lines = readFile(root + "/proc/net/route").split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = QString::fromLatin1(lines[i]).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (fields.size() >= 8 && fields[1] == "00000000" && fields[7] == "00000000" &&
            usableRoute(root, fields[0], fields[3]))
            return true;
    }
    return false;
}

// Columns: destination prefix-length source source-length next-hop metric refcount use flags device
bool ipv6DefaultRoute(const QString& root)
{
    const QString any(32, '0');
    for (const QByteArray& line : readFile(root + "/proc/net/ipv6_route").split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (fields.size() >= 10 && fields[0] == any && fields[1] == "00" && usableRoute(root, fields[9], fields[8]))
            return true;
    }
    return false;
}

}  // namespace

bool Reachability::hasDefaultRoute(const QString& root)
{
    // Keeps the joined paths from starting with two slashes.
    const QString base = root == QLatin1String("/") ? QString() : root;
    return ipv4DefaultRoute(base) || ipv6DefaultRoute(base);
}
