/*
 * Draws an arc that a timer turns by a fixed angle on each tick; it stands still until
 * startAnimation() is called, and a new colour repaints it.
 */
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A spinning arc telling that work is under way.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    void startAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    QColor m_color = Qt::gray;
    int m_angle = 0;
};
