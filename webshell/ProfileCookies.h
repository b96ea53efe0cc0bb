#pragma once

#include <QNetworkCookieJar>

class QWebEngineProfile;

// What the web views of one profile hold as cookies, followed as the profile's
// store adds and removes them, so that a request the shell makes itself for
// the web client carries the client's session.
class ProfileCookies : public QNetworkCookieJar {
    Q_OBJECT
public:
    // Follows the store from now on; it goes with the profile.
    explicit ProfileCookies(QWebEngineProfile* profile);

    // The "Cookie" field for a request to `url`, empty when none applies.
    QString headerFor(const QUrl& url) const;
};
