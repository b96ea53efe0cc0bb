#include "Platform/SafeFileName.h"

QString SafeFileName::of(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString(name.size(), '_');
    QString safe = name;
    safe.replace('/', '_');
    safe.replace(QChar(0), '_');
    return safe;
}

QString SafeFileName::pathIn(const QString& folder, const QString& name)
{
    const QString entry = name.isEmpty() ? QStringLiteral("_") : of(name);
    return folder.endsWith('/') ? folder + entry : folder + '/' + entry;
}
