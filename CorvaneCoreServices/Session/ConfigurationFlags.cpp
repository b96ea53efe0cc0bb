/*
 * Answers single questions about the user's configuration plist and writes single keys back to it.
 * The getters go through flagOf(), which keeps two defaults apart: one for no user file at all,
 * one for a file without the key. The setters hand a change to writeKeys(), which has
 * ConfigurationFile::modify() apply it and logs the outcome. The extension functions combine
 * configured lists with a built-in one to decide whether a file type is accepted. Values are asked
 * for again on each call, so a change in the file shows up without a reload.
 */
#include "Session/Global.h"

#include "Platform/PlistValue.h"
#include "Session/ConfigurationFile.h"

#include <functional>
#include <optional>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");

// The built-in executable and script types, refused unless an allow list is configured.
const QStringList kBuiltInIgnoreExtensions = {
    ".bat", ".bin", ".cmd", ".com", ".cpl", ".exe", ".gadget", ".inf", ".ins", ".inx", ".isu", ".job",
    ".jse", ".lnk", ".msc", ".msi", ".msp", ".mst", ".paf", ".pif", ".psl", ".reg", ".rgs", ".scr",
    ".sct", ".shb", ".shs", ".u3p", ".vb", ".vbe", ".vbs", ".vbscript", ".ws", ".wsf", ".wsh"};

// A flag of a dictionary read once for several flags; `withoutFile` when there is no user file.
template <typename Value>
Value flagOf(const std::optional<QVariantMap>& values, std::optional<Value> (*read)(const QVariantMap&, const QString&),
             const QString& key, Value withoutFile, Value whenMissing)
{
    // The two defaults can differ on purpose: "Enable Logging" is false without a file but true in
    // a file that lacks the key. `read` is a PlistValue function, and an empty optional from it
    // selects `whenMissing`.
    if (!values)
        return withoutFile;
    return read(*values, key).value_or(whenMissing);
}

template <typename Value>
Value readFlag(std::optional<Value> (*read)(const QVariantMap&, const QString&), const QString& key,
               Value withoutFile, Value whenMissing)
{
    // Asks for the dictionary anew for this one flag. Code that needs several flags to agree
    // should fetch userValues() once and use flagOf(), as checkoutSwitches() does.
    return flagOf<Value>(ConfigurationFile::userValues(), read, key, withoutFile, whenMissing);
}

// Mind the order of the two defaults: first the one for no file, then the one for no key. Both are
// bool, so a swap would compile unnoticed.
bool booleanFlag(const QString& key, bool withoutFile, bool whenMissing)
{
    return readFlag<bool>(&PlistValue::booleanValue, key, withoutFile, whenMissing);
}

// Takes the dictionary instead of fetching it, so that getEnableLoggingFlag() and
// checkoutSwitches() share one pair of defaults. The three helpers after it exist for the same
// reason.
bool loggingEnabledIn(const std::optional<QVariantMap>& values)
{
    return flagOf<bool>(values, &PlistValue::booleanValue, QStringLiteral("Enable Logging"), false, true);
}

long long logLevelIn(const std::optional<QVariantMap>& values)
{
    // Level 0 stands for no file. With a file, logLevelValue() decides, also about a missing key;
    // CorvaneConfiguration uses the same function, so both give the same level for the same
    // values.
    return values ? ConfigurationFile::logLevelValue(*values) : 0;
}

bool permanentlyDeleteIn(const std::optional<QVariantMap>& values)
{
    return flagOf<bool>(values, &PlistValue::booleanValue, QStringLiteral("Permanently Delete"), false, true);
}

bool checkoutInHomeIn(const std::optional<QVariantMap>& values)
{
    return flagOf<bool>(values, &PlistValue::booleanValue, QStringLiteral("Checkout Documents In Home Directory"),
                        false, false);
}

// Brings configured entries and asked-for extensions to one form, so they can be compared. "exe"
// becomes ".exe" and ".exe" stays. A dot anywhere is enough, so "tar.gz" stays as it is and gets
// no dot in front.
QString withLeadingDot(const QString& extension)
{
    return extension.contains('.') ? extension : QStringLiteral(".") + extension;
}

