#pragma once

#include "Foundation/RawValue.h"
#include "Platform/StreamedBody.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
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
    // The bytes of that body before the file's content ...
    virtual QByteArray createBodyHead(const QString& boundaryDelimiter, const QByteArray& profileData,
                                      const QString& filename) const;
    // ... and after it.
    virtual QByteArray createBodyTail(const QString& boundaryDelimiter) const;
    // The same body with the content of an opened file, read while it is sent.
    std::shared_ptr<const StreamedBody> createStreamedBody(const QString& boundaryDelimiter,
                                                           const QByteArray& profileData,
                                                           std::shared_ptr<const OpenedFile> file,
                                                           const QString& filename) const;

    // ---- User notifications, badge and application launch (ApiHelperNotifications.cpp) ----
    // What the watcher posts to have the agent refresh its badge; the object is
    // the raw value of CorvaneNotifications::UpdateBadgeCount.
    static inline const QString updateBadgeCountNotificationName = QStringLiteral("UpdateBadgeCount");
    enum class CorvaneNotifications { UpdateBadgeCount };
    // Posts that notification to the user's other programs; false when the session bus cannot take it.
    static bool postUpdateBadgeCount();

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

    // ---- Local files: backups, owner files, a command's output (ApiHelperLocalFiles.cpp) ----
    // Whether the file system has an item at the path.
    virtual bool isFileExists(const QString& filePath) const;
    // Copies the document, then its profile side file when it has one, into
    // "<download directory>backup/" (made when missing) as
    // "<name>_backup - <time>.<ext>" and ".<name>_backup - <time>.prf"; a name
    // already taken gets " (2)", " (3)" ... before the extension, so no backup
    // is ever replaced. A read-only document is made normal after its copy.
    // False when nothing is at the path or a copy failed (logged).
    virtual bool takeBackupCopy(const QString& filePath) const;
    // What a download asks before it writes over a local document: true when
    // nothing is there to lose or its backup was taken. On false the caller
    // must not overwrite the file.
    virtual bool backupBeforeOverwrite(const QString& filePath) const;
    // The owner file that an Office application keeps beside an open document
    // ("~$..."), or the document's own path for types that have none.
    virtual QString getTemporaryFile(const QString& filePath) const;
    // LibreOffice's lock file beside a document: ".~lock.<file name>#".
    virtual QString getLibreOfficeLockFile(const QString& filePath) const;
    // Removes the Office owner file and the LibreOffice lock file of a
    // document when they are older than the document (left behind by a
    // session that ended), into the Trash or for good as the setting says.
    // True when one was removed.
    virtual bool deleteOwnerFile(const QString& filePath) const;
    // The same as Global::shell().
    virtual QString shell(const QString& launchPath, const QStringList& arguments) const;

protected:
    // This moment as "yyyy-MM-dd HH.mm.ss" in local time, for backup file names.
    virtual QString currentTime() const;
};

template <> struct RawValueTable<ApiHelper::CorvaneNotifications> {
    static constexpr auto entries = std::to_array<TextEntry<ApiHelper::CorvaneNotifications>>({
        {ApiHelper::CorvaneNotifications::UpdateBadgeCount, u"Update"},
    });
};
