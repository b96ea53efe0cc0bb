/*
 * Checks that the result file stays whole and complete while several processes use it at once. The
 * test program starts itself again in a child mode: one child reads the file repeatedly while the
 * parent rewrites it, and in the second test three children append to it at the same time.
 * Children report through their output line and exit code, and the parent counts what is in the
 * file once the writers are done.
 */
#include "AutomationSwitches/Automation.h"

#include "AutomationFiles.h"
#include "Foundation/StandardOutput.h"
#include "Platform/PlistValue.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace AutomationFiles;

namespace {

// The reader ends after this many reads, and its closing line is what stops the parent's
// rewriting.
constexpr int kReads = 1000;
// With three writers this makes 3 * 60 = 180 entries in the end.
constexpr int kAppendsPerWriter = 60;

}  // namespace

// Reads the result plist over and over as the harness would; fails on any read
// that does not give the whole dictionary.
CORVANE_TEST_CHILD_MODE(ReadResultsRepeatedly)
{
    const QString path = Automation().getAutomationPlistPath();
    int broken = 0;
    for (int i = 0; i < kReads; ++i) {
        const PropertyList::ReadResult read = PropertyList::readFile(path);
        const auto results = read.value ? PlistValue::asDictionary(*read.value) : std::nullopt;
        // A file that parses but lacks one of these keys counts as broken too, so a partly written
        // dictionary is not taken for a good one.
        if (!results || !results->contains("Message") || !results->contains("Status")) {
            // Only the first failure is printed, which keeps up to 1000 alike lines out of the
            // output.
            if (broken == 0)
                printLine(QStringLiteral("first broken read: ") + read.error);
            ++broken;
        }
    }
    printLine(QStringLiteral("broken reads: ") + QString::number(broken));
    return broken == 0 ? 0 : 1;
}

// Appends numbered results under the name given in WRITER: writer "a" records the ids a0 to a59.
// Ids therefore never repeat between writers of different names.
CORVANE_TEST_CHILD_MODE(AppendUploadResults)
{
    const QString writer = qEnvironmentVariable("WRITER");
    Automation automation;
    for (int i = 0; i < kAppendsPerWriter; ++i)
        automation.writeCheckinResultInPlistForUpload(true, "/d/file", writer + QString::number(i), "", {});
    return 0;
}

TEST(AutomationConcurrency, AReaderNeverSeesABrokenResultFile)
{
    dataFolder();
    Automation automation;
    // Keeps what the many writes print out of the test's own output until the capture ends after
    // the loop.
    testing::internal::CaptureStdout();
    // The file has to exist before the reader starts, or its first reads would count as broken.
    automation.writeCheckinResultInPlist(false, "", "", "start", {});

    CorvaneTest::TestProcess reader(QCoreApplication::applicationFilePath(), {},
                                    CorvaneTest::childEnvironment("ReadResultsRepeatedly"));
    ASSERT_TRUE(reader.started());
    int rewrites = 0;
    QString outcome;
    const QDeadlineTimer deadline(std::chrono::seconds(90));
    // Ends when the reader has reported or after 90 seconds. The message length runs through 1000,
    // 4000 and so on up to 19000 and then starts again, so the file both grows and shrinks.
    while (outcome.isEmpty() && !deadline.hasExpired()) {
        // Messages of changing length, so that every rewrite changes the file's size.
        automation.writeCheckinResultInPlist(false, "", "", QString(1000 + (rewrites % 7) * 3000, QChar('m')), {});
        ++rewrites;
        // Waits at most a millisecond, so it serves as a check between two rewrites and hardly
        // slows the writing.
        outcome = reader.waitForLine("broken reads: ", std::chrono::milliseconds(1));
    }
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reader.waitForExit(std::chrono::seconds(10)));
    EXPECT_EQ(outcome, "broken reads: 0") << reader.standardOutput().toStdString();
    EXPECT_EQ(reader.exitCode(), 0);
    // Makes sure that the file was really rewritten while the reader was at work.
    EXPECT_GT(rewrites, 1);
}

TEST(AutomationConcurrency, WritersOfSeveralProgramsLoseNoResult)
{
    dataFolder();
    std::vector<std::unique_ptr<CorvaneTest::TestProcess>> writers;
    for (const char* name : {"a", "b", "c"}) {
        QProcessEnvironment environment = CorvaneTest::childEnvironment("AppendUploadResults");
        environment.insert("WRITER", name);
        // All writers are started before the first is waited for; waiting inside this loop would
        // run them one after another and test nothing.
        writers.push_back(
            std::make_unique<CorvaneTest::TestProcess>(QCoreApplication::applicationFilePath(), QStringList(), environment));
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForExit(std::chrono::seconds(60)));
        EXPECT_EQ(writer->exitCode(), 0);
    }

    const QVariantList entries = resultDictionary().value("uploadDocuments").toList();
    QSet<QString> documents;
    for (const QVariant& entry : entries)
        documents.insert(entry.toMap().value("DocId").toString());
    // A writer that saved over another's entry would lower this count, and an entry recorded twice
    // in place of another would lower the count of distinct ids below.
    EXPECT_EQ(entries.size(), 3 * kAppendsPerWriter);
    EXPECT_EQ(documents.size(), 3 * kAppendsPerWriter);
}
