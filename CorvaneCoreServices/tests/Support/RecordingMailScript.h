#pragma once

#include "Platform/Folders.h"
#include "Session/FileSizeDescriber.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace CorvaneTest {

// Sizes told in plain bytes, so a mail's listing can be compared to the letter.
class ByteSizes : public FileSizeDescriber {
public:
    double sizeForLocalFilePath(const QString& filePath) const override { return double(QFileInfo(filePath).size()); }
    QString covertToFileString(double size) const override { return QString::number(size, 'f', 1) + " bytes"; }
};

// A mail script stand-in in the script folder: records its arguments
// NUL-separated, prints `answer` and exits with `status`.
class MailScript {
public:
    explicit MailScript(const QString& fileName, const QByteArray& answer = "true", int status = 0)
        : m_record(CorvaneTest::currentHome().root() + "/" + fileName + ".args")
    {
        const QString path = Folders::scriptFolder() + "/" + fileName;
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + QFile::encodeName(m_record) + "'\nprintf '" + answer +
                     "\\n'\nexit " + QByteArray::number(status) + "\n");
        script.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    bool ran() const { return QFile::exists(m_record); }
    QStringList arguments() const
    {
        QFile record(m_record);
        if (!record.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = record.readAll();
        bytes.chop(1);
        QStringList arguments;
        for (const QByteArray& argument : bytes.split('\0'))
            arguments << QString::fromUtf8(argument);
        return arguments;
    }

private:
    QString m_record;
};

}  // namespace CorvaneTest
