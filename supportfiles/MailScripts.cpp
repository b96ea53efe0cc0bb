#include "InstalledScripts.h"

#include "Foundation/StandardOutput.h"
#include "Messaging/NotificationController.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace InstalledScripts {

namespace {

struct MailRequest {
    bool insert = false;
    QString subject;
    QStringList files;
};

std::optional<qsizetype> fileCount(const QString& text)
{
    bool ok = false;
    const qsizetype count = text.toLongLong(&ok);
    return ok && count >= 0 ? std::optional(count) : std::nullopt;
}

// Insert flag, user name, subject, then either the mail action, the file count
// and the files, or the file count, the files and the mail action. The count
// tells the two orders apart.
std::optional<MailRequest> mailRequest(const QStringList& a)
{
    if (a.size() < 5 || (a[0] != QLatin1String("true") && a[0] != QLatin1String("false")))
        return std::nullopt;
    MailRequest request{a[0] == QLatin1String("true"), a[2], {}};
    if (const auto count = fileCount(a[4]); count && a.size() == 5 + *count) {
        request.files = a.mid(5);
        return request;
    }
    if (const auto count = fileCount(a[3]); count && a.size() == 5 + *count) {
        request.files = a.mid(4, *count);
        return request;
    }
    return std::nullopt;
}

// The filled template is HTML; a message composed through a mail link carries plain text.
QString plainTextOf(QString html)
{
    using Re = QRegularExpression;
    const auto options = Re::CaseInsensitiveOption | Re::DotMatchesEverythingOption;
    static const Re hidden(QStringLiteral(R"re(<(style|script|title)\b[^>]*>.*?</\1\s*>)re"), options);
    static const Re anchor(QStringLiteral(R"re(<a\b[^>]*\bhref="([^"]*)"[^>]*>(.*?)</a\s*>)re"), options);
    static const Re lineEnd(QStringLiteral(R"re(<br\b[^>]*>|</(div|p|li|tr|h[1-6])\s*>)re"), options);
    static const Re tag(QStringLiteral("<[^>]*>"), options);
    static const Re blankLines(QStringLiteral("\\n\\s*\\n\\s*"));
    html.remove(hidden);
    html.replace(anchor, QStringLiteral("\\2: \\1"));
    html.replace(lineEnd, QStringLiteral("\n"));
    html.remove(tag);
    for (const auto& [entity, character] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                            {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}})
        html.replace(QLatin1String(entity), QLatin1String(character));
    html.replace(blankLines, QStringLiteral("\n\n"));
    return html.trimmed();
}

QString messageBody()
{
    QFile filled(NotificationController::mailTemplatePath());
    return filled.open(QIODevice::ReadOnly) ? plainTextOf(QString::fromUtf8(filled.readAll())) : QString();
}

}  // namespace

// A new message in the user's mail program, with the subject, the filled
// template as its body and the files attached. Prints "true" once the mail
// program has the message.
int composeMail(const QString& script, const QStringList& arguments)
{
    const std::optional<MailRequest> request = mailRequest(arguments);
    if (!request)
        return fail(WrongArguments,
                    script + ": expected the insert flag, user name, subject, mail action, file count and files");
    if (request->insert)
        return fail(NoCounterpart, script + ": no mail program on Linux lets another add to the message being written");
    QStringList options{QStringLiteral("--utf8"), QStringLiteral("--subject"), request->subject};
    if (const QString body = messageBody(); !body.isEmpty())
        options << QStringLiteral("--body") << body;
    for (const QString& file : request->files)
        options << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    const int status = runTool(script, QStringLiteral("xdg-email"), options);
    if (status == Succeeded)
        printLine(QStringLiteral("true"));
    return status;
}

// Message file path, response action: only opening the message has a desktop
// counterpart; replying and forwarding from a file do not. Prints "true" when done.
int respondToMail(const QString& script, const QStringList& arguments)
{
    const QString action = arguments.value(1);
    if (arguments.size() != 2 || arguments[0].isEmpty())
        return fail(WrongArguments, script + ": expected a message file path and a response action");
    if (action == QLatin1String("Reply To") || action == QLatin1String("Reply All") ||
        action == QLatin1String("Forward"))
        return fail(NoCounterpart, script + ": no mail program on Linux answers a message file with " + action);
    if (action != QLatin1String("OpenEML"))
        return fail(WrongArguments, script + ": unknown response action " + action);
    const int status = runTool(script, QStringLiteral("xdg-open"), {QFileInfo(arguments[0]).absoluteFilePath()});
    if (status == Succeeded)
        printLine(QStringLiteral("true"));
    return status;
}

}  // namespace InstalledScripts
