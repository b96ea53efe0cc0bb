/*
 * Fetches a JSON feed, picks its highest usable version and reports the result through one of
 * three signals. A check runs from checkForUpdatesInBackground through the session's task to
 * answer and, for a good response, on to weighFeed. The constructor's own connections turn
 * outcomes into alerts when m_userAsked is set, and setDelegate adds connections that only log.
 * The timer starts the same check without setting that flag, so its failures and empty results
 * stay out of the user's way.
 */
#include "Updater.h"

#include "BundleInformation.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/URLRequest.h"
#include "Platform/URLSession.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserNotifications.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <chrono>
#include <limits>
#include <utility>

namespace {

const QString kUpdateTag = QStringLiteral("MENULET:APP:GLINT");

// What the feed offers: only entries with a version and an https address count.
struct Offer {
    QString version;
    QUrl address;
};

// A version or address that is missing or not a string reads as empty, and the entry is skipped.
// The comparison is strict, so among equal versions, such as "1.2" and "1.2.0", the first listed
// stays.
std::optional<Offer> newestOffer(const QJsonArray& versions)
{
    std::optional<Offer> newest;
    for (const QJsonValue& entry : versions) {
        const QString version = entry[QStringLiteral("version")].toString();
        const QUrl address(entry[QStringLiteral("address")].toString());
        if (version.isEmpty() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
            continue;
        if (!newest || Updater::compareVersions(version, newest->version) > 0)
            newest = Offer{version, address};
    }
    return newest;
}

}  // namespace

Updater::Updater(SessionProtocol& session, QString currentVersion, QObject* parent)
    : QObject(parent), m_session(session), m_currentVersion(std::move(currentVersion))
{
    connect(&m_schedule, &QTimer::timeout, this, &Updater::checkForUpdatesInBackground);
    // No alert here, as weighFeed has already delivered the notice; the flag is only cleared so
    // that a later timed check does not speak to the user.
    connect(this, &Updater::didFindValidUpdate, this, [this] { m_userAsked = false; });
    connect(this, &Updater::didNotFindUpdate, this, [this] {
        // exchange reads and clears the flag in one step, so one request by the user leads to at
        // most one alert.
        if (std::exchange(m_userAsked, false))
            tellUser(BundleInformation::appName() + ' ' + m_currentVersion +
                       QStringLiteral(" is up to date: no newer version is available."));
    });
    connect(this, &Updater::didAbortWithError, this, [this](const QString& error) {
        if (std::exchange(m_userAsked, false))
            tellUser(QStringLiteral("The check for updates failed: ") + error);
    });
}

Updater::~Updater() = default;

Updater& Updater::shared()
{
    // Held by a pointer that is never deleted, so the updater and its timer are not destroyed
    // among the statics at exit.
    static Updater* updater = new Updater(URLSession::shared(), BundleInformation::versionNumber());
    return *updater;
}

void Updater::setFeedURL(const QUrl& feedURL)
{
    m_feedURL = feedURL;
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    m_automaticChecks = on;
    reschedule();
}

void Updater::setUpdateCheckInterval(double seconds)
{
    m_checkInterval = seconds;
    reschedule();
}

// Called after each change to the switch or the interval. Stopping first makes the wait begin
// anew, and with checks off or an interval under one second the timer stays stopped.
void Updater::reschedule()
{
    m_schedule.stop();
    // The timer counts its milliseconds in an int: a longer interval waits as long as it can.
    constexpr double kLongestWait = double(std::numeric_limits<int>::max());
    // The default 86400 seconds becomes 86,400,000 ms. The limit of 2,147,483,647 ms is reached at
    // nearly 25 days, and it is applied before the cast so that a huge interval cannot overflow
    // the integer.
    if (m_automaticChecks && m_checkInterval >= 1.0)
        m_schedule.start(std::chrono::milliseconds(qint64(qMin(m_checkInterval * 1000.0, kLongestWait))));
}

void Updater::storeSettings() const
{
    UserDefaults defaults = UserDefaults::standard();
    defaults.setValue(CheckIntervalKey, m_checkInterval);
    defaults.setValue(FeedURLKey, m_feedURL.toString());
    defaults.setValue(AutomaticChecksKey, m_automaticChecks);
}

// The setters change only this object, so the settings are stored once, after all three are in
// place. No check is made here; the first timed one comes after a full interval.
void Updater::configure(const QUrl& feed, const AutoupdateConfiguration& configuration)
{
    setFeedURL(feed);
    setAutomaticallyChecksForUpdates(!configuration.disableAutoUpdate);
    setUpdateCheckInterval(configuration.updateCheckInterval);
    storeSettings();
}

void Updater::setDelegate(QObject* delegate, const QString& tag, const QString& abortTag)
{
    // Disconnecting by handle removes only the previous delegate's logging and leaves the
    // constructor's connections, which drive the user's alerts, in place.
    for (const QMetaObject::Connection& connection : std::as_const(m_delegateConnections))
        disconnect(connection);
    m_delegateConnections = {
        connect(this, &Updater::didFindValidUpdate, delegate,
                [tag] { CORVANE_LOG(QStringLiteral("A new version is available for update."), LogLevel::Info, tag); }),
        connect(this, &Updater::didNotFindUpdate, delegate,
                [tag] { CORVANE_LOG(QStringLiteral("Glint did not find any update."), LogLevel::Info, tag); }),
        connect(this, &Updater::didAbortWithError, delegate, [this, tag, abortTag](const QString& error) {
            const QUrl feed = feedURL();
            CORVANE_LOG(QStringLiteral("Aborting the updates for URL ::- ") +
                            (feed.isEmpty() ? QStringLiteral("nil") : feed.toString(QUrl::RemoveUserInfo)) +
                            QStringLiteral(" with error ::- ") + error,
                        LogLevel::Warning, abortTag);
            CORVANE_LOG(error, LogLevel::Error, tag);
        }),
    };
}

void Updater::checkForUpdatesInBackground()
{
    // Checked at the moment of use, since setFeedURL takes any address. The abort signal is
    // emitted before this call returns, with no request made.
    if (m_feedURL.scheme() != QLatin1String("https") || m_feedURL.host().isEmpty()) {
        CORVANE_LOG(QStringLiteral("The update feed is refused: only an https address is read - ") +
                        m_feedURL.toString(QUrl::RemoveUserInfo),
                    LogLevel::Error, kUpdateTag);
        emit didAbortWithError(QStringLiteral("The update feed must be an https address."));
        return;
    }
    URLRequest request(m_feedURL);
    request.headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    // The answer is weighed on the main thread, and dropped once the updater has gone.
    const QPointer<Updater> self(this);
    // The callback only passes the values on; self is tested and used inside the queued call, on
    // the application object's thread.
    const auto task = m_session.dataTask(request, [self](std::optional<QByteArray> data,
                                                         std::optional<HTTPURLResponse> response,
                                                         std::optional<URLError> error) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, data, response, error] {
            if (self)
                self->answer(data, response, error);
        });
    });
    task->resume();
}

