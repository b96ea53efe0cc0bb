#pragma once

#include "Engine/PersistentStore.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <optional>
#include <utility>

// The last answer of one read of rows, given again while the store's file has not changed since it was read,
// and brought up to date by reading again only the rows changed since, where only the thread's own connection
// changed them. Each thread keeps one of its own, as it keeps its connection: the programs ask for their retries
// and failure counts far more often than they change the store, and most changes are of rows outside the answer.
// `Row` has the row id of its record as `rowid`.
template <typename Row>
class RememberedRead {
public:
    using Rows = QList<Row>;

    // The answer for the statement and its values (none when it failed). `read(nullptr)` reads every row of the
    // answer; `read(&rowids)` those of the rows of `rowids` that belong to it now. `follow(kept, rowids, read)`
    // brings the rows kept up to date with what was read of the changed rows, or answers false where it cannot,
    // and the answer is then read whole. A failure is never kept.
    template <typename Read, typename Follow>
    std::optional<Rows> answer(const QString& statement, const QVariantList& values, Read&& read, Follow&& follow)
    {
        // Taken before the read: a change that lands while it runs moves the next mark, so that answer is read
        // again instead of given again.
        const std::optional<PersistentStore::Mark> mark = PersistentStore::mark();
        if (mark && m_last && m_last->statement == statement && m_last->values == values
            && (m_last->mark == *mark || followed(*mark, read, follow)))
            return m_last->rows;
        std::optional<Rows> rows = read(nullptr);
        if (mark && rows)
            m_last = Last{*mark, statement, values, *rows};
        else
            m_last.reset();
        return rows;
    }

private:
    template <typename Read, typename Follow>
    bool followed(const PersistentStore::Mark& mark, Read& read, Follow& follow)
    {
        std::optional<QList<qint64>> changed = PersistentStore::changedRecordRows(m_last->mark, mark);
        if (!changed)
            return false;
        std::sort(changed->begin(), changed->end());
        changed->erase(std::unique(changed->begin(), changed->end()), changed->end());
        const std::optional<Rows> rows = read(&*changed);
        if (!rows || !follow(m_last->rows, *changed, *rows))
            return false;
        m_last->mark = mark;
        return true;
    }

    struct Last {
        PersistentStore::Mark mark;
        QString statement;
        QVariantList values;
        Rows rows;
    };
    std::optional<Last> m_last;
};
