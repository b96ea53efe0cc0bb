/*
 * Holds the named settings that steer the server's replies, and a list of faults to be taken by
 * matching requests. The table in choices() joins each switch's JSON name, its field and its
 * allowed values; apply and toJson both work from it, so one new row makes a switch settable and
 * reported. Faults enter through addFault and leave through takeFault, which changes their
 * counters, so asking twice for one request uses them up too early.
 */
#include "Switches.h"

#include <QJsonArray>

#include <algorithm>

namespace TestServer {

namespace {

struct Choice {
    const char* name;
    // Names a field of the class, not of one object, so the single static table serves every
    // Switches instance.
    QString Switches::*member;
    QStringList allowed;  // empty: any text
};

const QList<Choice>& choices()
{
    static const QList<Choice> list = {
        {"discovery", &Switches::discovery, {"normal", "v1-only", "empty", "broken"}},
        {"discovery_v1_url", &Switches::discoveryV1Url, {}},
        {"discovery_v2_url", &Switches::discoveryV2Url, {}},
        {"authorize_mode", &Switches::authorizeMode, {"auto", "form", "deny"}},
        {"auto_approve_user", &Switches::autoApproveUser, {}},
        {"authorize_state", &Switches::authorizeState, {"echo", "wrong"}},
        {"token_alphabet", &Switches::tokenAlphabet, {"plain", "special"}},
        {"ntlm", &Switches::ntlm, {"off", "on"}},
        {"token_reply", &Switches::tokenReply,
         {"normal", "no-refresh-token", "400-description", "400-bare", "401", "500", "non-json"}},
        {"refresh_token", &Switches::refreshToken, {"rotate", "keep", "omit", "empty"}},
        {"error_descriptions", &Switches::errorDescriptions, {"sent", "omitted"}},
        {"redirect_encoding", &Switches::redirectEncoding, {"percent", "form"}},
        {"refresh_reuse", &Switches::refreshReuse, {"refuse", "revoke-family"}},
        {"revoke_reply", &Switches::revokeReply, {"normal", "error"}},
        {"disposition", &Switches::disposition, {"plain", "utf8", "utf8-only", "none"}},
    };
    return list;
}

}  // namespace

// An empty method fits every method. The pattern is searched for anywhere in the path unless it
// carries anchors, so "/documents" also fits "/api/v1/documents/5".
bool FaultRule::matches(const Request& request) const
{
    return (method.isEmpty() || method == request.method) && path.match(request.path).hasMatch();
}

// Stops at the first problem and keeps what it stored before it. QJsonObject runs in key order, so
// {"disposition": "none", "ntlm": "maybe"} sets disposition and then reports ntlm.
QString Switches::apply(const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const auto choice = std::find_if(choices().begin(), choices().end(),
                                         [&](const Choice& c) { return it.key() == QLatin1String(c.name); });
        if (choice == choices().end())
            return "unknown switch " + it.key();
        const QString value = it.value().toString();
        // The type is checked apart from the list, because a number turns into empty text and
        // would pass for a switch that takes any text.
        if (!it.value().isString() || (!choice->allowed.isEmpty() && !choice->allowed.contains(value)))
            return "bad value for " + it.key() + "; one of: " + choice->allowed.join(", ");
        this->*(choice->member) = value;
    }
    return {};
}

QString Switches::addFault(const QJsonObject& object)
{
    FaultRule rule;
    rule.method = object.value("method").toString().toUpper().toLatin1();
    rule.path = QRegularExpression(object.value("path").toString());
    // An empty pattern is a valid expression that matches every path, so it is refused separately.
    if (!rule.path.isValid() || object.value("path").toString().isEmpty())
        return "a fault needs a valid path pattern";
    rule.status = object.value("status").toInt(0);
    rule.body = object.value("body").toString().toUtf8();
    rule.contentType = object.value("content_type").toString("application/json").toUtf8();
    for (const QJsonValue& name : object.value("remove_headers").toArray())
        rule.removeHeaders.append(name.toString().toLatin1());
    const QJsonObject added = object.value("add_headers").toObject();
    for (auto it = added.begin(); it != added.end(); ++it)
        rule.addHeaders.append({it.key().toLatin1(), it.value().toString().toUtf8()});
    rule.delayMs = object.value("delay_ms").toInt(0);
    rule.closeConnection = object.value("close").toBool(false);
    // Read as a double because toInt falls back to its default for numbers beyond int. A missing
    // member gives -1, which stays distinct from 0.
    rule.truncateAfterBytes = qint64(object.value("truncate_after_bytes").toDouble(-1));
    rule.remaining = object.value("times").toInt(-1);
    rule.skip = object.value("skip").toInt(0);
    faults.append(rule);
    return {};
}

QJsonObject Switches::toJson() const
{
    QJsonObject object;
    for (const Choice& choice : choices())
        object.insert(QLatin1String(choice.name), this->*(choice.member));
    object.insert("faults", int(faults.size()));
    return object;
}

std::optional<FaultRule> Switches::takeFault(const Request& request)
{
    for (qsizetype i = 0; i < faults.size(); ++i) {
        if (!faults[i].matches(request))
            continue;
        // A skipped request goes on to the later rules and may count down their skips too. With
        // skip 2 and times 1, the third request to reach this rule gets the fault.
        if (faults[i].skip > 0) {
            --faults[i].skip;
            continue;
        }
        // Copied before the countdown, since removeAt destroys the element in the list.
        const FaultRule rule = faults[i];
        // With times 2 the first take leaves 1 and the second reaches 0 and removes the rule. A
        // count that starts at -1, the default, is not touched, so that rule stays.
        if (faults[i].remaining > 0 && --faults[i].remaining == 0)
            faults.removeAt(i);
        return rule;
    }
    return std::nullopt;
}

}  // namespace TestServer
