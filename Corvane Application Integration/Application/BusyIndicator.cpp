#include "Application/BusyIndicator.h"

#include <QPainter>
#include <QPen>

namespace {

constexpr int kStepDegrees = 30;
constexpr int kStepMilliseconds = 80;
// An arc of three quarters leaves a gap that shows the turning.
constexpr int kArcDegrees = 270;

}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent)
{
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + kStepDegrees) % 360;
        update();
    });
}

void BusyIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusyIndicator::startAnimation()
{
    m_timer.start();
}

void BusyIndicator::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int penWidth = qMax(2, width() / 8);
    painter.setPen(QPen(m_color, penWidth, Qt::SolidLine, Qt::RoundCap));
    const QRect arcRect = rect().adjusted(penWidth, penWidth, -penWidth, -penWidth);
    // QPainter counts sixteenths of a degree.
    painter.drawArc(arcRect, -m_angle * 16, kArcDegrees * 16);
}
