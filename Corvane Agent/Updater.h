#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "Foundation/AlertPresenter.h"
#include "Platform/HTTPURLResponse.h"
#include "Platform/URLError.h"
#include "Session/Global.h"

#include <optional>

class SessionProtocol;

// The agent's own update check: it reads the update feed (https only), takes
// the newest version the feed offers and, when that is newer than the running
// one, tells the user where to get it. It downloads, installs and runs nothing:
// the system's package manager installs. With automatic checks on it checks
// again at the check interval. Made and used on the main thread; the feed's
// answer is weighed there.
//
// The feed is JSON: {"versions": [{"version": "1.2.0", "address": "https://…"}, …]}.
class Updater : public QObject {
    Q_OBJECT
public:
    // Where the updater keeps its settings in the agent's user defaults.
    static inline const QString FeedURLKey = QStringLiteral("CorvaneUpdateFeedURL");
    static inline const QString AutomaticChecksKey = QStringLiteral("CorvaneUpdateAutomaticChecks");
    static inline const QString CheckIntervalKey = QStringLiteral("CorvaneUpdateCheckInterval");

    explicit Updater(SessionProtocol& session, QString currentVersion, QObject* parent = nullptr);
    ~Updater() override;

    // The updater of the agent, over the process's URL session.
    static Updater& shared();

    QUrl feedURL() const { return m_feedURL; }
    void setFeedURL(const QUrl& feedURL);
    bool automaticallyChecksForUpdates() const { return m_automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool on);
    double updateCheckInterval() const { return m_checkInterval; }
    void setUpdateCheckInterval(double seconds);
    // The three settings into the agent's user defaults.
    void storeSettings() const;
    // Takes the feed, the configuration's interval and automatic checks unless
    // it disables updates, and stores the three settings.
    void configure(const QUrl& feed, const AutoupdateConfiguration& configuration);

    // Asks the feed now; the answer arrives as one of the signals.
    void checkForUpdatesInBackground();
    // The check the user asked for: the same, and the user hears its outcome
    // whatever it is: a newer version from its notice, that the running
    // version is the newest, or the failure, in an alert.
    void checkForUpdates();
    // An answer to the user about updates, in the updates' alert.
    static void tellUser(const QString& text, AlertStyle style = AlertStyle::Informational);

    // The updater's delegate: the one that set it up last hears of its
    // outcomes, which go to the log under its tags while `delegate` lives.
    // An abort's line goes under `abortTag`, its error under `tag`.
    void setDelegate(QObject* delegate, const QString& tag, const QString& abortTag);

    // Negative, zero or positive as `a` is older than, the same as or newer
    // than `b`: dotted numbers compared number by number, a missing one as 0.
    static int compareVersions(const QString& a, const QString& b);

signals:
    void didFindValidUpdate(const QString& version, const QUrl& address);
    void didNotFindUpdate();
    void didAbortWithError(const QString& error);

private:
    void reschedule();
    void answer(const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response,
                const std::optional<URLError>& error);
    void weighFeed(const QByteArray& body);

    SessionProtocol& m_session;
    QString m_currentVersion;
    QUrl m_feedURL;
    bool m_automaticChecks = false;
    double m_checkInterval = 86400.0;
    QTimer m_schedule;
    QList<QMetaObject::Connection> m_delegateConnections;
    // A check the user asked for is under way.
    bool m_userAsked = false;
};
