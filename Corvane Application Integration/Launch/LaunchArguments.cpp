#include "Launch/LaunchArguments.h"

#include <QFileInfo>
#include <QUrl>

namespace {

bool startsWithScheme(const QString& text, QLatin1StringView scheme)
{
    return text.startsWith(scheme, Qt::CaseInsensitive);
}

bool namesLinkFile(const QString& text)
{
    return text.trimmed().endsWith(QLatin1StringView(".dlk"), Qt::CaseInsensitive);
}

// The open-URL of a link launch's argument; empty when the argument is no link.
QString openURLOf(const QString& argument)
{
    if (startsWithScheme(argument, QLatin1StringView("cvl:")))
        return argument;
    if (!namesLinkFile(argument))
        return QString();
    if (startsWithScheme(argument, QLatin1StringView("file:")))
        return argument;
    return QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toEncoded());
}

}  // namespace

LaunchArguments LaunchArguments::fromProcessArguments(const QStringList& processArguments)
{
    if (processArguments.size() == 2) {
        const QString openURL = openURLOf(processArguments.at(1));
        if (!openURL.isEmpty())
            return {{processArguments.first()}, openURL};
    }
    return {processArguments, QString()};
}
