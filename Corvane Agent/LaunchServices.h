#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's handlers of URL schemes, from its application database:
// which applications can open a scheme's URLs, which one is the default, and
// making one the default. Applications are named by their desktop-file ids
// ("corvane-agent.desktop"); a scheme by its name alone ("corvapp").
class LaunchServices {
public:
    LaunchServices() = delete;

    static QStringList applicationsForURLScheme(const QString& scheme);
    static std::optional<QString> defaultApplicationForURLScheme(const QString& scheme);
    // False when no such application is installed or the choice could not be stored.
    static bool setDefaultApplicationForURLScheme(const QString& bundleIdentifier, const QString& scheme);
};
