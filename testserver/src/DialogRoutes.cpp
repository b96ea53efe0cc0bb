// The server's web dialogs as the programs' web views load them: one scripted
// page stands for the file-picker and the document-properties dialogs, and
// answers as the test told it, by a script message or by navigating to a
// result address. The second origin serves a frame that reports what it can
// see and reach of the dialog around it. Any origin serves the foreign page,
// which reports what it sees and then sends the window where the test says.
#include "Routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QUrl>

#include <memory>

namespace TestServer {

namespace {

// The reply the dialog gives next, as the test set it:
//   {"via": "message", "body": <any JSON>, "handler": "<name, default message>",
//    "times": <how often it is posted at once, default 1>}
//   {"via": "navigate", "query": "action=0&selected=LIB!77"}
//   {"via": "navigate", "query": "...", "origin": "frame"}: the dialog's own
//     address at the second origin instead, as a page that is not the server's
//   {"via": "navigate", "to": "<an address>"}: that address, whatever it is
// With "frame": true the dialog first holds the second origin's frame and
// replies once the frame is done, or once it has loaded without ever running
// (a window that refuses it). With "frameTop": "<query>" as well, the frame
// sends the whole window to the dialog's own address with that query instead,
// at once or after "frameDelayMs", and the dialog waits on. With "dialog": "file-picker" or
// "document-properties" the reply is that dialog's alone, so that one run can
// answer both; a dialog without its own gives the reply set without "dialog".
// With "at" the dialog replies at another moment than once it has fetched the
// reply: "onload" in the window's load event, "inline" from a script of the
// page as it is read, "srcdoc" from a frame of its own origin that sends the
// whole window to the reply's address (a navigate reply only). With
// "slowImageMs" the dialog holds an image that the server gives only that
// many milliseconds later, so the page is still loading when it replies.
// Until a test sets one, the dialog waits.
struct DialogScript {
    QJsonObject reply;
    QMap<QString, QJsonObject> ofDialog;

    QJsonObject replyOf(const QString& dialog) const { return ofDialog.value(dialog, reply); }
};

const QStringList kDialogs{QStringLiteral("file-picker"), QStringLiteral("document-properties")};
const QStringList kMoments{QStringLiteral("fetch"), QStringLiteral("onload"), QStringLiteral("inline"),
                           QStringLiteral("srcdoc")};

// A 1x1 transparent GIF.
const QByteArray kImage = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

// JSON that may stand inside a script element of a page.
QByteArray scriptJson(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).replace("</", "<\\/") + "[0]";
}

QString replyProblem(const QJsonObject& reply)
{
    const QString via = reply.value("via").toString();
    if (reply.contains("dialog") && !kDialogs.contains(reply.value("dialog").toString()))
        return QStringLiteral("dialog is \"file-picker\" or \"document-properties\"");
    if (reply.contains("at") && !kMoments.contains(reply.value("at").toString()))
        return QStringLiteral("at is \"fetch\", \"onload\", \"inline\" or \"srcdoc\"");
    if (reply.value("at").toString() == QLatin1String("srcdoc") && via != QLatin1String("navigate"))
        return QStringLiteral("a frame of the dialog's own can only navigate");
    if (via == QLatin1String("message"))
        return reply.contains("body") ? QString() : QStringLiteral("a message reply needs a body");
    if (via == QLatin1String("navigate"))
        return reply.value("query").isString() || reply.value("to").isString()
                   ? QString()
                   : QStringLiteral("a navigate reply needs a query text or an address to go to");
    return QStringLiteral("via is \"message\" or \"navigate\"");
}

// The dialog's page, as it is served while `served` is its reply.
QByteArray dialogPage(const ServerContext& context, const QJsonObject& served)
{
    const int slowImageMs = served.value("slowImageMs").toInt();
    const QByteArray image = slowImageMs > 0 ? "<img src=\"/dialogs/slow-image?ms=" + QByteArray::number(slowImageMs) + "\">"
                                             : QByteArray();
    return QByteArrayLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Test dialog</title></head>
<body><p id="state">waiting</p>)") +
           image + QByteArrayLiteral(R"(<script>
(function () {
    const frameOrigin = )") +
           scriptJson(context.frameOrigin) + QByteArrayLiteral(R"(;
    const served = )") +
           scriptJson(served) + QByteArrayLiteral(R"(;
    const state = document.getElementById('state');
    // A result address: the program reads it, the dialog does nothing more.
    // A request names its protocol, and may name the action it is opened for.
    const query = new URLSearchParams(location.search);
    if (query.has('action') && !query.has('protocol')) {
        state.textContent = 'result';
        return;
    }
    function addressOf(reply) {
        if (reply.to !== undefined)
            return reply.to;
        const page = reply.origin === 'frame' ? frameOrigin + location.pathname : 'index.html';
        return new URL(page + '?' + reply.query, location.href).href;
    }
    function act(reply) {
        state.textContent = 'replied ' + reply.via;
        if (reply.via === 'message') {
            for (let i = 0; i < (reply.times || 1); ++i)
                window.webkit.messageHandlers[reply.handler || 'message'].postMessage(reply.body);
        }
        else if (reply.via === 'navigate')
            location.href = addressOf(reply);
    }
    if (served.at === 'inline') {
        act(served);
        return;
    }
    if (served.at === 'onload') {
        window.addEventListener('load', function () { act(served); });
        return;
    }
    if (served.at === 'srcdoc') {
        const own = document.createElement('iframe');
        own.srcdoc = '<script>top.location.href = ' + JSON.stringify(addressOf(served)) + ';</' + 'script>';
        document.body.appendChild(own);
        return;
    }
    const dialog = location.pathname.split('/')[2];
    fetch('/dialogs/reply?dialog=' + encodeURIComponent(dialog), {cache: 'no-store'}).then(function (answer) { return answer.json(); })
        .then(function (reply) {
            if (!reply.frame) {
                act(reply);
                return;
            }
            let frameRuns = false;
            window.addEventListener('message', function (event) {
                if (event.origin !== frameOrigin)
                    return;
                if (event.data === 'frame-here')
                    frameRuns = true;
                else if (event.data === 'frame-done')
                    act(reply);
            });
            const frame = document.createElement('iframe');
            frame.addEventListener('load', function () {
                if (!frameRuns)
                    act(reply);
            });
            let source = frameOrigin + '/dialogs/file-picker/index.html';
            if (reply.frameTop !== undefined)
                source += '?' + new URLSearchParams({top: location.origin + location.pathname + '?' + reply.frameTop,
                                                     delay: reply.frameDelayMs || 0});
            frame.src = source;
            document.body.appendChild(frame);
        });
})();
</script></body></html>
)");
}

