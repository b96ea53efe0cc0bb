#include "Application/ModalSession.h"

#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace {

// One running session: the first response that ends it stands.
class Session : public QObject {
public:
    explicit Session(QWidget& window)
        : m_window(&window)
    {
        window.installEventFilter(this);
        connect(&window, &QObject::destroyed, this, [this] { end(ModalSession::abortResponse); });
    }

    ~Session() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    // A loop that ends unasked ends with the application.
    int exec()
    {
        m_loop.exec();
        return m_ended ? m_response : ModalSession::abortResponse;
    }

    void end(int response)
    {
        if (std::exchange(m_ended, true))
            return;
        m_response = response;
        m_loop.exit(response);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window that only goes from the screen keeps its session until it is stopped.
        if (watched == m_window && event->type() == QEvent::Close)
            end(ModalSession::abortResponse);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QEventLoop m_loop;
    bool m_ended = false;
    int m_response = ModalSession::abortResponse;
};

QList<Session*>& sessions()
{
    static QList<Session*> running;
    return running;
}

}  // namespace

namespace ModalSession {

int run(QWidget& window)
{
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    window.activateWindow();
    Session session(window);
    sessions().append(&session);
    const int response = window.isVisible() ? session.exec() : abortResponse;
    sessions().removeOne(&session);
    return response;
}

void stop(int response)
{
    if (!sessions().isEmpty())
        sessions().last()->end(response);
}

}  // namespace ModalSession
