#include "WebShellPage.h"

#include "FilePanels.h"

#include <QWebEngineView>

WebShellPage::WebShellPage(QWebEngineProfile* profile, QObject* parent, std::function<bool(const QUrl&)> takenElsewhere)
    : QWebEnginePage(profile, parent)
    , m_takenElsewhere(std::move(takenElsewhere))
{
}

bool WebShellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (const auto first = std::exchange(m_firstNavigation, nullptr); first && first(url))
        return false;
    if (m_takenElsewhere && m_takenElsewhere(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QStringList WebShellPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&)
{
    FilePanels::Selection selection = FilePanels::Selection::OneFile;
    if (mode == FileSelectUploadFolder)
        selection = FilePanels::Selection::OneFolder;
    else if (mode == FileSelectOpenMultiple)
        selection = FilePanels::Selection::SeveralFiles;
    QWidget* view = QWebEngineView::forPage(this);
    return FilePanels::installed()->choose(view ? view->window() : nullptr, selection);
}
