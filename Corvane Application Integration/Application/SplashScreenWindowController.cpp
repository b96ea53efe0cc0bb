#include "Application/SplashScreenWindowController.h"

#include "Application/BusyIndicator.h"
#include "Application/SplashWindow.h"
#include "Session/Global.h"
#include "UI/PlainText.h"

#include <QFontMetrics>
#include <QImage>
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

void SplashScreenWindowController::prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    const QPixmap image(QStringLiteral(":/corvane.png"));
    if (!image.isNull()) {
        m_window->imageView()->setPixmap(
            image.scaled(m_window->imageView()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    m_window->progressIndicator()->setColor(Qt::white);
    m_window->winId();
    // The lines' font loaded, and the window painted once where nobody sees it: the first paint on the screen
    // then finds its image, its painter and its font ready.
    QFontMetrics(m_window->actionInfoTextField()->font()).height();
    QImage offscreen(m_window->size(), QImage::Format_ARGB32_Premultiplied);
    m_window->render(&offscreen);
}

void SplashScreenWindowController::initialize(const QString& actionText, const QString& filename)
{
    m_actionText = actionText;
    m_filename = filename;
}

void SplashScreenWindowController::showWindow()
{
    const bool first = !m_loaded;
    if (first) {
        windowDidLoad();
        m_loaded = true;
    }
    m_window->show();
    m_window->raise();
    if (first)
        keepPicture();
}

void SplashScreenWindowController::keepPicture() const
{
    // The splash is gone within moments; whoever checks how it looks names a file for its picture.
    const QString path = qEnvironmentVariable("CORVANE_SPLASH_PICTURE");
    if (!path.isEmpty() && !m_window->grab().save(path))
        CORVANE_LOG(QStringLiteral("Could not keep the splash's picture in ") + path, LogLevel::Warning, "cvAI:SPLASH");
}

void SplashScreenWindowController::close()
{
    m_window->close();
}

void SplashScreenWindowController::windowDidLoad()
{
    prepare();
    QLabel* action = m_window->actionInfoTextField();
    if (!m_actionText.isEmpty())
        PlainText::show(*action, m_actionText);
    // Without a name the action text takes the spinner's line.
    if (m_filename.isEmpty()) {
        QRect frame = action->geometry();
        frame.moveTop(m_window->progressIndicator()->geometry().top());
        action->setGeometry(frame);
    } else {
        PlainText::show(*m_window->filenameTextField(), m_filename);
    }
    m_window->progressIndicator()->startAnimation();
    CORVANE_LOG(QStringLiteral("Splash shows \"") + action->text() + QStringLiteral("\" and \"") +
                    m_window->filenameTextField()->text() + QStringLiteral("\""),
                LogLevel::Debug, "cvAI:SPLASH");
}
