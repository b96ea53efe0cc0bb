/*
 * Writes a small Python script to disk, marks it executable and later reads back what it recorded.
 * The constructor only creates the script. When the program under test starts it, it lists its own
 * /proc/self/fd and saves the result, and wasStarted() and descriptors() look at nothing but that
 * record.
 */
#pragma once

#include <QFile>
#include <QString>

#include <map>
#include <string>

#include <sys/stat.h>

namespace CorvaneTest {

// An executable stand-in that records the descriptors it was started with,
// one "<number> <target>" line each, into "<path>.descriptors", and ends.
class DescriptorRecorder {
public:
    explicit DescriptorRecorder(const QString& path) : m_path(path), m_record(path + ".descriptors")
    {
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        // The script fills a ".part" file and renames it at the end, so the record appears in one
        // step and a test that polls for it does not read half a list.
        script.write("#!/usr/bin/python3\n"
                     "import os\n"
                     "record = " + quoted(m_record) + "\n"
                     "found = {}\n"
                     "for name in os.listdir('/proc/self/fd'):\n"
                     "    try:\n"
                     "        found[int(name)] = os.readlink('/proc/self/fd/' + name)\n"
                     "    except OSError:\n"
                     "        pass  # the listing's own descriptor, closed by now\n"
                     "with open(record + '.part', 'w') as out:\n"
                     "    out.writelines('%d %s\\n' % item for item in sorted(found.items()))\n"
                     "os.rename(record + '.part', record)\n");
        script.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    QString path() const { return m_path; }
    bool wasStarted() const { return QFile::exists(m_record); }

    // Descriptor number -> what it names ("/dev/null", "pipe:[...]", a path).
    std::map<int, std::string> descriptors() const
    {
        std::map<int, std::string> found;
        QFile record(m_record);
        if (!record.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray& line : record.readAll().split('\n')) {
            // Only the first blank separates, so a target may hold blanks itself: "3 /tmp/a b"
            // gives key 3 and "/tmp/a b". The empty piece after the last newline has no blank and
            // is skipped.
            const qsizetype blank = line.indexOf(' ');
            if (blank > 0)
                found[line.left(blank).toInt()] = line.mid(blank + 1).toStdString();
        }
        return found;
    }

private:
    static QByteArray quoted(const QString& text)
    {
        // Backslashes are doubled first; the other order would also double those put before the
        // quotes. The name it's becomes 'it\'s' in the script.
        return '\'' + QFile::encodeName(text).replace('\\', "\\\\").replace('\'', "\\'") + '\'';
    }

    QString m_path;
    QString m_record;
};

}  // namespace CorvaneTest