// Gives `list` followed by the entries configured under `key`. Configured entries add to the
// built-in ones and cannot take any away. With no user file the result is empty, and `list` is not
// used.
QStringList extensionList(const QString& key, QStringList list)
{
    const std::optional<QVariantMap> values = ConfigurationFile::userValues();
    if (!values)
        return {};
    const std::optional<QVariantList> configured = PlistValue::arrayValue(*values, key);
    if (!configured)
        return list;
    QStringList entries;
    for (const QVariant& entry : *configured) {
        const std::optional<QString> text = PlistValue::asString(entry);
        // One entry that is not text discards the whole configured array, including entries
        // already collected, and leaves `list` alone as the answer.
        if (!text)
            return list;
        entries.append(withLeadingDot(*text));
    }
    return list + entries;
}

// Common path of the setters. It returns nothing, so callers cannot tell a failed write from a
// good one except by the log. The callers' functions capture their arguments by reference, so
// `change` must have run by the time this returns and must not be stored.
void writeKeys(const std::function<void(QVariantMap&)>& change, const QString& successText,
               const QString& failureText)
{
    // The result is not looked at, because a file that could not be provided shows up as the error
    // text of modify() below.
    ConfigurationFile::ensureUserFile();
    const QString error = ConfigurationFile::modify(Global::getConfigurationFilePath(), change);
    // An empty text from modify() means that the change was written.
    if (error.isEmpty())
        CORVANE_LOG(successText, LogLevel::Info, kTag);
    else
        CORVANE_LOG(failureText + QStringLiteral(": ") + error, LogLevel::Warning, kTag);
}

template <typename Value>
void setUnlessTyped(QVariantMap& values, const QString& key,
                    std::optional<Value> (*read)(const QVariantMap&, const QString&), const Value& value)
{
    // The test is whether `read` can deliver a value, not whether the key exists. A key whose
    // value the reader does not accept is therefore overwritten, while a readable value set by the
    // user is left alone.
    if (!read(values, key))
        values.insert(key, value);
}

}  // namespace

bool Global::getDeleteOriginalMessageAfterFiling()
{
    return booleanFlag(QStringLiteral("Delete Original Message After Filing"), false, false);
}

bool Global::getCrashlyticsFlag() { return booleanFlag(QStringLiteral("Crashlytics"), false, false); }
bool Global::getDeveloperModeFlag() { return booleanFlag(QStringLiteral("Developer Mode"), false, false); }
// Without a user file the answer is false, but a file that does not mention the key turns the
// option on.
bool Global::getUseOriginalFilename() { return booleanFlag(QStringLiteral("Use Original Filename"), false, true); }

long long Global::getBrowserType()
{
    return readFlag<qint64>(&PlistValue::integerValue, QStringLiteral("Open Gmail In Browser"), 1, 1);
}

bool Global::getEnableLoggingFlag() { return loggingEnabledIn(ConfigurationFile::userValues()); }
long long Global::getLogLevel() { return logLevelIn(ConfigurationFile::userValues()); }
bool Global::getPermanentlyDeleteFlag() { return permanentlyDeleteIn(ConfigurationFile::userValues()); }
bool Global::getCheckoutDocumentsInHomeDirectory() { return checkoutInHomeIn(ConfigurationFile::userValues()); }

// Takes the dictionary once for all four switches, so they describe the same state of the file
// even if it is changed meanwhile. The values fill CheckoutSwitches by position, which ties this
// order to its declaration.
ConfigurationFile::CheckoutSwitches ConfigurationFile::checkoutSwitches()
{
    const std::optional<QVariantMap> values = userValues();
    return {loggingEnabledIn(values), logLevelIn(values), permanentlyDeleteIn(values), checkoutInHomeIn(values)};
}

bool Global::getSyncOnce() { return booleanFlag(QStringLiteral("Sync Once"), false, false); }

double Global::getSystemProfilerTimeOut()
{
    return readFlag<double>(&PlistValue::realValue, QStringLiteral("System Profiler TimeOut"), 1.0, 1.0);
}

