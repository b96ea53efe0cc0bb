#pragma once

#include <QWidget>

class QLabel;
class BusyIndicator;

// The splash's window: borderless, above ordinary windows, not moved by
// dragging. Holds the product image, the spinner and the two text lines.
class SplashWindow : public QWidget {
    Q_OBJECT

public:
    explicit SplashWindow(QWidget* parent = nullptr);

    QLabel* imageView() const { return m_imageView; }
    BusyIndicator* progressIndicator() const { return m_progressIndicator; }
    QLabel* actionInfoTextField() const { return m_actionInfoTextField; }
    QLabel* filenameTextField() const { return m_filenameTextField; }

private:
    QLabel* m_imageView;
    BusyIndicator* m_progressIndicator;
    QLabel* m_actionInfoTextField;
    QLabel* m_filenameTextField;
};
