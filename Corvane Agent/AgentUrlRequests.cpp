/*
 * Sorts an incoming link by its query items and scheme and calls the matching method of UrlRoads.
 * openUrls logs the event and passes its first link to openURL, which tests in a fixed order: no
 * query items, an automation request, the schemes vfmapp and corvapp, and last a document
 * hand-over. Two step functions at the end take the links without query items and the agent's own
 * schemes. No state is kept between links. The source that comes with a link decides whether
 * automation and hand-overs go through, and is passed on with reader menu actions.
 */
#include "AgentUrlRequests.h"

#include "Platform/UrlQuery.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QRegularExpression>

namespace {

const QString kUrlTag = QStringLiteral("VUD:URL");
const QString kOpenTag = QStringLiteral("VUD:URL:OPEN");
const QString kBegin = QStringLiteral("********************************Begin openURL");
const QString kEnd = QStringLiteral("********************************End openURL");

// The default argument is evaluated where logOpen is called, so the begin and end lines carry the
// position in openURL, not the one in this helper.
void logOpen(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, kOpenTag, where);
}

// A line of a step of the dispatch, under the dispatch's file and function.
void logStep(const QString& message, const std::source_location& operation,
             std::source_location statement = std::source_location::current())
{
    SourceLog::write(message, LogLevel::Info, kOpenTag, operation, statement);
}

}  // namespace

QMap<QString, QString> AgentUrlRequests::getOutputQueryParameters(const QUrl& url)
{
    // The agent's requests and the links that reach it may carry a "+" that
    // means itself; the browser's sign-in callback is read as form data by the
    // login manager, which takes it.
    return UrlQuery::parameters(url, UrlQuery::PlusSign::Literal);
}

QString AgentUrlRequests::loggable(const QUrl& url)
{
    return UrlQuery::loggable(url, kSecretItems);
}

