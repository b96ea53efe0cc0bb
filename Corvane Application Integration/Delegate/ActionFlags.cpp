/*
 * Publishes the action under way to the watcher through NotificationController and withdraws it
 * afterwards. Setting and resetting both start from the same table look-up by application, so a
 * reset undoes a set only when it gets the same mode and application. Save-and-sync has a path of
 * its own, with one explicit marker in place of the two named flags. Nothing here remembers what
 * was set; pairing the calls is up to the caller.
 */
#include "Delegate/ActionFlags.h"

#include "Common/Common.h"
#include "Session/Global.h"
#include "Messaging/NotificationController.h"
#include "Session/SourceLog.h"

#include <QFileInfo>

#include <unistd.h>

#include <array>
#include <utility>

namespace {

const QString kTag = QStringLiteral("cvAI");

// Ties one application to its two flag names. The names are plain Latin-1 literals, which lets the
// table be constexpr; they become QStrings only when a row matches.
struct FlagRow {
    ApplicationType application;
    const char* executionFlag;
    const char* currentFlag;
};

// In the order the names are tried.
constexpr std::array kFlagRows{
    FlagRow{ApplicationType::Word, "WordAction", "currentWordAction"},
    FlagRow{ApplicationType::Excel, "ExcelAction", "currentExcelAction"},
    FlagRow{ApplicationType::Powerpoint, "PowerPointAction", "currentPowerPointAction"},
    FlagRow{ApplicationType::Keynote, "KeynoteAction", "currentKeynoteAction"},
    FlagRow{ApplicationType::Pages, "PagesAction", "currentPagesAction"},
    FlagRow{ApplicationType::Numbers, "NumbersAction", "currentNumbersAction"},
    FlagRow{ApplicationType::Preview, "PreviewAction", "currentPreviewAction"},
    FlagRow{ApplicationType::AdobeAcrobat, "AdobeAcrobatAction", "currentAdobeAcrobatAction"},
    FlagRow{ApplicationType::AdobeReader, "AdobeReaderAction", "currentAdobeReaderAction"},
};

// Letter case is ignored, so the caller's spelling of an application need not match the raw value
// exactly. A null string equals an empty one here.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The title stored under the current flag; absent for modes that store none.
std::optional<QString> currentActionTitle(Mode mode, bool pdfAction)
{
    switch (mode) {
    case Mode::SaveNewVersion:
        return QStringLiteral("Save As New Version Document");
    case Mode::SaveNewDocument:
        return pdfAction ? QStringLiteral("Save Document As New Version PDF")
                         : QStringLiteral("Save As New Version Document");
    case Mode::Save:
        return pdfAction ? QStringLiteral("Save Document As New PDF") : QStringLiteral("Save As New Document");
    case Mode::Open:
        return QStringLiteral("Open Document");
    case Mode::InsertLink:
        return QStringLiteral("Insert Link");
    default:
        return std::nullopt;
    }
}

// The modes whose current flag is cleared at the end; "Insert Link" stays behind.
bool clearsCurrentFlag(Mode mode)
{
    return mode == Mode::SaveNewVersion || mode == Mode::SaveNewDocument || mode == Mode::Save || mode == Mode::Open;
}

// The default argument is evaluated where log is called, so a line carries the caller's position
// and not that of this helper.
void log(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, kTag, where);
}

}  // namespace

ActionFlags::ActionFlags(const Common& common, QStringList launchArguments)
    : m_common(common), m_launchArguments(std::move(launchArguments))
{
}

