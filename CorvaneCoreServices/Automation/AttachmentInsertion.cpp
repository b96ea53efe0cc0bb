/*
 * Mails server documents in the way an action code asks for. A constant table ties each code to
 * its two log lines and to the engine call that does the sending. The function walks the table,
 * runs the matching entry between its log lines and passes the result to the caller's callback.
 */
#include "Automation/AttachmentInsertion.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Session/Global.h"

#include <array>

namespace {

const char* const kTag = "cvAI:VIEW";

struct Sending {
    const char* action;
    const char* begin;
    const char* end;
    // A plain function pointer, so the lambdas in the table must not capture anything; what they
    // need arrives as arguments.
    MailSendResult (*send)(CheckInAndCheckOutManager&, const AttachmentInsertion::Request&);
};

// The closing line of "3" has always had two blanks; log readers match it so.
constexpr std::array kSendings{
    Sending{"1", "Begin _common.SendDocument", "End _common.SendDocument",
            [](CheckInAndCheckOutManager& engine, const AttachmentInsertion::Request& r) {
                return engine.SendDocument(r.documentIDs, true, r.mailClient, r.draftWindow);
            }},
    Sending{"2", "Begin _common.SendLink", "End _common.SendLink",
            [](CheckInAndCheckOutManager& engine, const AttachmentInsertion::Request& r) {
                return engine.SendLink(r.documentIDs, r.serverName, true, r.mailClient, r.draftWindow);
            }},
    Sending{"3", "Begin _common.SendBoth", "End  _common.SendBoth",
            [](CheckInAndCheckOutManager& engine, const AttachmentInsertion::Request& r) {
                return engine.SendBoth(r.documentIDs, r.serverName, true, r.mailClient, r.draftWindow);
            }},
};

}  // namespace

bool AttachmentInsertion::send(CheckInAndCheckOutManager& engine, const QString& action, const Request& request,
                               const std::function<void(const MailSendResult&)>& record)
{
    for (const Sending& sending : kSendings) {
        // The match is exact: "01" finds no entry and ends in the false below, without a log line.
        if (action != QLatin1String(sending.action))
            continue;
        CORVANE_LOG(QString::fromLatin1(sending.begin), LogLevel::Info, kTag);
        const MailSendResult sent = sending.send(engine, request);
        // The default is an empty std::function, and calling that would throw.
        if (record)
            record(sent);
        CORVANE_LOG(QString::fromLatin1(sending.end), LogLevel::Info, kTag);
        // Says that the code was known, not that the mail went out; the outcome reaches the caller
        // only through `record`.
        return true;
    }
    return false;
}
