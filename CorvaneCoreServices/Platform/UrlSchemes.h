#pragma once

#include <QString>

// Which program of the suite takes a URL scheme (letter case ignored).
class UrlSchemes {
public:
    UrlSchemes() = delete;

    // The bundle identifier of the program that registered `scheme`; empty when none did.
    static QString bundleIdentifierForScheme(const QString& scheme);
};
