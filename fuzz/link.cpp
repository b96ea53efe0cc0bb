// The road of a "cvl:" link from the desktop up to what it does: the open-URL
// event's percent-decoding and what the event takes the text for, the parse,
// the verb, the ids and their checks, the refusals and the question asked
// before acting, and the parser's own checks of the fields. Every log line the
// road writes is looked at and counted.
#include "Delegate/LaunchUrls.h"
#include "Links/CVLHandler.h"
#include "Links/LinkRequest.h"
#include "Links/LinkServerName.h"
#include "SafeDocumentId.h"
#include "Session/Global.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace {

// One parse logs a handful of lines, at most two for each of the first
// MaximumLoggedTokens tokens and one line for the rest; each line shows at most
// a kibibyte of the link, whose characters escape to six at the most.
constexpr qsizetype kMostLinesPerParse = 2 * CVLHandler::MaximumLoggedTokens + 16;
constexpr qsizetype kMostCharactersPerLine = 7 * CVLHandler::MaximumLoggedLength;
// Three ids by name, each at most 102 characters, a server name cut to 253.
constexpr qsizetype kMostQuestionCharacters = 1024;

qsizetype g_lines = 0;

// A finding names the rule it broke.
#define require(holds)                                                          \
    do {                                                                        \
        if (!(holds)) {                                                         \
            std::fprintf(stderr, "link road: %s does not hold\n", #holds);      \
            std::abort();                                                       \
        }                                                                       \
    } while (false)

void checkRequest(const LinkRequest& request)
{
    const bool refused =
        request.decision == LinkRequest::Decision::NotALink || request.decision == LinkRequest::Decision::TooManyDocuments;
    require(request.refusal().has_value() == refused);
    if (request.decision != LinkRequest::Decision::Act) {
        require(request.documentIDs.isEmpty() && !request.asksFirst());
        return;
    }
    require(request.row != nullptr);
    require(request.documentIDs.size() <= LinkRequest::MaximumDocuments);
    require(!request.row->firstOnly || request.documentIDs.size() <= 1);
    for (const QString& id : request.documentIDs) {
        require(DocumentIdCheck::isValid(id));
        requireHarmlessWhenValid(id);
    }
    const bool foreign = !LinkServerName::namesConfiguredServer(request.server, {QStringLiteral("127.0.0.1:8443")});
    if (foreign || request.asksFirst()) {
        const QString question = request.question(QStringLiteral("127.0.0.1:8443"), foreign, request.asksFirst());
        require(!question.isEmpty() && question.size() <= kMostQuestionCharacters);
    }
}

void checkParserChecks(const QString& link)
{
    CVLHandler handler;
    if (!handler.Parse(link))
        return;
    handler.SendDocument(link);
    handler.OpenDocument(link);
    for (const QString& id : handler.GetDocumentObjectID())
        requireHarmlessWhenValid(id);
    for (const QString& id : handler.DocID())
        requireHarmlessWhenValid(id);
}

}  // namespace

// The target logs everything and looks at every message it would write.
bool Global::passesFilter(LogLevel, bool)
{
    return true;
}

void Global::writeLogText(LogLevel, QAnyStringView, const char*, const char*, std::int64_t, const QString& message)
{
    // A message keeps to its line, and shows a long link cut short.
    require(!message.contains(u'\n') && !message.contains(u'\r'));
    require(message.size() <= kMostCharactersPerLine);
    ++g_lines;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> decoded = LaunchUrls::removingPercentEncoding(url);
    if (!decoded)
        return 0;
    LaunchUrls::kindOf(*decoded);
    require(CVLHandler::logged(*decoded).size() <= CVLHandler::MaximumLoggedLength + 32);

    g_lines = 0;
    checkRequest(LinkRequest::of(*decoded));
    require(g_lines <= kMostLinesPerParse);
    checkParserChecks(*decoded);
    require(g_lines <= 2 * kMostLinesPerParse);
    return 0;
}
