#pragma once

#include <QString>

// The name people gave this computer: the "pretty" host name that the
// system's settings keep in /etc/machine-info, else the host name itself.
class ComputerName {
public:
    ComputerName() = delete;

    // `machineInfo` moves the settings file for tests.
    static QString localizedName(const QString& machineInfo = QStringLiteral("/etc/machine-info"));

    // The value of PRETTY_HOSTNAME in the text of a machine-info file, with the
    // quotes and backslash escapes of its shell-like syntax taken off; empty when it has none.
    static QString prettyHostName(const QByteArray& machineInfoText);
};
