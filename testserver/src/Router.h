#pragma once

#include "Exchange.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace TestServer {

using Handler = std::function<Reply(const Request&)>;

// Routes by method and path pattern, matched against the request's decoded
// segments. A pattern segment "{name}" captures one whole segment, the empty
// one included; ids keep their "!" and ".", and an encoded "/" stays inside.
// The first rule added that matches wins, so literals go before captures.
class Router {
public:
    void add(const QByteArray& method, const QString& pattern, Handler handler);
    // Fills `request.captures` and gives the handler, or null when no rule matches.
    const Handler* match(Request& request) const;

private:
    struct Rule {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    std::vector<Rule> m_rules;
};

}  // namespace TestServer
