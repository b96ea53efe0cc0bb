#include "Platform/ProcessProbe.h"

#include "Support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString home() { return CorvaneTest::currentHome().home(); }

int openFile(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What this process holds, and whether that is the document "Plan(2002.1).odt".
struct HeldFile {
    const char* name;
    // Opens what is held and leaves the document in place; the descriptor is closed after the case.
    int (*hold)(const QString& document);
    bool isTheDocument;
};

const HeldFile kHeldFiles[] = {
    {"TheDocumentItself", [](const QString& document) { return openFile(document); }, true},
    // An editor that keeps the file it read while it saves by rename sees the old one replaced.
    {"TheDocumentsFileReplacedSince",
     [](const QString& document) {
         const int descriptor = openFile(document);
         writeFile(document + ".new", "saved\n");
         std::rename(QFile::encodeName(document + ".new").constData(), QFile::encodeName(document).constData());
         return descriptor;
     },
     true},
    {"TheDocumentByAnotherPath",
     [](const QString& document) {
         QFile::link(QFileInfo(document).absolutePath(), home() + "/through");
         return openFile(home() + "/through/" + QFileInfo(document).fileName());
     },
     true},
    {"AHardLinkToTheDocument",
     [](const QString& document) {
         ::link(QFile::encodeName(document).constData(), QFile::encodeName(home() + "/linked.odt").constData());
         return openFile(home() + "/linked.odt");
     },
     true},
    // A save in progress: the name holds the document's, the file is another.
    {"TheEditorsFileOfASave", [](const QString& document) { return openFile(document + ".saving"); }, false},
    {"ADocumentWhoseNameEndsAsThisOnes",
     [](const QString& document) { return openFile(QFileInfo(document).absolutePath() + "/Old Plan(2002.1).odt"); },
     false},
};

class ProcessProbeFile : public testing::TestWithParam<HeldFile> {};

TEST_P(ProcessProbeFile, IsTheDocumentOnlyWhenItIsItsOwnFile)
{
    const QString folder = home() + "/Documents";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString document = folder + "/Plan(2002.1).odt";
    writeFile(document, "original\n");
    const qint64 self = ::getpid();
    ProcessProbe::NameSearch search;
    EXPECT_FALSE(ProcessProbe::holdsFile(self, document, &search));

    const int descriptor = GetParam().hold(document);
    ASSERT_GE(descriptor, 0);
    // Twice: the second answer comes from what the first search kept.
    EXPECT_EQ(ProcessProbe::holdsFile(self, document, &search), GetParam().isTheDocument);
    EXPECT_EQ(ProcessProbe::holdsFile(self, document, &search), GetParam().isTheDocument);
    EXPECT_EQ(ProcessProbe::holdsFile(self, document), GetParam().isTheDocument);

    ::close(descriptor);
    EXPECT_FALSE(ProcessProbe::holdsFile(self, document, &search));
}

INSTANTIATE_TEST_SUITE_P(Held, ProcessProbeFile, testing::ValuesIn(kHeldFiles),
                         [](const testing::TestParamInfo<HeldFile>& info) { return std::string(info.param.name); });

}  // namespace
