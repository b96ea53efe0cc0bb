#pragma once

#include "UrlRoads.h"

#include "Platform/UrlSource.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <source_location>

// The agent's answer to the URLs it receives: the other programs' sign-in and
// badge requests, the browser's sign-in callbacks, document hand-overs, reader
// menu actions and automation requests. It decides, in a fixed order, what a
// URL means and hands it to the road that does it. Main thread only.
class AgentUrlRequests {
public:
    explicit AgentUrlRequests(UrlRoads& roads) : m_roads(roads) {}

    // One URL event: only its first URL is handled.
    void openUrls(const QStringList& urls, UrlSource source);
    // False only when a URL of no scheme of the agent's found nothing handed over,
    // or came from the desktop.
    bool openURL(const QString& link, UrlSource source);
    // The query items: a later item replaces an earlier one of its name, a bare
    // name (no "=") removes it.
    static QMap<QString, QString> getOutputQueryParameters(const QUrl& url);

    // What the log may show of a URL: no fragment, no password, code or state.
    static QString loggable(const QUrl& url);
    static QString loggable(const QMap<QString, QString>& params);

private:
    // An automation request counts only while an automation run is under way,
    // and only from a client of the URL channel: a link that a page or a
    // document carries reaches the agent through the desktop.
    bool automationAdmitted(UrlSource source) const;
    // A document hand-over reopens the last handed-over file and records it
    // anew: no program of the suite sends one as a link, so it counts only from
    // a client of the URL channel.
    bool handOverAdmitted(UrlSource source) const;
    // Steps of the dispatch: their lines are written under the dispatch that
    // runs them (`operation`), each at its own statement's line.
    void openWithoutQuery(const QString& link, const QUrl& url, UrlSource source,
                          std::source_location operation = std::source_location::current());
    void openAgentRequest(const QUrl& url, const QMap<QString, QString>& params,
                          std::source_location operation = std::source_location::current());

    static inline const QSet<QString> kSecretItems{QStringLiteral("password"), QStringLiteral("code"),
                                                   QStringLiteral("state")};
    UrlRoads& m_roads;
};