QString Global::getDefaultDocumentClass()
{
    return readFlag<QString>(&PlistValue::stringValue, QStringLiteral("Default Document Class"), "DOC", "DOC");
}

QString Global::getDefaultEmailClass()
{
    return readFlag<QString>(&PlistValue::stringValue, QStringLiteral("Default Email Class"), "E-MAIL", "E-MAIL");
}

AutoupdateConfiguration Global::getDefaultAutoupdateConfiguration()
{
    // Starts with the type's own defaults. They are returned whole when there is no user file, and
    // otherwise stand in for each key that is missing.
    AutoupdateConfiguration configuration;
    const std::optional<QVariantMap> values = ConfigurationFile::userValues();
    if (!values)
        return configuration;
    configuration.defaultFeedUrl =
        PlistValue::stringValue(*values, QStringLiteral("defaultFeedUrl")).value_or(configuration.defaultFeedUrl);
    configuration.updateCheckInterval = PlistValue::realValue(*values, QStringLiteral("updateCheckInterval"))
                                            .value_or(configuration.updateCheckInterval);
    configuration.disableAutoUpdate = PlistValue::booleanValue(*values, QStringLiteral("Disable AutoUpdates"))
                                          .value_or(configuration.disableAutoUpdate);
    return configuration;
}

// The empty starting list makes "nothing configured" and "no file" look the same, and
// isExtensionAllowed() takes both to mean that there is no allow list.
QStringList Global::getAllowExtensions() { return extensionList(QStringLiteral("Allow Extensions"), {}); }

QStringList Global::getIgnoreExtensions()
{
    return extensionList(QStringLiteral("Ignore Extensions"), kBuiltInIgnoreExtensions);
}

// An allow list, when there is one, decides alone. With "pdf" configured, "PDF" becomes ".PDF",
// matches ".pdf" regardless of case and is accepted, while "docx" is refused. The ignore list is
// not asked in that case, so an allow list naming "exe" lets it through. With a user file but no
// allow list, "exe" is refused by the built-in types.
bool Global::isExtensionAllowed(const QString& fileExtension)
{
    const QString extension = withLeadingDot(fileExtension);
    const QStringList allowed = getAllowExtensions();
    // An empty list means no restriction of this kind; it does not mean that nothing is allowed.
    if (!allowed.isEmpty())
        return allowed.contains(extension, Qt::CaseInsensitive);
    const QStringList ignored = getIgnoreExtensions();
    return !ignored.contains(extension, Qt::CaseInsensitive);
}

void Global::updateRunConfigurationMode(bool configuration)
{
    writeKeys([&](QVariantMap& values) { values.insert(QStringLiteral("Run-Configuration-Mode"), configuration); },
              QStringLiteral("Successfully updated the Run-Configuration-Mode key in the com.corvane.configuration.plist "
                             "file"),
              QStringLiteral("Unable to update the Run-Configuration-Mode key"));
}

void Global::updateDefaultAutoupdateUrl(const QString& url)
{
    writeKeys([&](QVariantMap& values) { values.insert(QStringLiteral("defaultFeedUrl"), url); },
              QStringLiteral("Successfully updated the default feed url in the com.corvane.configuration.plist file"),
              QStringLiteral("Unable to updated the default feed url into the com.corvane.configuration.plist file"));
}

void Global::updateConfigSettings(const QString& url, long long checkinDefault, long long emailClientConfig,
                                  bool deleteOriginalMessage)
{
    // The four keys go into one change, so they are written together and a reader does not have to
    // deal with a new server beside the old options. CorvaneConfiguration::loadConfig() reads the
    // first three under these same names, so a renamed key has to change there too.
    writeKeys(
        [&](QVariantMap& values) {
            values.insert(QStringLiteral("ServerURL"), url);
            values.insert(QStringLiteral("CheckIn Default"), qint64(checkinDefault));
            values.insert(QStringLiteral("Email Client Configuration"), qint64(emailClientConfig));
            values.insert(QStringLiteral("Delete Original Message After Filing"), deleteOriginalMessage);
        },
        QStringLiteral("Updated configuration successfully into com.corvane.configuration.plist file"),
        QStringLiteral("Unable to update configuration into com.corvane.configuration.plist file"));
}

