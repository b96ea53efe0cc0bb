// The JSON records of the server's replies, as both REST clients read them:
// the body, a document's check-out state, the list of checked-out documents,
// and the error body of a refused request.
#include "Rest/RestCheckOutList.h"
#include "Rest/RestCheckOutState.h"
#include "Rest/RestErrorBody.h"
#include "Rest/RestReply.h"
#include "Rest/RestReplyShape.h"

#include <cstddef>
#include <cstdint>

namespace {

// The version-2 client's member name; the log lines stay empty, as logging is off.
const RestCheckOutState::Reading kReading{"FUZZ", "is_in_use", {}, {}, {}, {}, {}};

void readShapes(const QJsonValue& json)
{
    if (const std::optional<QJsonObject> object = RestReplyShape::dataObject(json)) {
        for (const char* name : {"id", "name", "is_checked_out", "size"}) {
            RestReplyShape::text(*object, name);
            RestReplyShape::boolean(*object, name);
            RestReplyShape::count(*object, name);
        }
    }
    RestReplyShape::dataArray(json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckedOutResult checkedOut;
    const std::optional<QJsonValue> json =
        RestReply::parseInto(RestReply::stateOf(checkedOut), body, std::nullopt, "FUZZ");
    if (!json)
        return 0;
    RestCheckOutState::read(checkedOut, *json, kReading);
    DocumentListResult list;
    RestCheckOutList::take(list, *json);
    const auto member = [](const char* name) {
        return [name](const QJsonObject& error) { return RestErrorBody::textMember(error, name); };
    };
    RestErrorBody::read(*json, "FUZZ", member("code"), member("message"));
    readShapes(*json);
    return 0;
}
