#pragma once

#include "Foundation/RawValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <utility>

// The helper object that the REST clients, the engine and the programs' windows
// create for themselves (usually in a field named `helper`). It keeps no
// session state: its one stored value is the download directory read at
// construction. Every operation runs on the caller's thread and reports
// failure only as an empty or absent value.
//
// The class is shared by several areas; each area keeps its members in its own
// section below and its definitions in its own ApiHelper*.cpp file.
class ApiHelper {
public:
    // ---- Construction, identifiers, dates and server errors (ApiHelper.cpp) ----
    ApiHelper();
    virtual ~ApiHelper();
    ApiHelper(const ApiHelper&) = delete;
    ApiHelper& operator=(const ApiHelper&) = delete;

    // The checkout folder with its final "/", as it was when the helper was made.
    QString DOWNLOAD_PATH;

    // A new uniformly random value on every call; names a delivered notification.
    virtual std::uint32_t notificationIdentifer() const;

    // Library of "<library>!<number>.<version>"; empty unless the id splits
    // into exactly those three pieces.
    virtual QString getLibraryId(const QString& documentID) const;
    // Library of "<library>!<number>"; empty unless exactly two pieces.
    virtual QString getLibId(const QString& folderId) const;
    // Fills library, number and version from a usable document id, else leaves them alone.
    virtual void getDocumentInfo(const QString& documentID, QString& database, QString& docID,
                                 QString& version) const;

    // A server time stamp "yyyy-MM-dd'T'HH:mm:ss" followed by a numeric zone
    // offset; none when the text has another form.
    virtual std::optional<QDateTime> convertDate(const QString& strDate) const;

    struct ErrorInfo {
        QString errorCode;
        QString errorDescription;
        bool operator==(const ErrorInfo&) const = default;
    };
    // Code and text of a server error reply, read from its "error" object when
    // there is one, else from its top level.
    virtual ErrorInfo getErrorInfo(const QJsonValue& json) const;
    virtual QString getErrorCode(const QJsonObject& errorInfo) const;
    // "detailed_error_message", else "message", else "code_message".
    virtual QString getErrorMessage(const QJsonObject& errorInfo) const;

    struct ErrorDescription {
        QString message;
        QString errorDescription;
        bool operator==(const ErrorDescription&) const = default;
    };
    // "#<number>.v<version> | <library> | <fileDescription>" and the reply's own text.
    virtual ErrorDescription getErrorDescription(const QString& documentID, const QString& fileDescription,
                                                 const QJsonValue& json) const;

    // ---- Multipart upload body (ApiHelperMultipart.cpp) ----
    // Ten hyphens and a new upper-case UUID: 46 characters, new on every call.
    virtual QString generateBoundary() const;
    // The two-part upload body (profile JSON, then the file); empty when
    // either is absent. `parameters` adds nothing to the body.
    virtual QByteArray createBody(const QVariantMap& parameters, const QString& boundaryDelimiter,
                                  const std::optional<QByteArray>& profileData,
                                  const std::optional<QByteArray>& data, const QString& filename) const;

    // ---- User notifications, badge and application launch (ApiHelperNotifications.cpp) ----
    // What the watcher posts to have the agent refresh its badge; the object is
    // the raw value of CorvaneNotifications::UpdateBadgeCount.
    static inline const QString updateBadgeCountNotificationName = QStringLiteral("UpdateBadgeCount");
    enum class CorvaneNotifications { UpdateBadgeCount };

    // A result notice with the image of success or failure; `action` is its subtitle.
    virtual void showDetailedNotificationAlert(bool success, const QString& action, const QString& msg) const;
    // `msg` as the subtitle and `detailedErrorMsg` as the text; the first two change nothing.
    virtual void showDetailedNotificationAlertWithoutIcon(bool success, const QString& action, const QString& msg,
                                                          const QString& detailedErrorMsg) const;
    virtual void showNotificationMessage(const QString& action, const QString& msg) const;
    // A silent notice that carries only the failed count, in every program.
    virtual void setBadgeCount() const;
    // A silent notice with the count 0; none of the values is used.
    virtual void resetBadgeCount(bool success, const QString& action, const QString& msg,
                                 const QString& detailedErrorMsg) const;
    // Starts the program at `appPath` without waiting for it; the outcome is logged.
    virtual void openZuvEruviroApp(const QString& appPath) const;

protected:
    // This moment as "yyyy-MM-dd HH.mm.ss" in local time, for backup file names.
    virtual QString currentTime() const;
};

template <> struct RawValueTable<ApiHelper::CorvaneNotifications> {
    static constexpr auto entries = std::to_array<TextEntry<ApiHelper::CorvaneNotifications>>({
        {ApiHelper::CorvaneNotifications::UpdateBadgeCount, u"Update"},
    });
};
