/*
 * Builds the splash as a fixed-size, frameless window with its children at absolute positions
 * instead of in a layout. Each child has this window as parent, which deletes it, so the accessors
 * hand out borrowed pointers. The text lines start empty and are filled from outside.
 */
#include "Application/SplashWindow.h"

#include "Application/BusyIndicator.h"

#include <QLabel>

namespace {

constexpr QSize kWindowSize(360, 132);
// Centred in height: 18 above, 96 of image and 18 below make the window's 132.
constexpr QRect kImageFrame(18, 18, 96, 96);
constexpr QRect kActionFrame(160, 34, 184, 20);
// Sits between the two text lines: the upper ends at 54, the spinner spans 58 to 78, the lower
// starts at 84.
constexpr QRect kSpinnerFrame(130, 58, 20, 20);
constexpr QRect kFilenameFrame(160, 84, 184, 20);

QLabel* textLine(QWidget* parent, const char* objectName, const QRect& frame)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setGeometry(frame);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

}  // namespace

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_imageView(new QLabel(this)),
      m_progressIndicator(new BusyIndicator(this)),
      m_actionInfoTextField(textLine(this, "actionInfoTextField", kActionFrame)),
      m_filenameTextField(textLine(this, "filenameTextField", kFilenameFrame))
{
    setObjectName(QStringLiteral("SplashWindow"));
    setFixedSize(kWindowSize);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x1f, 0x2a, 0x3c));
    setPalette(background);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setGeometry(kImageFrame);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setGeometry(kSpinnerFrame);
}
