/*
 * Builds a small window of fixed size and keeps the Dock entry and the delegate informed of its
 * life. The constructor fills the labels once and asks for the Dock entry; the Close button and
 * Escape both go through close(), so closeEvent() is where AppDelegate hears of it. The destructor
 * gives the Dock entry up only when the delegate counts no open window, so the close has to be
 * reported before the object is destroyed.
 */
#include "AboutCorvaneAgent.h"

#include "AppDelegate.h"
#include "BundleInformation.h"

#include "Session/Global.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutCorvaneAgent::AboutCorvaneAgent(QWidget* parent)
    : QWidget(parent, Qt::Window), m_versionField(new QLabel(this)), m_processorField(new QLabel(this))
{
    setWindowTitle(QStringLiteral("About ") + BundleInformation::appName());
    Global::KeepInDock();
    m_versionField->setText(QStringLiteral("Version: ") + BundleInformation::versionNumber() + QStringLiteral(" (") +
                            BundleInformation::buildNumber() + QStringLiteral(") "));
    m_processorField->setText(Global::getProcessorArchitecture());
    auto* name = new QLabel(BundleInformation::appName(), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(m_versionField);
    layout->addWidget(m_processorField);
    layout->addWidget(buttons);
    // Must follow the last addWidget(): the size is taken once from the rows present here, and a
    // row added later would not enlarge the window.
    setFixedSize(sizeHint());
}

AboutCorvaneAgent::~AboutCorvaneAgent()
{
    const AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (delegate && delegate->OpenMenuItems() == 0)
        Global::RemoveFromDock();
}

void AboutCorvaneAgent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raise();
    activateWindow();
}

void AboutCorvaneAgent::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    closeWindow();
}

void AboutCorvaneAgent::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    event->accept();
}

void AboutCorvaneAgent::closeWindow()
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->agentWindowClosed();
}
