#pragma once

#include "Foundation/AlertPresenter.h"

#include <QList>
#include <QThread>

#include <deque>
#include <memory>
#include <mutex>

namespace CorvaneTest {

// Records every alert it is asked to show and gives the answers queued for it
// in order (NoResponse when none is left). Install it with install().
class RecordingAlertPresenter : public AlertPresenter {
public:
    static std::shared_ptr<RecordingAlertPresenter> install()
    {
        auto presenter = std::make_shared<RecordingAlertPresenter>();
        AlertPresenter::install(presenter);
        return presenter;
    }

    void answerWith(AlertAnswer answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answers.push_back(answer);
    }

    AlertAnswer present(const AlertDescription& alert) override
    {
        const std::lock_guard lock(m_mutex);
        m_shown.append(alert);
        m_threads.append(QThread::currentThread());
        if (m_answers.empty())
            return {};
        const AlertAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    QList<AlertDescription> shown() const
    {
        const std::lock_guard lock(m_mutex);
        return m_shown;
    }

    // The thread each alert was presented on.
    QList<QThread*> threads() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<AlertAnswer> m_answers;
    QList<AlertDescription> m_shown;
    QList<QThread*> m_threads;
};

}  // namespace CorvaneTest
