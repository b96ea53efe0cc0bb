/*
 * Reads a log of one JSON object per line by byte offsets. The constructor takes the file's size
 * as the window's start and seeks the highest connection number before it. Counting rereads from
 * that start, while asking for changes moves an offset of its own.
 */
#include "RequestWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <set>

RequestWindow::RequestWindow(const QString& file)
    : m_file(file)
    , m_start(QFileInfo(file).size())
    , m_asked(m_start)
{
    for (const QJsonObject& entry : entriesFrom(0, m_start))
        m_lastConnectionBefore = std::max(m_lastConnectionBefore, connectionOf(entry));
}

bool RequestWindow::changedSinceAsked()
{
    const QList<QJsonObject> added = entriesFrom(m_asked, -1, &m_asked);
    return std::any_of(added.begin(), added.end(), [](const QJsonObject& entry) {
        const QString method = entry.value("method").toString();
        return method != QLatin1String("GET") && method != QLatin1String("HEAD");
    });
}

RequestWindow::Counts RequestWindow::counts() const
{
    Counts counts;
    std::set<qint64> opened;
    for (const QJsonObject& entry : entriesFrom(m_start, -1)) {
        ++counts.requests;
        // Relies on connection numbers that grow: with 7 the highest before, entries on 7, 8 and 8
        // make three requests but one connection.
        if (connectionOf(entry) > m_lastConnectionBefore)
            opened.insert(connectionOf(entry));
    }
    counts.connections = int(opened.size());
    return counts;
}

QList<QJsonObject> RequestWindow::entriesFrom(qint64 from, qint64 to, qint64* end) const
{
    QList<QJsonObject> entries;
    QFile log(m_file);
    if (from == to || !log.open(QIODevice::ReadOnly) || (from > 0 && !log.seek(from)))
        return entries;
    QByteArray text = to < 0 ? log.readAll() : log.read(to - from);
    // With no newline yet, lastIndexOf gives -1 and nothing is kept, so the end stays at the start
    // offset.
    text.truncate(text.lastIndexOf('\n') + 1);
    if (end)
        *end = from + text.size();
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}