// Completes the user's file with filing settings it lacks. The arguments have no influence: the
// values come from getRootLevelConfigKeys(). Apart from "Filing Status", a key that already has a
// readable value is not touched.
void Global::syncConfigKeys(const QString& firmID, bool enableMarkFiling, const QString& filingStatusTag)
{
    Q_UNUSED(firmID);
    Q_UNUSED(enableMarkFiling);
    Q_UNUSED(filingStatusTag);
    // Fetched before writeKeys() starts, because this call provides the user file and reads
    // configuration on its own, which should not happen in the middle of a change.
    const RootLevelConfigKeys administrators = getRootLevelConfigKeys();
    writeKeys(
        [&](QVariantMap& values) {
            setUnlessTyped<QString>(values, QStringLiteral("Attachment Filename Format"), &PlistValue::stringValue,
                                    administrators.attachmentFilenameFormat);
            setUnlessTyped<bool>(values, QStringLiteral("File all emails in conversation"),
                                 &PlistValue::booleanValue, administrators.fileConversation);
            setUnlessTyped<QString>(values, QStringLiteral("Chrome Browser Authentication Callback"),
                                    &PlistValue::stringValue, administrators.chromeBrowserCallback);
            setUnlessTyped<bool>(values, QStringLiteral("Mark Emails as Filed"), &PlistValue::booleanValue,
                                 administrators.enableMarkFiling);
            setUnlessTyped<QString>(values, QStringLiteral("FirmID"), &PlistValue::stringValue,
                                    administrators.firmID);

            const QString filingStatusKey = QStringLiteral("Filing Status");
            const std::optional<QString> filingStatus = PlistValue::stringValue(values, filingStatusKey);
            // A missing tag is filled in without setting "Sync Once". The comparison below is thus
            // still to come at the next call, when the tag is there.
            if (!filingStatus) {
                values.insert(filingStatusKey, administrators.filingStatusTag);
                return;
            }
            // Read from the same dictionary the lock protects, not from the file again.
            if (PlistValue::booleanValue(values, QStringLiteral("Sync Once")).value_or(false))
                return;
            // Replaces the tag once, and only if it is still the stock text. With "filed to
            // corvane vell" in the file and "Filed" from the administrators, the first call writes
            // "Filed". A tag of the user's own, such as "Done", stays.
            if (filingStatus->compare(QStringLiteral("Filed to Corvane Vell"), Qt::CaseInsensitive) == 0)
                values.insert(filingStatusKey, administrators.filingStatusTag);
            // Set even when the tag was left alone. From then on the check above ends the function
            // early, so a user who later picks the stock text again keeps it.
            values.insert(QStringLiteral("Sync Once"), true);
        },
        QStringLiteral("Successfully updated Email Filing keys in the com.corvane.configuration.plist file"),
        QStringLiteral("Unable to update Email Filing keys"));
}

// One fallback serves both cases, no file and no key. It is the same text that
// CorvaneConfiguration uses for a missing "ClientID", and the two should be changed together.
QString Global::getClientID()
{
    const QString fallback = QStringLiteral("VellforMac");
    return readFlag<QString>(&PlistValue::stringValue, QStringLiteral("ClientID"), fallback, fallback);
}

QString Global::getApiVersion()
{
    return readFlag<QString>(&PlistValue::stringValue, QStringLiteral("Api Version"), QString(), QString());
}

bool Global::isChromeBrowserAuthenticationEnabled()
{
    return booleanFlag(QStringLiteral("Enable Chrome Browser Authentication"), false, false);
}

// syncConfigKeys() writes a value under this same key when there is none. The fallback here serves
// until that has happened, and it is separate from the default in getRootLevelConfigKeys().
QString Global::getChromeBrowserAuthenticationCallbackURL()
{
    const QString fallback = QStringLiteral("vfmApp://oauth2-callback");
    return readFlag<QString>(&PlistValue::stringValue, QStringLiteral("Chrome Browser Authentication Callback"),
                             fallback, fallback);
}
