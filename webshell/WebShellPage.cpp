/*
 * Decides for each navigation request of a page whether the engine may follow it, and turns file
 * inputs into requests to the shell's panels. A navigation passes the one-time handler, the
 * general handler and the scheme test in that order, and a refusal at one step keeps the later
 * ones from running.
 */
#include "WebShellPage.h"

#include "FilePanels.h"

#include "Session/Global.h"
#include "UI/WebDialogBridge.h"

#include <QWebEngineView>

#include <algorithm>
#include <initializer_list>

namespace {

const char* const kTag = "CVV";

bool isOneOf(const QUrl& url, std::initializer_list<QLatin1String> schemes)
{
    const QString scheme = url.scheme();
    return std::any_of(schemes.begin(), schemes.end(), [&scheme](QLatin1String name) {
        return scheme.compare(name, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

WebShellPage::WebShellPage(QWebEngineProfile* profile, QObject* parent, std::function<bool(const QUrl&)> takenElsewhere)
    : QWebEnginePage(profile, parent)
    , m_takenElsewhere(std::move(takenElsewhere))
{
}

bool WebShellPage::isShownInside(const QUrl& url)
{
    return isOneOf(url, {QLatin1String("http"), QLatin1String("https"), QLatin1String("about"), QLatin1String("data"),
                         QLatin1String("blob")});
}

bool WebShellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The handler is cleared before it is called, so it cannot be asked twice; when it answers
    // false, the address still has to pass the tests below.
    if (const auto first = std::exchange(m_firstNavigation, nullptr); first && first(url))
        return false;
    // This comes before the scheme test, which would refuse a cvl: link before the handler saw it.
    if (m_takenElsewhere && m_takenElsewhere(url))
        return false;
    if (!isShownInside(url)) {
        CORVANE_LOG(QStringLiteral("Not followed, the address is no web address: ") + WebDialogBridge::loggable(url),
                    LogLevel::Warning, kTag);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QStringList WebShellPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&)
{
    FilePanels::Selection selection = FilePanels::Selection::OneFile;
    if (mode == FileSelectUploadFolder)
        selection = FilePanels::Selection::OneFolder;
    else if (mode == FileSelectOpenMultiple)
        selection = FilePanels::Selection::SeveralFiles;
    // A page that no view shows has no window, so the panel then gets null.
    QWidget* view = QWebEngineView::forPage(this);
    return FilePanels::installed()->choose(view ? view->window() : nullptr, selection);
}
