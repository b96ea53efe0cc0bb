#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

// How the watcher reads the query of its corvOpen and corvNotify URLs, and the
// hand-over record an automation run stands in for.
class UserActionWatcherAutomation {
public:
    UserActionWatcherAutomation() = delete;

    using Parameters = QMap<QString, QString>;

    // The query items by name, percent-decoded, walked in order: "a=b" sets a,
    // "a=" sets the empty text, a bare "a" removes a; a later item wins. A "+"
    // stays a "+". No query, or a URL that does not parse, gives none.
    static Parameters getOutputQueryParameters(const QString& url);

    // "processid" as a signed 32-bit decimal number; none when missing or not one.
    static std::optional<std::int32_t> processID(const Parameters& parameters);

    struct AutomationParameters {
        bool isAutomationEnabled = false;
        QString fileName;
        bool loadCacheData = false;
        bool isTerminate = false;
    };
    // Read only when "automation" is exactly "true"; otherwise all off.
    static AutomationParameters getAutomationParameters(const QString& url);

    // Stores the link hand-over record that opens `fileName` (decoded once more).
    static void addNotificationData(const QString& fileName);
};
