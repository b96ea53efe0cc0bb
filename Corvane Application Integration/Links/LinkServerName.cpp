/*
 * Cuts a server name down to a comparable form in a fixed order, then looks for a link's server
 * among the configured names, each cut down the same way.
 */
#include "Links/LinkServerName.h"

#include <algorithm>

QString LinkServerName::normalised(const QString& serverName)
{
    QString name = serverName.toLower();
    for (const QLatin1StringView scheme : {QLatin1StringView("https://"), QLatin1StringView("http://")}) {
        if (name.startsWith(scheme)) {
            name.remove(0, scheme.size());
            break;
        }
    }
    if (const qsizetype path = name.indexOf(u'/'); path >= 0)
        name.truncate(path);
    if (name.endsWith(QLatin1StringView(":443")))
        name.chop(4);
    return name;
}

bool LinkServerName::namesConfiguredServer(const QString& dms, const QStringList& configuredNames)
{
    if (dms.isEmpty())
        return true;
    const QString linkServer = normalised(dms);
    if (linkServer.isEmpty())
        return false;
    return std::any_of(configuredNames.begin(), configuredNames.end(),
                       [&](const QString& configured) { return normalised(configured) == linkServer; });
}
