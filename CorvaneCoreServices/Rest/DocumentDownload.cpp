#include "Rest/DocumentDownload.h"

#include "Platform/ProcessProbe.h"
#include "Platform/ResponseBodyFile.h"
#include "Foundation/Constants.h"
#include "Session/SourceLog.h"
#include "Session/Global.h"

#include <QDir>

#include <unistd.h>

namespace {

// After the prefix of the suite's temporary copies, which the folder's watchers pass over:
// "part-<process id>-checkout=<document id>-" or "part-<process id>-download-", then the random part.
const QString kPartMark = QStringLiteral("part-");
const QString kCheckOutMark = QStringLiteral("checkout=");
const QString kDownloadMark = QStringLiteral("download");
// The random part that the temporary file's creation adds.
constexpr qsizetype kRandomLength = 6;

// A document id that a file name can carry whole.
bool nameable(const QString& documentID)
{
    return !documentID.isEmpty() && !documentID.contains(QLatin1Char('/')) && !documentID.contains(QChar());
}

}  // namespace

std::shared_ptr<ResponseBodyFile> DocumentDownload::destinationIn(const QString& folder, mode_t finalMode,
                                                                  const QString& checkedOut)
{
    // Who writes it, and which check-out it belongs to, so that a later start can tell a body whose program
    // ended from one still arriving and end a check-out that left no copy.
    const QString kind = nameable(checkedOut) ? kCheckOutMark + checkedOut : kDownloadMark;
    const QString prefix = Global::FILENAME_PREFIX + kPartMark + QString::number(::getpid()) + QLatin1Char('-') +
                           kind + QLatin1Char('-');
    auto body = std::make_shared<ResponseBodyFile>(folder, prefix, finalMode);
    // The server may check the document out and this program end before the answer's first byte: the
    // temporary is there from before the request, so the next start still finds the check-out to end.
    // Where it cannot be made, the transfer fails as it begins.
    if (kind != kDownloadMark)
        body->prepare();
    return body;
}

QList<DocumentDownload::Abandoned> DocumentDownload::abandonedIn(const QString& folder)
{
    QList<Abandoned> found;
    const QString lead = Global::FILENAME_PREFIX + kPartMark;
    const QDir directory(folder);
    for (const QString& name : directory.entryList({lead + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QStringView rest = QStringView(name).mid(lead.size());
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        bool number = false;
        const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&number) : 0;
        // The kind and the random part after it, each behind a dash.
        const qsizetype randomDash = rest.size() - kRandomLength - 1;
        if (!number || pid <= 0 || randomDash <= dash || rest.at(randomDash) != QLatin1Char('-'))
            continue;
        const QStringView kind = rest.mid(dash + 1, randomDash - dash - 1);
        if (kind != kDownloadMark && !kind.startsWith(kCheckOutMark))
            continue;
        const QString path = directory.filePath(name);
        if (!ProcessProbe::namerRuns(pid, path))
            found.append({path, kind.startsWith(kCheckOutMark) ? kind.mid(kCheckOutMark.size()).toString() : QString()});
    }
    return found;
}

QString DocumentDownload::failureText(const URLError& error, const ResponseBodyFile& body)
{
    if (error.code == URLError::Code::CannotWriteToFile)
        return error.description;
    return error.description + " (nothing was stored in " + body.folder() + ")";
}

std::optional<QString> DocumentDownload::dispositionOfSuccess(RestReply::StateView state, bool& status,
                                                              const HTTPURLResponse& response,
                                                              const ResponseBodyFile& body, const char* tag,
                                                              std::source_location where)
{
    state.state = ApiReturnState::Success;
    status = true;
    const std::optional<QString> disposition = response.value(QStringLiteral("Content-Disposition"));
    if (!disposition) {
        SourceLog::write(QStringLiteral("REST API failed - Content-Disposition header field missing"),
                             LogLevel::Warning, tag, where);
        state.state = ApiReturnState::Error;
        status = false;
        state.errorCode.clear();
        state.errorDescription = Constants::RESTAPIFAILURE();
        return std::nullopt;
    }
    if (!body.isComplete()) {
        state.state = ApiReturnState::Error;
        status = false;
        state.errorDescription =
            body.error().isEmpty() ? "The reply's body was not stored in " + body.folder() : body.error();
        return std::nullopt;
    }
    return disposition;
}
