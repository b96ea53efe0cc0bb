#pragma once

#include <QString>
#include <QStringList>

// Compares the server a link names ("dms") with the configured server. Both
// sides are taken as host names: an "http://" or "https://" prefix and any path
// are dropped, letters are lower-cased and the HTTPS port ":443" is dropped, so
// "https://DMS.example:443/x" and "dms.example" name the same server, while a
// host without the port that the configuration gives does not.
class LinkServerName {
public:
    LinkServerName() = delete;

    static QString normalised(const QString& serverName);
    // Whether a link's server is the configured one: an empty `dms` always is;
    // otherwise its normal form must equal that of one of the non-empty names.
    static bool namesConfiguredServer(const QString& dms, const QStringList& configuredNames);
};
