/*
 * Builds a small shell script at a given path and later reads back the side files that the script
 * leaves next to it. The object itself keeps nothing but the two paths; the state lives on disk,
 * so the accessors look at the files afresh on a call, and copies of an object share one record.
 * The directory of the path has to exist before construction, as the result of opening the script
 * is not checked.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace CorvaneTest {

// An executable stand-in that records the arguments it was started with (the
// last start's, NUL-separated), counts its starts, writes a chosen line to its
// standard output and exits with a chosen status.
class RecordingProgram {
public:
    RecordingProgram(const QString& path, int exitStatus = 0, const QByteArray& answer = {})
        : m_path(path), m_record(path + ".record")
    {
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        // The arguments go to a ".part" file that is then renamed, so a reader never finds a
        // half-written record. Paths and answer stand inside single quotes in the script and must
        // not contain one themselves.
        script.write("#!/bin/sh\necho >> '" + QFile::encodeName(m_record) + ".starts'\nprintf '%s\\0' \"$@\" > '" +
                     QFile::encodeName(m_record) + ".part'\nmv '" + QFile::encodeName(m_record) + ".part' '" +
                     QFile::encodeName(m_record) + "'\n" +
                     (answer.isEmpty() ? QByteArray() : "echo '" + answer + "'\n") + "exit " +
                     QByteArray::number(exitStatus) + "\n");
        script.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    QString path() const { return m_path; }
    bool wasStarted() const { return QFile::exists(m_record); }
    int starts() const
    {
        QFile counter(m_record + ".starts");
        return counter.open(QIODevice::ReadOnly) ? int(counter.readAll().count('\n')) : 0;
    }

    QStringList arguments() const
    {
        QFile record(m_record);
        if (!record.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = record.readAll();
        // The script ends an argument with a NUL, so the last one is dropped before splitting. For
        // "a" and "" the record is a, NUL, NUL; after the chop the split yields "a" and "" again.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        QStringList arguments;
        if (bytes.isEmpty() && record.size() == 0)
            return arguments;
        for (const QByteArray& argument : bytes.split('\0'))
            arguments.append(QString::fromUtf8(argument));
        return arguments;
    }

private:
    QString m_path;
    QString m_record;
};

}  // namespace CorvaneTest
