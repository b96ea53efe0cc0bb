#pragma once

#include "AutomationFiles.h"
#include "Engine/EngineSaveFixture.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/Enumerations.h"
#include "Platform/Folders.h"

#include <QStringEncoder>

#include <sys/stat.h>

namespace AutomationFilingFixture {

using namespace EngineSaveFixture;

inline const QString kFolder = QStringLiteral("LIB!77");

// The automation drivers of a program signed in to the test server as JDOE,
// with the mail side's exports and metadata in the test's home.
class AutomationFilingTest : public EngineSaveTest {
protected:
    void SetUp() override
    {
        EngineSaveTest::SetUp();
        // The harness keeps its data folder; the writers put their results there.
        AutomationFiles::dataFolder();
    }

    // A metadata file as the mail side writes it: UTF-16 with a byte-order mark.
    static QString metadataFile(const QString& text)
    {
        QStringEncoder encoder(QStringEncoder::Utf16, QStringEncoder::Flag::WriteBom);
        handedOver("exports/.corvane.dat", "side");
        return handedOver("exports/metadata.txt", encoder.encode(text));
    }
    static QString sideFile() { return home() + "/handed-over/exports/.corvane.dat"; }

    // The integration application's automated run of `mode` on the metadata file, with the given input plist.
    void dispatch(Mode mode, const QString& metadata, const QVariantMap& input)
    {
        AutomationFiles::writeXml(AutomationFiles::inputPath(), input);
        const QString serverName = server.serverName();
        call([&] {
            automation.redirectHooks({QStringLiteral("corvane-integration"), rawValue(mode), metadata}, token, mode,
                                     metadata, serverName);
            return true;
        });
    }

    static QVariantMap results() { return AutomationFiles::resultDictionary(); }
    static QStringList texts(const QVariant& list) { return list.toStringList(); }

    Automation automation;
};

// A stand-in script in the script folder that appends its first argument, one line a run.
class RecordingScript {
public:
    explicit RecordingScript(const QString& fileName)
        : m_record(CorvaneTest::currentHome().root() + "/" + fileName + ".runs")
    {
        QFile::remove(m_record);
        const QString path = Folders::scriptFolder() + "/" + fileName;
        QDir().mkpath(Folders::scriptFolder());
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(m_record) + "'\necho true\n");
        script.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    QStringList runs() const
    {
        QFile record(m_record);
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString m_record;
};

}  // namespace AutomationFilingFixture
