#include "Platform/ProcessProbe.h"
#include "Platform/Workspace.h"

#include "Support/ChildMode.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using CorvaneTest::writeBytes;

using namespace std::chrono_literals;

namespace {

// The stand-in editor runs outside any test, in the home it inherits.
QString homePath(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("HOME")) + '/' + name;
}

QStringList editorLines()
{
    QFile log(homePath("editor.log"));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Makes `exec` the desktop's default application for plain text, in the test's own XDG folders.
void setDefaultTextEditor(const QString& exec)
{
    writeBytes(homePath(".local/share/applications/corvane-recording-editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recording Editor\nMimeType=text/plain;\nExec=" + exec.toUtf8() +
                  "\n");
    writeBytes(homePath(".config/mimeapps.list"),
              "[Default Applications]\ntext/plain=corvane-recording-editor.desktop\n");
}

void installRecordingEditor()
{
    setDefaultTextEditor("env CORVANE_TEST_CHILD=RecordingEditor " + QCoreApplication::applicationFilePath() + " %f");
}

QString makeDocument(const QString& name = "report.txt")
{
    const QString path = homePath("Documents/" + name);
    writeBytes(path, "text of the document\n");
    return path;
}

// Ends the editors a test started, so none outlives its test.
struct EditorsEnd {
    QList<qint64> pids;
    ~EditorsEnd()
    {
        for (const qint64 pid : pids) {
            kill(static_cast<pid_t>(pid), SIGTERM);
        }
    }
};

bool processEnds(qint64 pid)
{
    return CorvaneTest::waitUntil([pid] { return !ProcessProbe::startTime(pid); }, 10s);
}

}  // namespace

// The stand-in editor: records its pid, its session and the document it was given, then stays open.
CORVANE_TEST_CHILD_MODE(RecordingEditor)
{
    QFile log(homePath("editor.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return 1;
    }
    log.write(QString("%1 %2 %3\n").arg(getpid()).arg(getsid(0)).arg(QCoreApplication::arguments().last()).toUtf8());
    log.close();
    for (int waited = 0; waited < 600 && !QFile::exists(homePath("editor.stop")); ++waited) {
        QThread::msleep(100);
    }
    return 0;
}

TEST(WorkspaceOpen, OpensTheDocumentInTheDefaultApplicationInASessionOfItsOwn)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    installRecordingEditor();
    const QString document = makeDocument();
    EditorsEnd editors;

    const Workspace::OpenResult opened = Workspace::openFile(document);
    ASSERT_TRUE(opened.process) << opened.error.toStdString();
    editors.pids << opened.process->pid;
    EXPECT_FALSE(opened.wasAlreadyOpen);
    EXPECT_EQ(opened.process->startTime, ProcessProbe::startTime(opened.process->pid).value_or(0));

    ASSERT_TRUE(CorvaneTest::waitUntil([] { return !editorLines().isEmpty(); }, 10s));
    const QString pid = QString::number(opened.process->pid);
    EXPECT_EQ(editorLines(), QStringList{pid + ' ' + pid + ' ' + document});

    // Once it ends, the editor is reaped by someone else: no zombie is left behind.
    writeBytes(homePath("editor.stop"), {});
    EXPECT_TRUE(processEnds(opened.process->pid));
}

// The program of the desktop entry is what a running instance that takes the
// document runs too: the command's first word, past "env" with its settings
// and options, found on the path with its links resolved.
TEST(WorkspaceOpen, NamesTheProgramTheDesktopEntryRuns)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const struct {
        QString exec;
        QString program;
    } cases[] = {
        {"env CORVANE_TEST_CHILD=RecordingEditor " + QCoreApplication::applicationFilePath() + " %f", self},
        {"env -u NOTHING CORVANE_TEST_CHILD=RecordingEditor A=1 " + QCoreApplication::applicationFilePath() + " %f",
         self},
        {"sh -c 'exit 0' %f", QFileInfo(QStandardPaths::findExecutable("sh")).canonicalFilePath()},
    };
    const QString document = makeDocument();
    EditorsEnd editors;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.exec.toStdString());
        setDefaultTextEditor(row.exec);
        const Workspace::OpenResult opened = Workspace::openFile(document);
        ASSERT_TRUE(opened.process) << opened.error.toStdString();
        editors.pids << opened.process->pid;
        EXPECT_EQ(opened.program, row.program);
        EXPECT_EQ(opened.applicationName, "Recording Editor");
        writeBytes(homePath("editor.stop"), {});
        ASSERT_TRUE(processEnds(opened.process->pid));
        QFile::remove(homePath("editor.stop"));
    }
}

