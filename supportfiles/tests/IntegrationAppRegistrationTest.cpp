#include "InstalledSuite.h"

#include "Platform/InstalledPrograms.h"
#include "Session/RecordingProgram.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace CorvaneTest;
using namespace std::chrono_literals;

namespace {

const QString kLinkType = QStringLiteral("application/x-corvane-dlk");

QString entryPath()
{
    return currentHome().home() + "/.local/share/applications/corvane-integration.desktop";
}

QString installedProgram()
{
    return InstalledPrograms::programFolder() + "/corvane-integration";
}

QByteArray elfHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4);
}

// A link file in the home; empty when it could not be written.
QString writtenLinkFile(const QString& name)
{
    const QString path = currentHome().home() + '/' + name;
    QFile file(path);
    const QByteArray link = "127.0.0.1\n!kztdms:0:!session:127.0.0.1:!database:LIB:!document:1234,2:\n[Version]\nLatest=Y";
    if (!file.open(QIODevice::WriteOnly) || file.write(link) < 0)
        return {};
    return path;
}

QString gio(const QStringList& arguments)
{
    return QString::fromUtf8(runToEnd("gio", arguments).standardOutput);
}

// The installed desktop entry, checked against the program built beside it.
class IntegrationAppRegistration : public InstalledSuite {};

TEST_F(IntegrationAppRegistration, TheEntryIsValidAndNamesTheInstalledProgram)
{
    if (!QFileInfo::exists(builtProgram("corvane-integration")))
        GTEST_SKIP() << "the integration application is not built";
    const Finished validate = runToEnd("desktop-file-validate", {entryPath()});
    EXPECT_EQ(validate.exitCode, 0) << validate.standardOutput.toStdString() << validate.standardError.toStdString();

    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // Under a test root the command line sets the root first.
    EXPECT_TRUE(text.contains(installedProgram().toUtf8() + " %u\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nNoDisplay=true\n"));
    // The program there is the built one (its run path set for the installed libraries).
    EXPECT_TRUE(QFileInfo(installedProgram()).isExecutable());
    EXPECT_TRUE(elfHeader(installedProgram()).startsWith("\x7f" "ELF"));

    EXPECT_TRUE(gio({"mime", "x-scheme-handler/cvl"}).contains("corvane-integration.desktop"));
    EXPECT_TRUE(gio({"mime", kLinkType}).contains("corvane-integration.desktop"));
}

// GIO reads the type, and so does xdg-mime where no desktop's tool is known
// (it asks the MIME database without GIO): by the name, and by the content
// of a link file saved under another name.
TEST_F(IntegrationAppRegistration, ALinkFileHasTheLinkTypeByItsNameOrItsContent)
{
    const struct {
        const char* name;
        const char* reader;
    } cases[] = {
        {"Report.DLK", "gio"},       {"Report link", "gio"},
        {"Report.dlk", "xdg-mime"},  {"Report link", "xdg-mime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " read by " + c.reader);
        const QString linkFile = writtenLinkFile(c.name);
        ASSERT_FALSE(linkFile.isEmpty());
        QProcessEnvironment generic;
        generic.insert("XDG_CURRENT_DESKTOP", "X-Generic");
        const QString type = QString(c.reader) == "gio"
                                 ? gio({"info", "-a", "standard::content-type", linkFile})
                                 : QString::fromUtf8(runToEnd("xdg-mime", {"query", "filetype", linkFile}, generic)
                                                         .standardOutput);
        EXPECT_TRUE(type.contains(kLinkType)) << type.toStdString();
    }
}

TEST_F(IntegrationAppRegistration, GioOpenStartsTheExecPathWithTheOneArgument)
{
    const QString linkFile = writtenLinkFile("Report.dlk");
    ASSERT_FALSE(linkFile.isEmpty());
    const QString link = "cvl:dms=127.0.0.1&&lib=LIB&&num=1234&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd";
    for (const QString& target : {link, linkFile}) {
        SCOPED_TRACE(target.toStdString());
        const RecordingProgram standIn(installedProgram());
        const Finished open = runToEnd("gio", {"open", target});
        EXPECT_EQ(open.exitCode, 0) << open.standardError.toStdString();
        ASSERT_TRUE(waitUntil([&] { return standIn.wasStarted(); }, 10s));
        const QStringList arguments = standIn.arguments();
        ASSERT_EQ(arguments.size(), 1);
        // A file may arrive as its path or as its file URL.
        EXPECT_TRUE(arguments.first() == target || arguments.first() == QUrl::fromLocalFile(target).toString())
            << arguments.first().toStdString();
        QFile::remove(standIn.path() + ".record");
    }
}

}  // namespace
