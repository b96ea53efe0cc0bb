#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace CorvaneTest {

// Stand-ins for the programs that the code under test starts. Every stand-in
// of one set appends a record of its start (the path it was started by and its
// arguments) to the set's one record, so a test sees the calls across programs
// in their order; then it runs the shell text it was given as its answer.
class RecordingCommands {
public:
    struct Call {
        QString path;
        QStringList arguments;

        QString name() const { return QFileInfo(path).fileName(); }
        bool operator==(const Call&) const = default;
    };

    explicit RecordingCommands(QString record) : m_record(std::move(record)) {}

    // Writes an executable stand-in at `path`, its folder made where missing.
    void add(const QString& path, const QByteArray& answer = "exit 0\n") const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n{ printf '%s\\0' \"$0\" \"$@\"; printf '\\036'; } >>" + quoted(m_record) + "\n" +
                     answer);
        script.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    QList<Call> calls() const
    {
        QFile record(m_record);
        QList<Call> calls;
        if (!record.open(QIODevice::ReadOnly))
            return calls;
        for (QByteArray entry : record.readAll().split('\036')) {
            if (entry.isEmpty())
                continue;
            entry.chop(1);
            QStringList fields;
            for (const QByteArray& field : entry.split('\0'))
                fields.append(QString::fromUtf8(field));
            calls.append({fields.takeFirst(), fields});
        }
        return calls;
    }

    // The calls of the stand-ins with that file name.
    QList<QStringList> argumentsOf(const QString& name) const
    {
        QList<QStringList> found;
        for (const Call& call : calls()) {
            if (call.name() == name)
                found.append(call.arguments);
        }
        return found;
    }

    // A text the shell reads as exactly these characters.
    static QByteArray quoted(const QString& text)
    {
        return '\'' + QFile::encodeName(text).replace("'", "'\\''") + '\'';
    }

private:
    QString m_record;
};

}  // namespace CorvaneTest
