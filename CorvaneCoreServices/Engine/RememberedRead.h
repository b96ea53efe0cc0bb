#pragma once

#include "Engine/PersistentStore.h"

#include <QString>
#include <QVariantList>

#include <optional>
#include <utility>

// The last answer of one read, given again while the store's file has not changed since it was read. Each
// thread keeps one of its own, as it keeps its connection: the programs ask for their retries and failure counts
// far more often than any program changes the store.
template <typename Answer>
class RememberedRead {
public:
    // The answer of `read` (none when it failed) for the statement and its values, or the last one while the
    // file is unchanged. A failure is never kept.
    template <typename Read>
    std::optional<Answer> answer(const QString& statement, const QVariantList& values, Read&& read)
    {
        // Taken before the read: a change that lands while it runs moves the next mark, so that answer is read
        // again instead of given again.
        const std::optional<PersistentStore::Mark> mark = PersistentStore::mark();
        if (mark && m_last && m_last->mark == *mark && m_last->statement == statement && m_last->values == values)
            return m_last->answer;
        std::optional<Answer> answer = std::forward<Read>(read)();
        if (mark && answer)
            m_last = Last{*mark, statement, values, *answer};
        else
            m_last.reset();
        return answer;
    }

private:
    struct Last {
        PersistentStore::Mark mark;
        QString statement;
        QVariantList values;
        Answer answer;
    };
    std::optional<Last> m_last;
};
