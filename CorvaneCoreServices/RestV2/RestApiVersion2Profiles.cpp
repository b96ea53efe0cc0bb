// A document's profile, a filed e-mail's attachment list, and a document's
// edit date and size: each read from the "data" object of one reply.
#include "RestV2/RestApiVersion2.h"

#include "Rest/RestReplyShape.h"
#include "Session/SourceLog.h"

namespace {

constexpr const char* kTag = "REST:V2";
// The edit-date query logs its beginning and its details under this tag but its end under kTag, so
// a search for one exact tag finds part of a call.
constexpr const char* kEditDateTag = "REST:V2:";
constexpr const char* kEditDateReplyTag = "Rest:V2:";

// Hands the "data" object over as it came, nested values included.
template <typename Result>
auto readDataObjectInto(QJsonObject Result::*member)
{
    // The returned reader holds its own copy of the member pointer, so it stays usable after this
    // function has returned. One reader thus serves each result type that keeps the "data" object
    // in a QJsonObject member.
    return [member](Result& result, const QJsonValue& json, const HTTPURLResponse&) {
        const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
        // Leaving here keeps the member and the state untouched, so a reply without "data" does
        // not become a Success with an empty profile.
        if (!data)
            return;
        result.*member = *data;
        result.state = ApiReturnState::Success;
    };
}

// The result as it stands before any answer: edit date the time of the call.
EditDateAndSizeResult atTimeOfCall(EditDateAndSizeResult result, const QDateTime& callTime)
{
    result.editDate = callTime;
    return result;
}

}  // namespace

// Frames the GET for one document but does not send it. The path ends in the resource and the id,
// so "documents" and "email" ask about the same document in two ways. An empty optional means no
// URL could be formed, and callers turn that into invalidUrl.
std::optional<URLRequest> RestApiVersion2::documentObjectRequest(const QString& documentID, const char* resource,
                                                                 const QString& subject, UrlLogging urlLogging,
                                                                 const char* subjectTag,
                                                                 std::source_location where) const
{
    const std::optional<QUrl> url =
        libraryScopedUrl(helper->getLibraryId(documentID), {QLatin1String(resource), documentID});
    if (!url)
        return std::nullopt;
    const URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie, urlLogging, where);
    SourceLog::write(subject + QStringLiteral(" from server - ") + SERVER_NAME + QStringLiteral("..."),
                         LogLevel::Debug, subjectTag, where);
    return request;
}

// Runs the steps common to the profile and the attachment list: check the parameters, frame the
// request, send it, and store "data" in the member the caller points to. Result is deduced from
// that member pointer.
template <typename Result>
Result RestApiVersion2::documentObject(const QString& documentID, const char* resource, const QString& subject,
                                       QJsonObject Result::*member, const char* endText,
                                       std::source_location where)
{
    if (!validateParams())
        return failedPrecondition<Result>();
    const std::optional<URLRequest> request = documentObjectRequest(documentID, resource, subject, {}, kTag, where);
    if (!request)
        return invalidUrl<Result>();
    const Result result = runFrame<Result>(*request, {}, readDataObjectInto(member), {200}, where);
    SourceLog::write(QString::fromLatin1(endText), LogLevel::Info, kTag, where);
    return result;
}

DocumentProfileResult RestApiVersion2::getDocumentProfile(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral(" Begin GetDocumentProfile"), LogLevel::Info, kTag);
    return documentObject(_documentID, "documents", QStringLiteral("Getting document profile"),
                          &DocumentProfileResult::docProfile, "End GetDocumentProfile");
}

AttachmentListResult RestApiVersion2::getEmailAttachments(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral(" Begin getEmailAttachments"), LogLevel::Info, kTag);
    return documentObject(_documentID, "email", QStringLiteral("Getting email profile"),
                          &AttachmentListResult::attachmentList, "End getEmailAttachments");
}

EditDateAndSizeResult RestApiVersion2::getDocumentEditDateAndSize(const QString& _documentID)
{
    CORVANE_LOG(QStringLiteral(" Begin GetDocumentEditDateAndSize"), LogLevel::Info, kEditDateTag);
    // Taken before the first check, so that each early return and the exchange start from the same
    // time, however long the call lasts.
    const QDateTime callTime = QDateTime::currentDateTime();
    if (!validateParams())
        return atTimeOfCall(failedPrecondition<EditDateAndSizeResult>(), callTime);
    const std::optional<URLRequest> request = documentObjectRequest(
        _documentID, "documents", QStringLiteral("Getting document profile"), UrlLogging{" REST API URL - ", kEditDateTag},
        kEditDateTag);
    if (!request)
        return atTimeOfCall(invalidUrl<EditDateAndSizeResult>(), callTime);

    // Calls exchange where documentObject calls runFrame, because the reply's JSON is needed again
    // below to describe a refusal. The starting result already carries the time of the call, so a
    // reply that cannot be read leaves that date in place.
    FrameOutcome<EditDateAndSizeResult> outcome = exchange<EditDateAndSizeResult>(
        *request, atTimeOfCall({}, callTime),
        [this](EditDateAndSizeResult& result, const QJsonValue& json, const HTTPURLResponse&) {
            const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
            const std::optional<std::uint64_t> size = data ? RestReplyShape::count(*data, "size") : std::nullopt;
            // Without a readable size the date is not looked at either, and the result keeps the
            // time of the call without becoming a Success.
            if (!size)
                return;
            // Stored before the date is tried. If the date then turns out unreadable, the result
            // holds the real size beside the time of the call, so a caller must check the state
            // before using either.
            result.originalDocSize = *size;
            const std::optional<QString> editText = RestReplyShape::text(*data, "edit_date");
            const std::optional<QDateTime> editDate = editText ? helper->convertDate(*editText) : std::nullopt;
            if (!editDate) {
                // Without a date that was read the call is no success: the caller would take the time of the call for it.
                CORVANE_LOG(QStringLiteral("Unreadable edit_date - ") + editText.value_or(QString()), LogLevel::Debug,
                            kEditDateTag);
                return;
            }
            result.editDate = *editDate;
            result.state = ApiReturnState::Success;
            // The conversion to UTC serves the log line alone; the result keeps the date as
            // convertDate gave it.
            CORVANE_LOG(QStringLiteral("Last modification date - ") + editDate->toUTC().toString(Qt::ISODate)
                            + QStringLiteral(" size - ") + QString::number(*size),
                        LogLevel::Debug, kEditDateTag);
        },
        {200}, ReplyLogging{kEditDateReplyTag, LogLevel::Debug, LogLevel::Error, kEditDateTag});
    // This test has to come first, since the reply's JSON is dereferenced on the next line without
    // a further check.
    if (refusedOtherwise(outcome))
        describeDocumentRefusal(_documentID, *outcome.json, outcome.result.message, stateOf(outcome.result));
    CORVANE_LOG(QStringLiteral("End GetDocumentEditDateAndSize"), LogLevel::Info, kTag);
    return outcome.result;
}
