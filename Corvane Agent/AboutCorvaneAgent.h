#pragma once

#include <QWidget>

class QLabel;

// The About window: the agent's version and build and the machine's processor.
// It counts itself among the agent's open windows while it is open.
class AboutCorvaneAgent : public QWidget {
    Q_OBJECT
public:
    explicit AboutCorvaneAgent(QWidget* parent = nullptr);
    ~AboutCorvaneAgent() override;

    QLabel* versionField() const { return m_versionField; }
    QLabel* processorField() const { return m_processorField; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window; no other key does anything.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeWindow();

    QLabel* m_versionField;
    QLabel* m_processorField;
};