// What a page of another origin inside the dialog can do: read cookies, post
// to the program, navigate itself to a result address, or the whole window. Each step is reported
// to its own origin, whose log keeps the requests' Cookie headers too.
QByteArray framePage()
{
    return QByteArrayLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Frame of another origin</title></head>
<body><p>frame</p><script>
(function () {
    function report(items) {
        return fetch('/frame/report?' + new URLSearchParams(items), {cache: 'no-store'});
    }
    parent.postMessage('frame-here', '*');
    const query = new URLSearchParams(location.search);
    if (query.has('top')) {
        const go = function () { top.location.href = query.get('top'); };
        if (Number(query.get('delay')) > 0)
            setTimeout(go, Number(query.get('delay')));
        else
            go();
        return;
    }
    if (query.has('action')) {
        report({navigated: location.search}).finally(function () { parent.postMessage('frame-done', '*'); });
        return;
    }
    report({cookies: document.cookie, webkit: typeof window.webkit, qt: typeof window.qt}).finally(function () {
        const body = {type: 'cancel', from: 'frame'};
        try { window.webkit.messageHandlers.message.postMessage(body); } catch (e) {}
        try { parent.webkit.messageHandlers.message.postMessage(body); } catch (e) {}
        location.href = 'index.html?action=0&selected=LIB!77';
    });
})();
</script></body></html>
)");
}

// A page of another origin in a window of the suite, as a link of the
// server's page, a redirect or an address on its own may bring one there: it
// reports whether it found the program's handlers or its channel, tries to post
// to the program, then sends the window to the address in its "to" item (a
// result address of the server, say).
QByteArray foreignPage()
{
    return QByteArrayLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Page of another origin</title></head>
<body><p>foreign</p><script>
(function () {
    const to = new URLSearchParams(location.search).get('to');
    const seen = {webkit: typeof window.webkit, qt: typeof window.qt, origin: location.origin};
    fetch('/foreign/report?' + new URLSearchParams(seen), {cache: 'no-store'}).finally(function () {
        try { window.webkit.messageHandlers.message.postMessage({type: 'cancel', from: 'foreign'}); } catch (e) {}
        if (to)
            location.href = to;
    });
})();
</script></body></html>
)");
}

}  // namespace

void addDialogRoutes(Router& router, ServerContext& context)
{
    const auto script = std::make_shared<DialogScript>();
    for (const QString& dialog : kDialogs) {
        router.add("GET", "/dialogs/" + dialog + "/index.html", [&context, script, dialog](const Request& request) {
            return htmlReply(200, context.comesToOtherOrigin(request) ? framePage()
                                                                      : dialogPage(context, script->replyOf(dialog)));
        });
    }
    router.add("GET", "/dialogs/slow-image", [](const Request& request) {
        Reply image{200, kImage, {{"Content-Type", "image/gif"}}};
        image.delayMs = request.query.value("ms").toInt();
        return image;
    });
    router.add("GET", "/dialogs/reply", [script](const Request& request) {
        return jsonReply(200, script->replyOf(request.query.value("dialog")));
    });
    router.add("GET", "/frame/report", [](const Request&) { return Reply{204, {}, {}}; });
    router.add("GET", "/foreign/page", [](const Request&) { return htmlReply(200, foreignPage()); });
    router.add("GET", "/foreign/report", [](const Request&) { return Reply{204, {}, {}}; });
    router.add("POST", "/_test/dialog-reply", [script](const Request& request) {
        const QJsonObject reply = request.jsonBody();
        if (const QString problem = replyProblem(reply); !problem.isEmpty())
            return errorReply(400, "E400", problem);
        if (reply.contains("dialog"))
            script->ofDialog.insert(reply.value("dialog").toString(), reply);
        else
            script->reply = reply;
        return dataReply(reply);
    });
}

}  // namespace TestServer
