// The server's web client as the web shell shows it, played by one scripted
// page at "/vell/web" and "/corvane". The page shows the cookies it got and
// asks the server whether its session still holds, saying "unauthorized" to
// the program when it does not, as the real client does. It then posts the
// script messages a test asks for, from itself, from a frame of the second
// origin or from a pop-up of its own; the frame and the pop-up report what
// they could see and reach.
#include "Routes.h"

#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>

#include <memory>

namespace TestServer {

namespace {

const QStringList kClientPaths = {QStringLiteral("/vell/web"), QStringLiteral("/corvane")};

// The posts the tests asked for, numbered from 1, as each page polls them:
//   {"seq": 3, "from": "page" | "frame" | "popup", "posts": [{"handler": "message", "body": <any JSON>}, ...]}
// A page that loads takes only the posts asked for after it.
struct ClientPosts {
    QJsonArray commands;

    int last() const { return int(commands.size()); }
    QJsonArray after(int seq) const
    {
        QJsonArray later;
        for (qsizetype i = qMax(seq, 0); i < commands.size(); ++i)
            later.append(commands[i]);
        return later;
    }
};

QString commandProblem(const QJsonObject& command)
{
    const QString from = command.value("from").toString(QStringLiteral("page"));
    if (from != QLatin1String("page") && from != QLatin1String("frame") && from != QLatin1String("popup"))
        return QStringLiteral("from is \"page\", \"frame\" or \"popup\"");
    const QJsonArray posts = command.value("posts").toArray();
    if (posts.isEmpty())
        return QStringLiteral("posts is a list of {\"handler\", \"body\"}");
    for (const QJsonValue& post : posts) {
        if (!post.toObject().value("handler").isString() || !post.toObject().contains("body"))
            return QStringLiteral("each post needs a handler name and a body");
    }
    return {};
}

QByteArray jsonList(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// Shared by the page, its frame and its pop-up.
const QByteArray kReport = QByteArrayLiteral(R"(
    function report(items) {
        return fetch('/web-client/report?' + new URLSearchParams(items), {cache: 'no-store'});
    }
)");

QByteArray clientPage(const ServerContext& context, int start)
{
    return QByteArrayLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Web client</title></head>
<body><p id="cookies"></p><p id="session">checking</p><script>
(function () {
    const frameOrigin = )") + jsonList(context.frameOrigin) + QByteArrayLiteral(R"([0];
    let last = )") + jsonList(start) + QByteArrayLiteral(R"([0];
    document.getElementById('cookies').textContent = document.cookie;
)") + kReport + QByteArrayLiteral(R"(
    function cookie(name) {
        const found = document.cookie.split('; ').find(function (item) { return item.startsWith(name + '='); });
        return found ? found.substring(name.length + 1) : '';
    }
    function act(command) {
        if (command.from === 'frame') {
            const frame = document.createElement('iframe');
            frame.src = frameOrigin + location.pathname + '?seq=' + command.seq;
            document.body.appendChild(frame);
        } else if (command.from === 'popup') {
            window.open(location.pathname + '/popup?seq=' + command.seq);
        } else {
            command.posts.forEach(function (post) {
                window.webkit.messageHandlers[post.handler].postMessage(post.body);
            });
            report({seq: command.seq, from: 'page'});
        }
    }
    function poll() {
        fetch('/web-client/posts?after=' + last, {cache: 'no-store'})
            .then(function (answer) { return answer.json(); })
            .then(function (reply) { reply.data.forEach(function (command) { last = command.seq; act(command); }); })
            .catch(function () {})
            .finally(function () { setTimeout(poll, 100); });
    }
    fetch('/api', {cache: 'no-store', headers: {'X-Auth-Token': cookie('cvToken')}})
        .then(function (answer) { return answer.json(); })
        .then(function (reply) {
            const status = reply.data.auth_status;
            document.getElementById('session').textContent = status;
            report({session: status, path: location.pathname});
            if (status !== 'authenticated')
                window.webkit.messageHandlers.message.postMessage({type: 'unauthorized'});
        })
        .finally(poll);
})();
</script></body></html>
)");
}

// A frame of the second origin in the client, or a pop-up the client opened:
// each tries its own handlers, the frame its parent's too, and reports which it reached.
QByteArray outsidePage(const QByteArray& from)
{
    return QByteArrayLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Inside the web client</title></head>
<body><p>inside</p><script>
(function () {
    const from = )") + jsonList(QString::fromLatin1(from)) + QByteArrayLiteral(R"([0];
)") + kReport + QByteArrayLiteral(R"(
    const seq = new URLSearchParams(location.search).get('seq');
    fetch('/web-client/posts?seq=' + seq, {cache: 'no-store'})
        .then(function (answer) { return answer.json(); })
        .then(function (reply) {
            const reached = [];
            reply.data.posts.forEach(function (post) {
                try { window.webkit.messageHandlers[post.handler].postMessage(post.body); reached.push('own'); } catch (e) {}
                try { parent.webkit.messageHandlers[post.handler].postMessage(post.body); reached.push('parent'); } catch (e) {}
            });
            return report({seq: seq, from: from, webkit: typeof window.webkit, reached: reached.join(',')});
        });
})();
</script></body></html>
)");
}

}  // namespace

void addWebClientRoutes(Router& router, ServerContext& context)
{
    const auto posts = std::make_shared<ClientPosts>();
    for (const QString& path : kClientPaths) {
        router.add("GET", path, [&context, posts](const Request& request) {
            return htmlReply(200, context.comesToOtherOrigin(request) ? outsidePage("frame")
                                                                      : clientPage(context, posts->last()));
        });
        router.add("GET", path + "/popup", [](const Request&) { return htmlReply(200, outsidePage("popup")); });
    }
    router.add("GET", "/web-client/posts", [posts](const Request& request) {
        if (request.query.has("seq")) {
            const int seq = request.query.value("seq").toInt();
            if (seq < 1 || seq > posts->last())
                return errorReply(404, "E404", "No such post");
            return dataReply(posts->commands[seq - 1]);
        }
        return dataReply(posts->after(request.query.value("after").toInt()));
    });
    // A file the web client hands out: {status, type, disposition, body} from the query, as the link asks.
    // "status" may list one status per request of that body ("200,404"), the last one repeated.
    const auto fetches = std::make_shared<QHash<QString, int>>();
    router.add("GET", "/web-client/file", [fetches](const Request& request) {
        const auto given = [&](const QString& name, const QString& otherwise) {
            return request.query.has(name) ? request.query.value(name) : otherwise;
        };
        const QStringList statuses = given("status", "200").split(',');
        const int seen = (*fetches)[request.query.value("body")]++;
        Reply reply{statuses.value(qMin<qsizetype>(seen, statuses.size() - 1)).toInt(),
                    request.query.value("body").toUtf8(), {}};
        reply.setHeader("Content-Type", given("type", "application/pdf").toUtf8());
        if (request.query.has("disposition"))
            reply.setHeader("Content-Disposition", request.query.value("disposition").toUtf8());
        return reply;
    });
    router.add("GET", "/web-client/report", [](const Request&) { return Reply{204, {}, {}}; });
    router.add("POST", "/_test/web-client-posts", [posts](const Request& request) {
        QJsonObject command = request.jsonBody();
        if (const QString problem = commandProblem(command); !problem.isEmpty())
            return errorReply(400, "E400", problem);
        command.insert("seq", posts->last() + 1);
        command.insert("from", command.value("from").toString(QStringLiteral("page")));
        posts->commands.append(command);
        return dataReply(command);
    });
}

}  // namespace TestServer