void Updater::checkForUpdates()
{
    // Set before the check starts, because a refused feed address emits didAbortWithError within
    // the call and the alert would otherwise be missed.
    m_userAsked = true;
    checkForUpdatesInBackground();
}

void Updater::tellUser(const QString& text, AlertStyle style)
{
    CorvaneAlert::showAlert(text, {Constants::OKButtonCaption()}, style,
                            Constants::CorvaneTitle() + QStringLiteral(" - Auto-update"), AlertAction::FirstButton);
}

void Updater::answer(const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response,
                     const std::optional<URLError>& error)
{
    // The order matters: a transport error comes first, then the status, and only a 200 is parsed.
    // No response at all is told as status 0, and a 200 without data goes on as an empty body,
    // which weighFeed rejects as unreadable.
    if (error)
        emit didAbortWithError(error->description);
    else if (!response || response->statusCode != 200)
        emit didAbortWithError(QStringLiteral("The update feed answered with status ") +
                               QString::number(response ? response->statusCode : 0));
    else
        weighFeed(data.value_or(QByteArray()));
}

void Updater::weighFeed(const QByteArray& body)
{
    const QJsonDocument feed = QJsonDocument::fromJson(body);
    if (!feed.isObject()) {
        emit didAbortWithError(QStringLiteral("The update feed is not readable."));
        return;
    }
    // A feed object without a "versions" array gives an empty list here and ends as "no update",
    // not as an error.
    const std::optional<Offer> newest = newestOffer(feed[QStringLiteral("versions")].toArray());
    if (!newest || compareVersions(newest->version, m_currentVersion) <= 0) {
        emit didNotFindUpdate();
        return;
    }
    UserNotification notice;
    notice.title = BundleInformation::appName();
    notice.subtitle = QStringLiteral("Version ") + newest->version + QStringLiteral(" is available");
    notice.informativeText = QStringLiteral("Get it from ") + newest->address.toString();
    UserNotifications::center()->deliver(notice);
    emit didFindValidUpdate(newest->version, newest->address);
}

// Parts compare as numbers, not text: "1.10" is newer than "1.9" because 10 exceeds 9. The shorter
// version is filled up with zeros, so "1.2" equals "1.2.0", and a part that does not parse as a
// number counts as 0.
int Updater::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split('.');
    const QStringList right = b.split('.');
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qlonglong l = i < left.size() ? left[i].toLongLong() : 0;
        const qlonglong r = i < right.size() ? right[i].toLongLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}
