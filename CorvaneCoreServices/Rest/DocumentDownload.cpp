#include "Rest/DocumentDownload.h"

#include "Platform/ResponseBodyFile.h"
#include "Foundation/Constants.h"
#include "Session/SourceLog.h"
#include "Session/Global.h"

std::shared_ptr<ResponseBodyFile> DocumentDownload::destinationIn(const QString& folder, mode_t finalMode)
{
    // The prefix of the suite's temporary copies, which the folder's watchers pass over.
    return std::make_shared<ResponseBodyFile>(folder, Global::FILENAME_PREFIX, finalMode);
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
