#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>

// The settings of the user configuration file, loaded into typed values when
// the object is made and again on reInitialize(). A newly made object holds
// the "fresh" values; a load gives every key that is missing or of another
// type its "absent" value. Loading also takes the error-code map, hands the
// configured server and default options to the session, and resets and
// publishes the session when the configured server is a new one.
// Getters and loads may run on different threads: each load replaces the
// values as a whole under the object's lock.
class CorvaneConfiguration {
public:
    // The server that a fresh installation's file names before an administrator
    // sets a real one; configuring it is no change of server.
    static inline const QString DefaultServerURL = QStringLiteral("your.corvane.server");

    CorvaneConfiguration();
    CorvaneConfiguration(const CorvaneConfiguration&) = delete;
    CorvaneConfiguration& operator=(const CorvaneConfiguration&) = delete;

    QString ServerURL() const;
    QVariantMap ErrorCodeMap() const;
    long long DefaultEmailClientConfiguration() const;
    long long DefaultCheckInOption() const;
    // "Api Version" of the file; without one, the login manager's version, asked
    // at the first read after a load (never during it) and then kept.
    QString ApiVersion() const;
    bool ChromeBrowserAuthentication() const;
    bool CrashLytics() const;
    QString FirmID() const;
    QString FilingStatus() const;
    QString DefaultDocumentClass() const;
    QString DefaultEmailClass() const;
    bool DeveloperMode() const;
    bool EnableLogging() const;
    bool OfflineFiling() const;
    bool RunConfigurationMode() const;
    bool ClearLock() const;
    long long ZuvEruviroLogLevel() const;
    long long MaxRetryCount() const;
    double NetworkErrorNotificationInterval() const;
    double LoginTimeOutInterval() const;
    bool PermanentlyDelete() const;
    double PollingInterval() const;
    QStringList SupportedOfficeTypes() const;
    double TimeOutInterval() const;
    double SystemProfilerTimeOut() const;
    double TraceEventListeningInterval() const;
    QString DefaultFeedURL() const;
    QString DefaultOfficeURL() const;
    long long UpdateCheckInterval() const;
    QVariantMap CustomFooter() const;
    QString FontName() const;
    QString FontSize() const;
    QString Alignment() const;
    QString Format() const;
    bool RefreshFooter() const;
    bool MarkEmailsAsFiled() const;
    bool EnableRetry() const;
    long long MaximumRetryAttempts() const;
    double IntervalBetweenRetryAttempts() const;
    QString AttachmentFilenameFormat() const;
    bool EnableSchedulerUpdate() const;
    double SchedulerInterval() const;
    bool CloseBrowserWindow() const;
    QString ClientID() const;

    void loadConfig();
    void reInitialize();
    // A load that found the user file broken is made again once the file has
    // changed, so a file the user mended counts from the next read of a setting.
    void loadAgainIfMended();
    // Back to the values of a newly made object, then loaded: a load keeps
    // what it cannot read afresh (no user file and no defaults to copy), so
    // only this gives what a new process holds. For a test program that runs
    // many cases in one process; the programs never call it.
    void startAfresh();
    // Hands the server and the two default options to the session.
    void loadPreferences();
    static QString trimProtocols(const QString& server);
    static QString getErrorCodeMapPlistPath();
    void setErrorCodePlist();

    struct Settings {
        QString serverURL;
        QVariantMap errorCodeMap;
        long long defaultEmailClientConfiguration = 1;
        long long defaultCheckInOption = 2;
        QString apiVersion;
        bool apiVersionFromFile = false;
        bool apiVersionAsked = false;
        bool chromeBrowserAuthentication = false;
        bool crashlytics = false;
        QString firmID;
        QString filingStatus;
        QString defaultDocumentClass;
        QString defaultEmailClass;
        bool developerMode = false;
        bool enableLogging = false;
        bool offlineFiling = false;
        bool runConfigurationMode = false;
        bool clearLock = false;
        long long logLevel = 0;
        long long maxRetryCount = 30;
        double networkErrorNotificationInterval = 120.0;
        double loginTimeoutInterval = 300.0;
        bool permanentlyDelete = false;
        double pollingInterval = 0.5;
        QStringList supportedOfficeTypes{"docx", "docm", "doc", "xlsm", "xlsx", "pptx", "pptm"};
        double timeOutInterval = 40.0;
        double systemProfilerTimeOut = 1.0;
        double traceEventListeningInterval = 20.0;
        QString defaultFeedURL;
        QString defaultOfficeURL;
        long long updateCheckInterval = 86400;
        QVariantMap customFooter;
        QString fontName;
        QString fontSize;
        QString alignment;
        QString format;
        bool refreshFooter = false;
        bool markEmailsAsFiled = true;
        bool enableRetry = false;
        long long maximumRetryAttempts = 20;
        double intervalBetweenRetryAttempts = 300.0;
        QString attachmentFilenameFormat =
            QStringLiteral("{cvProfileDescription}({cvProfileDocNum}.{cvProfileVersion}).{cvProfileExtension}");
        bool enableSchedulerUpdate = false;
        double schedulerInterval = 43200.0;
        bool closeBrowserWindow = true;
        QString clientID = QStringLiteral("VellforMac");
    };

private:
    Settings snapshot() const;
    void replace(Settings settings);
    template <typename Value>
    Value get(Value Settings::*member) const
    {
        const std::lock_guard lock(m_mutex);
        return m_settings.*member;
    }

    // The user file as the last load found it: its path and state when it could not be used.
    struct BrokenFile {
        QString path;
        QString state;
    };
    // The broken file the last load found, replaced by what this load finds.
    std::optional<BrokenFile> exchangeBrokenFile(std::optional<BrokenFile> found);

    mutable std::mutex m_mutex;
    mutable Settings m_settings;
    std::optional<BrokenFile> m_brokenFile;
    std::atomic<bool> m_loading{false};
};
