// Printing through the print system: lp sends a file to the default printer,
// and LibreOffice renders what the printer cannot take as it is.
#include "Session/Global.h"

#include "Platform/PrivateFolder.h"
#include "Platform/ProcessRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const QString kTag = QStringLiteral("cvAI:CMMN");
const QString kPrint = QStringLiteral("lp");
const QString kRenderer = QStringLiteral("soffice");
// The two limits apply one after the other: a file that has to be rendered first can hold the
// caller for about 180 + 60 = 240 seconds.
constexpr std::chrono::milliseconds kPrintDeadline = 60s;
constexpr std::chrono::milliseconds kRenderDeadline = 180s;

// The exact comparison with text/plain is deliberate in its effect: other text types, such as
// text/html, are not matched and go through the renderer, while any image type goes to lp
// directly.
bool printsAsIs(const QString& filePath)
{
    const QString type = Global::mimeTypeForPath(filePath);
    return type == QLatin1String("application/pdf") || type == QLatin1String("application/x-pdf") ||
           type == QLatin1String("application/postscript") || type == QLatin1String("text/plain") ||
           type.startsWith(QLatin1String("image/"));
}

// The order of the checks matters: a program that never started, or was stopped at the deadline,
// has no exit status worth showing. After that the program's own error text wins, and the status
// is the last resort: lp ending with 1 and a silent standard error gives "lp ended with status 1".
QString failureOf(const QString& program, const ProcessResult& result)
{
    if (!result.started)
        return program + QStringLiteral(" could not be started");
    if (result.timedOut)
        return program + QStringLiteral(" did not end in time");
    const QString error = QString::fromUtf8(result.standardError).trimmed();
    if (!error.isEmpty())
        return error;
    return program + QStringLiteral(" ended with status ") + QString::number(result.exitCode);
}

// The program's outcome; `failure` holds why it did not succeed.
bool runProgram(const QString& program, const QStringList& arguments, std::chrono::milliseconds deadline,
                QString& failure)
{
    // The lookup comes first so that a program that is not installed gets its own message and
    // nothing is started.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        failure = program + QStringLiteral(" is not installed");
        return false;
    }
    const ProcessResult result = ProcessRunner::run(path, arguments, deadline);
    if (result.succeeded())
        return true;
    failure = failureOf(program, result);
    return false;
}

// The PDF that the renderer made of the file in `folder`; none when it made none.
std::optional<QString> renderedPDF(const QString& filePath, const QString& folder, QString& failure)
{
    // The source path is made absolute, so it does not depend on the renderer's working directory,
    // and it starts with a slash, so it cannot be read as an option.
    if (!runProgram(kRenderer,
                    {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                     QStringLiteral("--outdir"), folder, QFileInfo(filePath).absoluteFilePath()},
                    kRenderDeadline, failure))
        return std::nullopt;
    // A successful exit is not taken as proof of a PDF; the folder is searched for one. Taking the
    // first match is right only because the caller passes a fresh folder that holds nothing else.
    const QStringList made = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (made.isEmpty()) {
        failure = kRenderer + QStringLiteral(" made no PDF of ") + QFileInfo(filePath).fileName();
        return std::nullopt;
    }
    return folder + QLatin1Char('/') + made.first();
}

// Success means that lp accepted the job, not that the paper has come out.
bool send(const QString& title, const QString& path, QString& failure)
{
    // "--" ends the options: no file name is read as one.
    return runProgram(kPrint, {QStringLiteral("-t"), title, QStringLiteral("--"), path}, kPrintDeadline, failure);
}

bool print(const QString& filePath, QString& failure)
{
    // Taken from the original path, so the job for a rendered Plan.docx is still titled
    // "Plan.docx" and not after the temporary PDF.
    const QString title = QFileInfo(filePath).fileName();
    if (printsAsIs(filePath))
        return send(title, filePath, failure);
    const QString privateFolder = PrivateFolder::ensure();
    if (privateFolder.isEmpty()) {
        failure = QStringLiteral("The private folder ") + PrivateFolder::path() + QStringLiteral(" cannot be used");
        return false;
    }
    // A fresh folder for each rendering, removed with the PDF in it.
    const QTemporaryDir folder(privateFolder + QStringLiteral("/print-XXXXXX"));
    if (!folder.isValid()) {
        failure = folder.errorString();
        return false;
    }
    const std::optional<QString> pdf = renderedPDF(filePath, folder.path(), failure);
    // `folder` is removed when this function returns, so lp must have ended by then; send waits
    // for it. Without a PDF nothing is sent, and `failure` already holds the renderer's reason.
    return pdf && send(title, *pdf, failure);
}

}  // namespace

QStringList Global::missingPrintPrograms(const QString& filePath)
{
    QStringList missing;
    // A PDF needs lp alone; a word-processor file needs soffice and then lp, listed in the order
    // they run. An empty result means that each program needed was found.
    for (const QString& program : printsAsIs(filePath) ? QStringList{kPrint} : QStringList{kRenderer, kPrint}) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    }
    return missing;
}

bool Global::printFile(const QString& filePath, const QString& docType, QString* failure)
{
    QString problem;
    const bool printed = print(filePath, problem);
    if (!printed)
        CORVANE_LOG(QStringLiteral("Printing a ") + docType + QStringLiteral(" document failed: ") + problem,
                    LogLevel::Error, kTag);
    // Callers may pass null. After a success `problem` is empty, so an older text in the caller's
    // string is cleared.
    if (failure)
        *failure = problem;
    return printed;
}
