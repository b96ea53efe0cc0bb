/*
 * Answers what an automated run should do, from two sources: the input plist and the launch
 * arguments. Each plist question goes through readInputPlist, which opens the file again and gives
 * no value for anything unusable, so the callers fall back to false or empty text. Nothing is
 * cached between calls, and two questions in a row may see different files. The argument helpers
 * check the list's length before they index it, and the last method turns JSON text into a
 * dictionary of dictionaries.
 */
#include "AutomationSwitches/Automation.h"

#include "Foundation/StandardOutput.h"
#include "Platform/Folders.h"
#include "Platform/PlistValue.h"
#include "Platform/PropertyList.h"
#include "Session/Global.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString kTag = QStringLiteral("AT");
const QString kYes = QStringLiteral("YES");

}  // namespace

QString Automation::automationDataFolder()
{
    // The closing slash is part of the result, because the plist names are appended to it
    // directly.
    return Folders::userApplicationSupport() + QStringLiteral("/Corvane/Data/");
}

QString Automation::inputPlistPath()
{
    return automationDataFolder() + InputPlistName;
}

QString Automation::getisAutomationPlistPath()
{
    return inputPlistPath();
}

QString Automation::getAutomationPlistPath()
{
    return automationDataFolder() + ResultPlistName;
}

// The root dictionary of the input plist, or no value when the file is missing,
// cannot be read or parsed, or holds anything but a dictionary with entries.
std::optional<QVariantMap> Automation::readInputPlist(const QString& path)
{
    // A missing file gives no value without a log line, while a file that exists but cannot be
    // read is logged.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const PropertyList::ReadResult parsed = PropertyList::readFile(path);
    if (!parsed.value) {
        CORVANE_LOG(QStringLiteral("Cannot read the automation input plist: ") + parsed.error, LogLevel::Warning,
                    kTag);
        return std::nullopt;
    }
    // A root of another type, such as an array, and an empty dictionary both count as no input, so
    // callers that get a value can rely on at least one entry.
    std::optional<QVariantMap> root = PlistValue::asDictionary(*parsed.value);
    if (!root || root->isEmpty())
        return std::nullopt;
    return root;
}

std::optional<QVariantMap> Automation::inputValues()
{
    return readInputPlist(getisAutomationPlistPath());
}

QString Automation::inputText(const QVariantMap& input, const QString& key)
{
    // A missing key and an empty text look the same to the caller. Use PlistValue::stringValue
    // directly where the difference matters.
    return PlistValue::stringValue(input, key).value_or(QString());
}

bool Automation::switchIsOn(const QString& path, const QString& key)
{
    const std::optional<QVariantMap> input = readInputPlist(path);
    if (!input)
        return false;
    // An optional without a value never equals the text, so a missing key means off. The match is
    // exact: "yes" or "Yes" leaves the switch off as well.
    const bool on = PlistValue::stringValue(*input, key) == kYes;
    if (on)
        CORVANE_LOG(key + QStringLiteral(" - ") + kYes, LogLevel::Info, kTag);
    return on;
}

bool Automation::CheckIfAutomationServiceMenuAction()
{
    CORVANE_LOG(QStringLiteral("Begin CheckIfAutomationServiceMenuAction"), LogLevel::Info, kTag);
    const bool on = switchIsOn(getisAutomationPlistPath(), QStringLiteral("isAutomation"));
    CORVANE_LOG(QStringLiteral("End CheckIfAutomationServiceMenuAction"), LogLevel::Info, kTag);
    return on;
}

bool Automation::CheckIfComponentTesting()
{
    CORVANE_LOG(QStringLiteral("Begin CheckIfComponentTesting"), LogLevel::Info, kTag);
    // A static method has no instance whose override could be asked, so this takes the fixed path
    // instead of getisAutomationPlistPath().
    const bool on = switchIsOn(inputPlistPath(), QStringLiteral("isComponentTesting"));
    CORVANE_LOG(QStringLiteral("End CheckIfComponentTesting"), LogLevel::Info, kTag);
    return on;
}

bool Automation::CheckIfLoadCacheEnabled()
{
    CORVANE_LOG(QStringLiteral("Begin CheckIfLoadCacheEnabled"), LogLevel::Info, kTag);
    const std::optional<QVariantMap> input = readInputPlist(getisAutomationPlistPath());
    // The test of input must come first, as it guards the dereference. No file, no key and no
    // Boolean under the key all end as false.
    const bool enabled = input && PlistValue::booleanValue(*input, QStringLiteral("EnableLoadCache")).value_or(false);
    CORVANE_LOG(QStringLiteral("End CheckIfLoadCacheEnabled"), LogLevel::Info, kTag);
    return enabled;
}

