#include "Application/SplashScreenWindowController.h"

#include "Application/BusyIndicator.h"
#include "Application/SplashWindow.h"
#include "Session/Global.h"

#include <QLabel>
#include <QPixmap>

// The image lives in a static library, whose resources are registered by hand.
static void registerResources()
{
    Q_INIT_RESOURCE(application);
}

SplashScreenWindowController::SplashScreenWindowController() : m_window(std::make_unique<SplashWindow>())
{
    registerResources();
}

SplashScreenWindowController::~SplashScreenWindowController() = default;

void SplashScreenWindowController::initialize(const QString& actionText, const QString& filename)
{
    m_actionText = actionText;
    m_filename = filename;
}

void SplashScreenWindowController::showWindow()
{
    if (!m_loaded) {
        windowDidLoad();
        m_loaded = true;
    }
    m_window->show();
    m_window->raise();
}

void SplashScreenWindowController::close()
{
    m_window->close();
}

void SplashScreenWindowController::windowDidLoad()
{
    const QPixmap image(QStringLiteral(":/corvane.png"));
    if (!image.isNull()) {
        m_window->imageView()->setPixmap(
            image.scaled(m_window->imageView()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    QLabel* action = m_window->actionInfoTextField();
    if (!m_actionText.isEmpty())
        action->setText(m_actionText);
    // Without a name the action text takes the spinner's line.
    if (m_filename.isEmpty()) {
        QRect frame = action->geometry();
        frame.moveTop(m_window->progressIndicator()->geometry().top());
        action->setGeometry(frame);
    } else {
        m_window->filenameTextField()->setText(m_filename);
    }
    m_window->progressIndicator()->setColor(Qt::white);
    m_window->progressIndicator()->startAnimation();
    CORVANE_LOG(QStringLiteral("Splash shows \"") + action->text() + QStringLiteral("\" and \"") +
                    m_window->filenameTextField()->text() + QStringLiteral("\""),
                LogLevel::Debug, "cvAI:SPLASH");
}