ActionFlagNames ActionFlags::getActionFlags(Mode /*mode*/, const QString& applicationType) const
{
    // "pdf" is not looked up as such but stands for the viewer that Common reports. With Preview
    // as that viewer, "PDF" yields "PreviewAction" and "currentPreviewAction". For other types the
    // viewer stays null and cannot match a row with a non-empty name.
    const QString viewer = sameName(applicationType, QStringLiteral("pdf")) ? rawValue(m_common.getApptypePDF())
                                                                           : QString();
    for (const FlagRow& row : kFlagRows) {
        const QString name = rawValue(row.application);
        if (sameName(name, applicationType) || sameName(name, viewer))
            return {QString::fromLatin1(row.executionFlag), QString::fromLatin1(row.currentFlag)};
    }
    return {};
}

// Writes the flags first and sends the notice last, so a watcher that reads the flags on receiving
// the notice finds them in place.
void ActionFlags::setAppleScriptFlag(Mode mode, const QString& applicationType) const
{
    const ActionFlagNames flags = getActionFlags(mode, applicationType);
    if (mode != Mode::SaveAndSync) {
        log(QStringLiteral("**Setting execution action flag"));
        NotificationController::setExecutionActionFlag(flags.executionActionFlag, true);
    }
    // Save-and-sync never reaches the title look-up. Of the remaining modes, those without a title
    // raise the execution flag only and leave the current flag as it was.
    if (mode == Mode::SaveAndSync) {
        log(QStringLiteral("**Setting current action flag"));
        NotificationController::setExplicitSaveSync(QStringLiteral("1"));
    } else if (const auto title = currentActionTitle(mode, m_common.isPDFAction())) {
        log(QStringLiteral("**Setting current action flag"));
        NotificationController::setCurrentActionFlag(flags.currentActionFlag, *title);
    }
    notifyWatcher(mode, flags);
}

void ActionFlags::notifyWatcher(Mode mode, const ActionFlagNames& flags) const
{
    const qint32 pid = ::getpid();
    if (pid < 1)
        return;
    // A mode without a document name, such as Open, still sends the notice, with an empty string
    // for the name.
    NotificationController::notifyWatcherforTrackingcvAI(pid, flags.executionActionFlag, flags.currentActionFlag,
                                                         documentName(mode, m_launchArguments).value_or(QString()));
}

// Each value is neutralised before its entry is removed, so a reader that comes between the two
// calls finds false, an empty title or "0" and not the old value.
void ActionFlags::resetAppleScriptFlag(Mode mode, const QString& applicationType) const
{
    const ActionFlagNames flags = getActionFlags(mode, applicationType);
    if (mode != Mode::SaveAndSync) {
        log(QStringLiteral("**Setting execution action flag"));
        NotificationController::setExecutionActionFlag(flags.executionActionFlag, false);
        NotificationController::removeExecutionActionFlag(flags.executionActionFlag);
    }
    // InsertLink fails both tests: its execution flag is gone by now, while the title under the
    // current flag remains.
    if (clearsCurrentFlag(mode)) {
        log(QStringLiteral("**Setting current action flag"));
        NotificationController::setCurrentActionFlag(flags.currentActionFlag, QString());
        NotificationController::removeCurrentActionFlag(flags.currentActionFlag);
    } else if (mode == Mode::SaveAndSync) {
        log(QStringLiteral("**Setting current action flag"));
        NotificationController::setExplicitSaveSync(QStringLiteral("0"));
        NotificationController::removeExplicitSaveSync();
    }
}

std::optional<QString> ActionFlags::documentName(Mode mode, const QStringList& launchArguments)
{
    qsizetype index = 0;
    if (mode == Mode::Save || mode == Mode::SaveNewVersion)
        index = 4;
    else if (mode == Mode::SaveAndSync)
        index = 3;
    else
        return std::nullopt;
    // Index 4 needs at least five launch entries, the program path included. The index comes from
    // the constants above and cannot be negative, so the upper bound is the only one to test.
    if (index >= launchArguments.size())
        return std::nullopt;
    // "/tmp/Report.docx" gives "Report.docx". A path that ends in a slash gives an empty name,
    // which is still a present value and not an absent one.
    return QFileInfo(launchArguments.at(index)).fileName();
}
