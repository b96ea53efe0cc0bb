/*
 * Downloads documents into a folder chosen through LaunchContext and checks the result lists, the
 * files written and what the file manager was asked to show. A run that starts with a chosen
 * folder uses the choice up, so a case that runs the command again has to choose again. The
 * FileViewer tests work without the server, and the last case replaces the session with one whose
 * sign-in fails.
 */
#include "Commands/DownloadDocumentsCmd.h"
#include "LinkCommandsFixture.h"

#include "Platform/FileViewer.h"

using namespace LinkCommandsFixture;

namespace {

const QStringList kThree{"LIB!1234.2", "LIB!4711.1", "LIB!4800.1"};

class LinkCommandsDownload : public LinkCommandsTest {
protected:
    QString folder() const { return home() + "/chosen"; }
    void chooseFolder() { LaunchContext::setSelectedDirectoryforDocumentDownload(folder()); }
    // The file manager receives encoded URIs as text, so the expected value is built in the same
    // form.
    QString folderURI() const { return QString::fromUtf8(QUrl::fromLocalFile(folder()).toEncoded()); }
    // Answers matching GET requests with status 500. The patterns passed in end right after the
    // version, so they hit the profile request and not longer paths below the document.
    bool refuseProfiles(const QString& pathPattern)
    {
        return server.addFault({{"path", pathPattern}, {"method", "GET"}, {"status", 500}});
    }
};

}  // namespace

TEST_F(LinkCommandsDownload, ARefusedProfileFailsOnlyItsDocumentAndTheFolderIsShownOnce)
{
    chooseFolder();
    // The exclamation mark may arrive plain or as %21, and the pattern accepts both.
    ASSERT_TRUE(refuseProfiles("/documents/LIB(!|%21)4711\\.1$"));

    const CommandResult result = run<DownloadDocumentsCmd>(kThree);

    EXPECT_EQ(result.status, (QList<bool>{true, false, true}));
    EXPECT_EQ(result.message.size(), 2);
    // The status and error lists keep a place for each requested document, while the path list
    // holds only files that were written. Index 1 is therefore LIB!4711 here but LIB!4800 among
    // the paths.
    ASSERT_EQ(result.errorDescription.size(), 3);
    EXPECT_FALSE(result.errorDescription[1].isEmpty());
    ASSERT_EQ(result.downloadDocumentsPath.size(), 2);
    EXPECT_EQ(contentOf(result.downloadDocumentsPath[0]), serverContent("LIB!1234", 2));
    EXPECT_EQ(contentOf(result.downloadDocumentsPath[1]), serverContent("LIB!4800", 1));
    for (const QString& path : result.downloadDocumentsPath)
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder());

    const QList<QJsonObject> shown = fileManager->calls();
    // One call naming the folder itself, not one call for each file.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]["method"].toString(), "ShowItems");
    EXPECT_EQ(shown[0]["uris"].toArray(), QJsonArray{folderURI()});
    // The choice is reset to an empty text, which is not the same as having no value.
    EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), QString());
}

TEST_F(LinkCommandsDownload, WithEveryProfileRefusedNothingIsShown)
{
    chooseFolder();
    ASSERT_TRUE(refuseProfiles("/documents/LIB(!|%21)[0-9]+\\.[0-9]+$"));

    const CommandResult result = run<DownloadDocumentsCmd>(kThree);

    EXPECT_EQ(result.status, (QList<bool>{false, false, false}));
    EXPECT_TRUE(result.downloadDocumentsPath.isEmpty());
    EXPECT_TRUE(fileManager->calls().isEmpty());
    // The choice is used up even when no document arrives.
    EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), QString());
}

TEST_F(LinkCommandsDownload, WithoutAChosenFolderNothingIsRequested)
{
    // An empty text and no value at all both stop the command before its first request.
    for (const std::optional<QString>& holder : {std::optional<QString>(QString()), std::optional<QString>()}) {
        SCOPED_TRACE(holder ? "no folder chosen" : "no delegate");
        LaunchContext::setSelectedDirectoryforDocumentDownload(holder);

        EXPECT_EQ(run<DownloadDocumentsCmd>(kThree), CommandResult{});
        EXPECT_TRUE(requests().isEmpty());
        // The holder stays as it was: no value is not turned into an empty text.
        EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), holder);
    }
}