QString AgentUrlRequests::loggable(const QMap<QString, QString>& params)
{
    QStringList entries;
    // QMap is walked in key order and only values are masked: login=saml with code=7 is logged as
    // [code: ..., login: saml], with the mask text in place of 7. An empty map gives [].
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        entries << it.key() + QStringLiteral(": ") + (kSecretItems.contains(it.key()) ? Global::maskText() : it.value());
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void AgentUrlRequests::openUrls(const QStringList& urls, UrlSource source)
{
    CORVANE_LOG(QStringLiteral("**Begin application(app,urls)"), LogLevel::Info, kUrlTag);
    if (!urls.isEmpty()) {
        // Parsed here for the log alone: openURL gets the raw text and parses it again, since a
        // reader link need not be a valid URL. An invalid link that ends in ?code=7 is logged
        // without that ending.
        const QUrl url(urls.first());
        // A link that is no URL (the reader's) is shown as it came, up to a query or fragment that may hold a secret.
        const QString shown = url.isValid() ? loggable(url) : urls.first().section(QRegularExpression("[?#]"), 0, 0);
        CORVANE_LOG(QStringLiteral("Callback URL - [") + shown + QStringLiteral("] with URL scheme - [") +
                        url.scheme() + QLatin1Char(']'),
                    LogLevel::Debug, kUrlTag);
        // The result goes no further than the log line below; the caller of openUrls is not told
        // it.
        const bool handled = openURL(urls.first(), source);
        CORVANE_LOG(handled ? QStringLiteral("**SUCCESS - openURL Handler") : QStringLiteral("**FAILED - openURL Handler"),
                    LogLevel::Debug, kUrlTag);
    }
    CORVANE_LOG(QStringLiteral("**End application(app,urls)"), LogLevel::Info, kUrlTag);
}

// Each way out writes the end line itself, so a new branch must do the same to keep the begin and
// end lines paired.
bool AgentUrlRequests::openURL(const QString& link, UrlSource source)
{
    logOpen(kBegin);
    const QUrl url(link);
    const QMap<QString, QString> params = getOutputQueryParameters(url);
    CORVANE_LOG(QStringLiteral("####Got paramsDictionary ") + loggable(params), LogLevel::Info, kUrlTag);
    // Empty also covers a query made up of bare names: a link ending in "?flag" is treated like
    // one with no query at all.
    if (params.isEmpty()) {
        openWithoutQuery(link, url, source);
        logOpen(kEnd);
        return true;
    }
    // Tested before the scheme, so a corvapp link with Automation=YES and login=saml is an
    // automation request and never a sign-in. The value must be exactly "YES"; "yes" falls through
    // to the scheme test. A refused request still counts as handled and returns true.
    if (params.value(QStringLiteral("Automation")) == QLatin1String("YES")) {
        if (automationAdmitted(source)) {
            CORVANE_LOG(QStringLiteral("Automation callback - RedirectToAutomation"), LogLevel::Info, kUrlTag);
            m_roads.RedirectToAutomation(params);
        }
        logOpen(kEnd);
        return true;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("vfmapp") || scheme == QLatin1String("corvapp")) {
        openAgentRequest(url, params);
        logOpen(kEnd);
        return true;
    }
    CORVANE_LOG(QStringLiteral("Handed-over document - ") + loggable(url), LogLevel::Debug,
                QStringLiteral("VUD:APP:OPEN"));
    // The source is tested first, so a link from the desktop never reaches openHandedOverDocument
    // and the answer is false. For a client the road's own result is returned.
    const bool handedOver = handOverAdmitted(source) && m_roads.openHandedOverDocument(params);
    logOpen(kEnd);
    return handedOver;
}

bool AgentUrlRequests::automationAdmitted(UrlSource source) const
{
    // With the source tested first, a link from the desktop is logged with that reason, whether or
    // not a run is under way.
    if (source != UrlSource::Client) {
        CORVANE_LOG(QStringLiteral("Automation request ignored: it came from the desktop"), LogLevel::Warning, kUrlTag);
        return false;
    }
    if (!m_roads.automationRunning()) {
        CORVANE_LOG(QStringLiteral("Automation request ignored: no automation run is under way"), LogLevel::Warning,
                    kUrlTag);
        return false;
    }
    return true;
}

bool AgentUrlRequests::handOverAdmitted(UrlSource source) const
{
    if (source == UrlSource::Client)
        return true;
    CORVANE_LOG(QStringLiteral("Document hand-over ignored: it came from the desktop"), LogLevel::Warning, kUrlTag);
    return false;
}

// A valid link of any other scheme, corvapp included, leaves no more than the first log line here,
// and openURL still returns true for it.
void AgentUrlRequests::openWithoutQuery(const QString& link, const QUrl& url, UrlSource source,
                                        std::source_location operation)
{
    logStep(QStringLiteral("Check whether URL Scheme is cvlmenu or not"), operation);
    const QString scheme = url.scheme().toLower();
    // This test has to come before the validity test, or the reader's links that are no URL would
    // be dropped by the next branch.
    if (scheme == QLatin1String("cvlmenu")) {
        logStep(QStringLiteral("Acrobat reader menu action handler..."), operation);
        // The reader reads the link's text by its own grammar, which takes
        // links that are no URL ("cvlmenu://menuAction=Open").
        m_roads.readerMenuAction(link, source);
    } else if (!url.isValid()) {
        logStep(QStringLiteral("A link of the scheme [") + scheme + QStringLiteral("] is no URL and is dropped"),
                operation);
    } else if (scheme == QLatin1String("vfmapp")) {
        logStep(QStringLiteral("URL schema - vfmapp. Dumping url - ") + loggable(url), operation);
        // The map is empty because the query gave no items; a fragment, if the link has one,
        // travels in the URL itself.
        m_roads.completeBrowserSignIn(url, {});
    }
}

// Whatever is not vfmapp is taken for corvapp without a further test, so callers must let only
// these two schemes through, as openURL does.
void AgentUrlRequests::openAgentRequest(const QUrl& url, const QMap<QString, QString>& params,
                                        std::source_location operation)
{
    if (url.scheme().toLower() == QLatin1String("vfmapp")) {
        logStep(QStringLiteral("URL schema - vfmapp. Dumping url - ") + loggable(url), operation);
        m_roads.completeBrowserSignIn(url, params);
        return;
    }
    logStep(QStringLiteral("URL schema - corvapp. Dumping url - ") + loggable(url), operation);
    // The sign-in test goes first: login=saml together with update_badgecount=true asks for a
    // sign-in and leaves the badge alone. With useraction=openvell the argument is true, otherwise
    // false. A link that matches neither item does nothing.
    if (params.value(QStringLiteral("login")) == QLatin1String("saml"))
        m_roads.requestSignIn(params.value(QStringLiteral("useraction")) == QLatin1String("openvell"));
    else if (params.value(QStringLiteral("update_badgecount")) == QLatin1String("true"))
        m_roads.refreshBadge();
}
