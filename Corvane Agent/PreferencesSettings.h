#pragma once

#include <QString>

class CorvaneConfiguration;

// What the preferences store and where: the session, the shared credentials
// record, the user configuration file and the agent's own update switch. The
// preferences window works through it, and so do automation requests, which
// show no window. Main thread only.
class PreferencesSettings {
public:
    PreferencesSettings() = delete;

    static inline const QString autoupdateCheckBoxStateKey = QStringLiteral("glintAutoupdateCheckBoxState");

    // The address without its "https://" or "http://" prefix and without the
    // blanks, line breaks and slashes at its ends; a text with neither prefix
    // comes back unchanged.
    static QString removeUrlPrefix(const QString& text);
    // Whether OK may store the typed server: it carries one of the two
    // prefixes and something remains after the normalisation OK applies.
    static bool isAcceptableServer(const QString& text);
    // The session's server, default options and delete-original switch as the configuration has them.
    static void reloadConfig(const CorvaneConfiguration& config);
    // The server field's text at load: "https://" and the session's server, or empty.
    static QString serverFieldText();

    // Stores a server the field accepted, with the session's options, in the
    // session and the credentials record. A change of server ends the sign-in:
    // the tokens and the password go, "ServerURLChanged" is posted, the
    // watcher restarts and the web shells quit. Every store empties the user
    // id, the password and the full name.
    static void storeServer(const QString& typedServer);
    // The session's server and options into the user configuration file.
    static void storeConfiguration();
    // Automation: the session's options into the credentials record and the configuration file.
    static void resetForAutomation();

    // The user's automatic-update switch: on unless an integer other than 1 is stored.
    static bool autoupdateCheckBoxState();
    static void setAutoupdateCheckBoxState(bool on);
    // The first start stores the switch on; a value that the user set is left alone.
    static void setAutoupdateCheckBoxDefault();
};
