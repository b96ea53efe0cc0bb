// The object and its reading of the launch context.
#include "Common/Common.h"

#include "Foundation/DebugDescription.h"
#include "Launch/LaunchContext.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"

#include <QRandomGenerator>

namespace {

const QString kTag = QStringLiteral("cvAI:CMMN");
const QString kActivate = QStringLiteral("activate");
const QString kInsertAttachment = QStringLiteral("InsertAttachment");

}  // namespace

Common::Common(std::int32_t argc, std::optional<QStringList> args)
    : Common(argc, std::move(args), URLSession::shared())
{
}

// Only the session's address is kept, so the session must outlive this object or be replaced
// through initialize().
Common::Common(std::int32_t argc, std::optional<QStringList> args, SessionProtocol& session)
    : arguments(std::move(args))
    , argc(argc)
    , session(&session)
{
}

// Any 32-bit number can come back, zero included, and nothing checks for one given before.
std::uint32_t Common::notificationIdentifers()
{
    return QRandomGenerator::system()->generate();
}

void Common::initialize(std::int32_t argc, std::optional<QStringList> args, SessionProtocol& session)
{
    arguments = std::move(args);
    this->argc = argc;
    this->session = &session;
}

void Common::clear()
{
    // Leaves an empty list rather than none; count() is 0 for both. The session stays in place.
    arguments = QStringList();
    argc = 0;
}

qsizetype Common::count() const
{
    return arguments ? arguments->size() : 0;
}

std::optional<QString> Common::argument(qsizetype index) const
{
    // Only the upper end is checked, so callers must pass an index of zero or more.
    if (!arguments || index >= arguments->size())
        return std::nullopt;
    return arguments->at(index);
}

bool Common::isDraftWindow() const
{
    return count() >= 4 && argument(3) == QStringLiteral("Draft");
}

bool Common::isPDFAction() const
{
    return count() >= 4 && argument(3) == QStringLiteral("pdf");
}

ApplicationType Common::getApptypePDF() const
{
    ApplicationType type = ApplicationType::None;
    // The application is the fifth argument here. With fewer arguments, or a name that matches no
    // candidate, the answer stays None.
    if (count() >= 5)
        setActiveApplication(*argument(4), type);
    return type;
}

QString Common::getProcessName() const
{
    // With four or more arguments the fourth is the answer, whatever the action. With three,
    // "InsertAttachment" followed by "AppleMail" gives "AppleMail"; other actions give "activate".
    if (count() >= 4)
        return *argument(3);
    if (argument(1) == kInsertAttachment)
        return argument(2).value_or(kActivate);
    return kActivate;
}

QString Common::getActionName() const
{
    // Either condition proves that argument 1 exists, so the dereference holds.
    if (count() >= 4 || argument(1) == kInsertAttachment)
        return *argument(1);
    return kActivate;
}

QString Common::getCheckOutDocumentPath() const
{
    return count() >= 5 ? *argument(2) : QString();
}

Mode Common::getMode() const
{
    Mode mode = Mode::CVLDLK;
    // Two or more arguments decide the mode themselves; the output parameters count only when
    // there is exactly one. With no arguments at all the mode stays CVLDLK.
    if (count() >= 2) {
        setOperationMode(*argument(1), mode);
    } else if (count() == 1) {
        const QMap<QString, QString> parameters = getOutputParameters();
        if (!parameters.isEmpty())
            setOperationMode(parameters.value(QStringLiteral("param1")), mode);
    }
    return mode;
}

QMap<QString, QString> Common::getOutputParameters() const
{
    return LaunchContext::getOutputParameters();
}

void Common::setOperationMode(const QString& text, Mode& mode)
{
    // An unknown text overwrites the mode with CVLDLK, whatever it held before.
    mode = fromRawValue<Mode>(text).value_or(Mode::CVLDLK);
}

ApplicationType Common::getActiveApplication() const
{
    ApplicationType type = ApplicationType::None;
    // The place of the application's name depends on the mode: argument 2 for "Open" and
    // "InsertLink", argument 3 for the saving modes. Exactly two arguments match neither branch
    // and give None.
    if (count() >= 3) {
        const QString mode = *argument(1);
        if (mode == QStringLiteral("Open") || mode == QStringLiteral("InsertLink"))
            setActiveApplication(*argument(2), type);
        else if (mode == kInsertAttachment)
            setActiveApplicationForMail(type);
        else if (mode == QStringLiteral("Save") || mode == QStringLiteral("SaveNewDocument") ||
                 mode == QStringLiteral("SaveNewVersion"))
            setActiveApplication(argument(3).value_or(QString()), type);
    } else if (count() == 1) {
        const QMap<QString, QString> parameters = getOutputParameters();
        // From the output parameters only "Open" yields an application; other modes leave None.
        if (parameters.value(QStringLiteral("param1")) == QStringLiteral("Open"))
            setActiveApplication(parameters.value(QStringLiteral("param2")), type);
    }
    return type;
}

void Common::setActiveApplication(const QString& text, ApplicationType& type)
{
    using enum ApplicationType;
    for (const ApplicationType candidate : {Keynote, Numbers, Pages, Word, Excel, Powerpoint, TextEdit,
                                            PDFReaderProFree, pdf, Preview, AdobeAcrobat, AdobeReader}) {
        // Case does not matter, so "word" and "WORD" give the same result. Without a match `type`
        // keeps its value, so callers set None first.
        if (text.compare(rawValue(candidate), Qt::CaseInsensitive) == 0) {
            type = candidate;
            return;
        }
    }
}

void Common::setActiveApplicationForMail(ApplicationType& type) const
{
    const std::optional<QString> client = argument(2);
    // Unlike the other application names, these must match in case too.
    if (client == QStringLiteral("AppleMail"))
        type = ApplicationType::AppleMail;
    else if (client == QStringLiteral("OutlookMail"))
        type = ApplicationType::OutlookMail;
}

Common::CVLInputParameters Common::getCVLInputParameters() const
{
    CORVANE_LOG(QStringLiteral("Begin getCVLInputParameters"), LogLevel::Info, kTag);
    CVLInputParameters parameters;
    if (count() >= 3) {
        // Argument 0 is passed over: the command type is argument 1 and the query argument 2. With
        // fewer than three arguments the log is the only sign, and the parameters go back as they
        // were made.
        parameters = {*argument(1), *argument(2)};
    } else {
        CORVANE_LOG(QStringLiteral("CVL - Number of arguments are less then 2 ") + debugDescription(arguments) +
                        QStringLiteral(" Terminating"),
                    LogLevel::Debug, kTag);
    }
    CORVANE_LOG(QStringLiteral("CVL - ") + parameters.commandType + QStringLiteral("  ") + parameters.inputQuery,
                LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End getCVLInputParameters"), LogLevel::Info, kTag);
    return parameters;
}