TEST(WorkspaceOpen, ASecondOpenWhileTheEditorRunsStartsNothingAndAnswersThatEditor)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    installRecordingEditor();
    const QString document = makeDocument();
    EditorsEnd editors;

    const Workspace::OpenResult first = Workspace::openFile(document);
    ASSERT_TRUE(first.process) << first.error.toStdString();
    editors.pids << first.process->pid;
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return !editorLines().isEmpty(); }, 10s));

    // The same document by another name of its path is the same document.
    const Workspace::OpenResult second = Workspace::openFile(homePath("Documents/../Documents/report.txt"));
    ASSERT_TRUE(second.process);
    EXPECT_TRUE(second.wasAlreadyOpen);
    EXPECT_EQ(second.process->pid, first.process->pid);

    writeBytes(homePath("editor.stop"), {});
    ASSERT_TRUE(processEnds(first.process->pid));
    QFile::remove(homePath("editor.stop"));

    const Workspace::OpenResult reopened = Workspace::openFile(document);
    ASSERT_TRUE(reopened.process) << reopened.error.toStdString();
    editors.pids << reopened.process->pid;
    EXPECT_FALSE(reopened.wasAlreadyOpen);
    EXPECT_NE(reopened.process->pid, first.process->pid);
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return editorLines().size() == 2; }, 10s));
}

TEST(WorkspaceOpen, ADocumentAnotherProgramHasOpenIsNotOpenedAgain)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    installRecordingEditor();
    const QString held = makeDocument("held.txt");
    CorvaneTest::TestProcess holder("/bin/sh", {"-c", "exec 3<\"$0\"; echo holding; exec sleep 30", held});
    ASSERT_TRUE(holder.started());
    ASSERT_FALSE(holder.waitForLine("holding", 10s).isEmpty());
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !ProcessProbe::processesHoldingFile(held).isEmpty(); }, 10s));

    const Workspace::OpenResult heldOpen = Workspace::openFile(held);
    ASSERT_TRUE(heldOpen.process);
    EXPECT_TRUE(heldOpen.wasAlreadyOpen);
    EXPECT_EQ(heldOpen.process->pid, holder.processId());

    const QString locked = makeDocument("locked.txt");
    writeBytes(homePath("Documents/.~lock.locked.txt#"), "someone,host,someone,01.01.2026 10:00,file:///x;\n");
    const Workspace::OpenResult lockedOpen = Workspace::openFile(locked);
    ASSERT_TRUE(lockedOpen.process);
    EXPECT_TRUE(lockedOpen.wasAlreadyOpen);
    EXPECT_EQ(lockedOpen.process->pid, 0);

    QThread::msleep(300);
    EXPECT_TRUE(editorLines().isEmpty());
}

TEST(WorkspaceOpen, FailuresAnswerAnErrorAndNoProcess)
{
    const QString blob = homePath("Documents/data.corvaneblob");
    writeBytes(blob, QByteArray("\x00\x01\x02\xff", 4));

    const struct {
        QString path;
        QString error;
    } cases[] = {
        {blob, "No application is set to open \"data.corvaneblob\" (type application/octet-stream)."},
        {homePath("Documents/absent.txt"), "The file \"absent.txt\" does not exist."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path.toStdString());
        const Workspace::OpenResult opened = Workspace::openFile(row.path);
        EXPECT_FALSE(opened.process);
        EXPECT_TRUE(opened.error.startsWith(row.error)) << opened.error.toStdString();
    }
}
