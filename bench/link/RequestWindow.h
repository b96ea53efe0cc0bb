#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The requests the server logged from a moment on, read from its log file.
class RequestWindow {
public:
    explicit RequestWindow(const QString& file);

    // Whether the server took a request that may change a document since the window began or this was last
    // asked: only then can the document's state have changed.
    bool changedSinceAsked();

    struct Counts {
        int requests = 0;
        // Connections that no request before the window came on: each began with a TLS handshake.
        int connections = 0;
    };
    Counts counts() const;

private:
    static qint64 connectionOf(const QJsonObject& entry) { return entry.value("connection").toInteger(); }

    // The whole lines from `from` to `to` (-1: to the end); `end` gets where they end, so that a line still
    // being written is read whole with the next look.
    QList<QJsonObject> entriesFrom(qint64 from, qint64 to, qint64* end = nullptr) const;

    QString m_file;
    qint64 m_start = 0;
    qint64 m_asked = 0;
    qint64 m_lastConnectionBefore = 0;
};
