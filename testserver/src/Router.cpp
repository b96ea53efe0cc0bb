/*
 * Keeps handlers in the order they were added and finds the first whose method and pattern fit a
 * request, leaving the captured segments in that request for the handler to read.
 */
#include "Router.h"

namespace TestServer {

void Router::add(const QByteArray& method, const QString& pattern, Handler handler)
{
    // A leading "/" gives an empty first segment: "/api/v1" becomes "", "api", "v1", and the
    // request's segments have to be split the same way to match.
    m_rules.push_back(Rule{method, pattern.split('/'), std::move(handler)});
}

const Handler* Router::match(Request& request) const
{
    const QStringList& segments = request.segments;
    for (const Rule& rule : m_rules) {
        if (rule.method != request.method || rule.segments.size() != segments.size())
            continue;
        QHash<QString, QString> captures;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString& part = rule.segments[i];
            if (part.startsWith('{') && part.endsWith('}'))
                captures.insert(part.mid(1, part.size() - 2), segments[i]);
            else
                matches = part == segments[i];
        }
        if (matches) {
            request.captures = captures;
            // The pointer reaches into m_rules, so a later add may move the rules and leave it
            // dangling.
            return &rule.handler;
        }
    }
    return nullptr;
}

}  // namespace TestServer