QString Automation::getToken()
{
    CORVANE_LOG(QStringLiteral("Begin getToken"), LogLevel::Info, kTag);
    const std::optional<QVariantMap> input = readInputPlist(getisAutomationPlistPath());
    // The token is a credential, so the log lines around this mark only the start and the end and
    // must not carry its value.
    QString token = input ? PlistValue::stringValue(*input, QStringLiteral("token")).value_or(QString()) : QString();
    CORVANE_LOG(QStringLiteral("End getToken"), LogLevel::Info, kTag);
    return token;
}

DocProfileAndFolderID Automation::CheckIfDocProfileAndFolderID()
{
    CORVANE_LOG(QStringLiteral("Begin CheckIfDocProfileAndFolderID"), LogLevel::Info, kTag);
    DocProfileAndFolderID answer;
    // Without a usable plist both fields keep their empty defaults, so the caller cannot tell a
    // missing file from missing keys.
    if (const std::optional<QVariantMap> input = readInputPlist(inputPlistPath())) {
        answer.docprofile = PlistValue::dictionaryValue(*input, QStringLiteral("doc_profile")).value_or(QVariantMap());
        answer.folderID = PlistValue::stringValue(*input, QStringLiteral("FolderID")).value_or(QString());
    }
    CORVANE_LOG(QStringLiteral("End CheckIfDocProfileAndFolderID"), LogLevel::Info, kTag);
    return answer;
}

DocProfileAndDocumentID Automation::CheckIfDocProfileAndDocumentID()
{
    CORVANE_LOG(QStringLiteral("Begin CheckIfDocProfileAndDocumentID"), LogLevel::Info, kTag);
    DocProfileAndDocumentID answer;
    // Each key falls back on its own: a plist with only "DocumentID" gives that id together with
    // an empty action and profile.
    if (const std::optional<QVariantMap> input = readInputPlist(inputPlistPath())) {
        answer.docprofile = PlistValue::dictionaryValue(*input, QStringLiteral("doc_profile")).value_or(QVariantMap());
        answer.documentID = PlistValue::stringValue(*input, QStringLiteral("DocumentID")).value_or(QString());
        answer.action = PlistValue::stringValue(*input, QStringLiteral("InsertLinkAction")).value_or(QString());
    }
    CORVANE_LOG(QStringLiteral("End CheckIfDocProfileAndDocumentID"), LogLevel::Info, kTag);
    return answer;
}

bool Automation::isPDFAction(const QStringList& arguments)
{
    // The length is checked first because at() must not be given an index past the end. The match
    // is case-sensitive, so "PDF" would be taken for a process name.
    return arguments.size() >= 4 && arguments.at(3) == QStringLiteral("pdf");
}

QString Automation::getProcessName(const QStringList& arguments)
{
    // For a PDF action this returns "pdf", which is no process, so callers ask isPDFAction first.
    return arguments.size() >= 4 ? arguments.at(3) : QString();
}

QString Automation::getActionName(const QStringList& arguments)
{
    // Entry 1 counts as an action only on a full command line. Four entries with "Save" at entry 1
    // give "Save", while the same word in a list of two gives "activate".
    if (arguments.size() >= 4)
        return arguments.at(1);
    // The integration application brings up the insert-attachment action with
    // its name alone; every other short command line only activates it.
    if (arguments.size() >= 2 && arguments.at(1) == QStringLiteral("InsertAttachment"))
        return arguments.at(1);
    return QStringLiteral("activate");
}

std::optional<QMap<QString, QVariantMap>> Automation::convertToDictionary(const QString& text)
{
    CORVANE_LOG(QStringLiteral("##AT: convertToDictionary Docprofile string:") + text, LogLevel::Info, "");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        printLine(error.errorString());
        return std::nullopt;
    }
    // Valid JSON can still be an array, which has no keys to carry over, so it is refused like a
    // parse error.
    if (!document.isObject())
        return std::nullopt;
    QMap<QString, QVariantMap> dictionary;
    const QJsonObject top = document.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        // One value that is no object rejects the whole text, so no partial dictionary gets out:
        // {"a":{"x":1},"b":2} gives no value. An empty object passes and gives an empty
        // dictionary.
        if (!it.value().isObject())
            return std::nullopt;
        dictionary.insert(it.key(), it.value().toObject().toVariantMap());
    }
    return dictionary;
}
