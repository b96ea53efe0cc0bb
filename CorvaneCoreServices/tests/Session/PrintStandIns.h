#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace CorvaneTest {

// Stand-ins for the print system's "lp" and LibreOffice's "soffice", in a
// folder put first on the search path. Every start of "lp" is recorded with its
// arguments and the bytes of the file it was given; "soffice" writes
// "PDF of <name>" as the PDF of the file named last into its --outdir.
class PrintStandIns {
public:
    struct PrintCall {
        QStringList arguments;
        QByteArray content;
    };

    explicit PrintStandIns(const QString& folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        qputenv("PATH", (folder + ':' + qEnvironmentVariable("PATH")).toUtf8());
    }

    // An "lp" that writes `error` to standard error and exits with `exitStatus`.
    void installPrint(int exitStatus = 0, const QByteArray& error = {}) const
    {
        write("lp", "n=$(( $(cat \"$0.count\" 2>/dev/null || echo 0) + 1 ))\necho $n > \"$0.count\"\n"
                    "printf '%s\\0' \"$@\" > \"$0.call.$n\"\nfor last; do :; done\n"
                    "cat \"$last\" > \"$0.content.$n\"\nprintf '%s' '" +
                        error + "' >&2\nexit " + QByteArray::number(exitStatus) + "\n");
    }

    void installRenderer() const
    {
        write("soffice", "printf '%s\\0' \"$@\" > \"$0.record\"\nprevious=\noutdir=\n"
                         "for argument; do\n  [ \"$previous\" = --outdir ] && outdir=$argument\n"
                         "  previous=$argument\n  last=$argument\ndone\nname=${last##*/}\nname=${name%.*}\n"
                         "printf 'PDF of %s' \"$name\" > \"$outdir/$name.pdf\"\n");
    }

    QList<PrintCall> printCalls() const
    {
        QList<PrintCall> calls;
        for (int n = 1; QFile::exists(path("lp.call." + QString::number(n))); ++n)
            calls.append({fields(read("lp.call." + QString::number(n))), read("lp.content." + QString::number(n))});
        return calls;
    }

    QStringList rendererArguments() const { return fields(read("soffice.record")); }

private:
    QString path(const QString& name) const { return m_folder + '/' + name; }

    void write(const QString& name, const QByteArray& body) const
    {
        QFile script(path(name));
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write("#!/bin/sh\n" + body);
        script.close();
        ::chmod(QFile::encodeName(path(name)).constData(), 0755);
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QStringList fields(QByteArray bytes)
    {
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        QStringList result;
        if (bytes.isEmpty())
            return result;
        for (const QByteArray& field : bytes.split('\0'))
            result << QString::fromUtf8(field);
        return result;
    }

    QString m_folder;
};

}  // namespace CorvaneTest