TEST_F(LinkCommandsDownload, TheListedPathIsTheFileTheDownloadWrote)
{
    // An empty profile: the plain join would list "<folder>/.".
    chooseFolder();
    // Only the profile is replaced, by a successful answer without name or extension. The content
    // still comes from the server, so the download succeeds and the command has to list the name
    // really used.
    ASSERT_TRUE(server.addFault({{"path", "/documents/LIB(!|%21)1234\\.2$"}, {"method", "GET"}, {"status", 200},
                                 {"body", R"({"data":{}})"}}));

    const CommandResult result = run<DownloadDocumentsCmd>({"LIB!1234.2"});

    ASSERT_EQ(result.status, QList<bool>{true}) << result.errorDescription.join(", ").toStdString();
    ASSERT_EQ(result.downloadDocumentsPath.size(), 1);
    EXPECT_NE(result.downloadDocumentsPath[0], folder() + "/.");
    EXPECT_EQ(contentOf(result.downloadDocumentsPath[0]), serverContent("LIB!1234", 2));
}

// A plain TEST without the fixture, so no fake file manager has been put on the bus.
TEST(LinkCommandsFileViewer, WithNoFileManagerOnTheBusTheRequestIsNotTaken)
{
    QString problem;
    EXPECT_FALSE(FileViewer::activateFileViewerSelecting({QUrl::fromLocalFile("/tmp")}, &problem));
    EXPECT_FALSE(problem.isEmpty());
}

TEST(LinkCommandsFileViewer, TheFileManagerGetsEncodedFileURIs)
{
    // Has to live until the calls are read, since it is what answers on the bus.
    CorvaneTest::FakeFileManager fileManager(CorvaneTest::currentHome().root() + "/file-manager.jsonl");
    ASSERT_TRUE(fileManager.isServing()) << fileManager.problems().toStdString();

    ASSERT_TRUE(FileViewer::activateFileViewerSelecting({QUrl::fromLocalFile("/home/u/Mes documents/été")}));

    const QList<QJsonObject> shown = fileManager.calls();
    ASSERT_EQ(shown.size(), 1);
    // The space becomes %20 and each "é" its two UTF-8 bytes, %C3%A9; the slashes stay.
    EXPECT_EQ(shown[0]["uris"].toArray(), QJsonArray{"file:///home/u/Mes%20documents/%C3%A9t%C3%A9"});
}

namespace {

using LinkCommandsSignIn = LinkCommandsDownload;

}  // namespace

TEST_F(LinkCommandsSignIn, NothingIsRequestedAndTheApplicationIsAskedToEnd)
{
    // Both endings ask the application to terminate once, but only the cancelled sign-in shows an
    // alert.
    const struct {
        const char* name;
        Global::ModalResponse response;
        qsizetype alerts;
    } cases[] = {{"sign-in cancelled", Global::ModalResponseCancel, 1}, {"sign-in stopped", Global::ModalResponseStop, 0}};
    chooseFolder();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto window = signInFailsWith(row.response);
        // The alert and termination records last for the whole test, so differences are taken; the
        // window is new in each round and counts from zero.
        const qsizetype alertsBefore = alerts->shown().size();
        const int terminationsBefore = terminator->requests;

        const CommandResult result = run<DownloadDocumentsCmd>(kThree);

        EXPECT_EQ(result, CommandResult{});
        EXPECT_EQ(window->calls, 1);
        // Only requests naming a document are ruled out, as checking the refused token may itself
        // reach the server.
        EXPECT_TRUE(documentRequests().isEmpty()) << documentRequests().join(", ").toStdString();
        EXPECT_EQ(terminator->requests - terminationsBefore, 1);
        EXPECT_EQ(alerts->shown().size() - alertsBefore, row.alerts);
        EXPECT_TRUE(entriesOf(folder()).isEmpty());
        // Chosen again so that a missing folder cannot be what ends the next round.
        chooseFolder();
    }
}
