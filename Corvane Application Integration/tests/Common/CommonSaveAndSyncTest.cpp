/*
 * Checks how a file saved elsewhere gets back to the document it came from. A side file in the
 * checkout folder ties the saved name to a document id; the sync reads it, uploads the file, locks
 * the document again and moves the saved file to the Trash. The other tests take away one
 * condition each and check that the saved file then stays in place.
 */
#include "CommonActionsFixture.h"

#include "Foundation/Constants.h"
#include "Platform/PrivateFolder.h"
#include "Support/Wait.h"

#include <cstdio>
#include <future>

using namespace CommonActionsFixture;

namespace {

const QByteArray kSaved = "Minutes saved in the viewer\n";

// A document checked out by JDOE, saved elsewhere under a name with two dots,
// and the launch that asks to sync it.
class CommonSaveAndSync : public CommonActionsTest {
protected:
    // The base class sets up first, since the calls below need its server. The request log is
    // emptied last, so the tests see only what the sync itself sends.
    void SetUp() override
    {
        CommonActionsTest::SetUp();
        server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "JDOE"}});
        QDir().mkpath(home() + "/saved");
        ASSERT_TRUE(writeFile(saved, kSaved));
        ASSERT_TRUE(writeFile(original, "Report version 2\n"));
        server.control("DELETE", "/_test/requests");
    }

    // The side file holds nothing but the document id and a line break.
    void writeSideFile() const { ASSERT_TRUE(Global::WritePRF(sideFile, "LIB!1234.2\n")); }

    QStringList copiesInPrivateFolder() const
    {
        // The copies start with a dot, so they are listed only with Hidden.
        return QDir(PrivateFolder::path()).entryList({".corvCopy_*Minutes.2021.docx"}, QDir::Files | QDir::Hidden);
    }

    const QString saved = home() + "/saved/Minutes.2021.docx";
    const QString original = checkoutFolder() + "Report (1234.v2).docx";
    // Only the last suffix is replaced: "Minutes.2021.docx" belongs to ".Minutes.2021.prf".
    // Cutting at the first dot would look for ".Minutes.prf" and find no id.
    const QString sideFile = checkoutFolder() + ".Minutes.2021.prf";
};

}  // namespace

TEST_F(CommonSaveAndSync, TheSavedFileReplacesTheServersCopyAndGoesToTheTrash)
{
    writeSideFile();
    Common launched(4, QStringList{"corvane-integration", "SaveAndSync", saved, original});

    // Takes both paths from the launch arguments, while the tests below pass them to syncDocument
    // themselves.
    launched.saveAndSync();

    EXPECT_EQ(serverContent("LIB!1234", 2), kSaved);
    // The replace checks the document in; the lock taken again keeps it out.
    EXPECT_EQ(serverState("LIB!1234").value("locked_by").toString(), "JDOE");
    const QStringList copies = copiesInPrivateFolder();
    // One copy with the uploaded content stays behind in the private folder.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(contentOf(PrivateFolder::path() + '/' + copies[0]), kSaved);
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_EQ(contentOf(Folders::trashFiles() + "/Minutes.2021.docx"), kSaved);
    // The side file outlives a successful sync, so the link to the document is kept.
    EXPECT_TRUE(QFileInfo::exists(sideFile));
}

// A save into the handed-over file while its copy is on the way is not on the
// server: the file stays where it is, out of the Trash.
TEST_F(CommonSaveAndSync, ASaveDuringTheSyncKeepsTheSavedFile)
{
    writeSideFile();
    // Holds back the first upload by 1.5 seconds, which leaves time to save again while the sync
    // is under way.
    ASSERT_TRUE(server.addFault({{"method", "PUT"}, {"path", "/file$"}, {"status", 0}, {"delay_ms", 1500}, {"times", 1}}));
    Common launched(4, QStringList{"corvane-integration", "SaveAndSync", saved, original});

    // Runs on a thread of its own, as this one has to change the file in the meantime.
    auto syncing = std::async(std::launch::async, [&] { return launched.syncDocument(saved, original); });
    const auto uploaded = [&] {
        for (const QJsonObject& entry : requests())
            if (entry.value("method").toString() == "PUT" && entry.value("path").toString().endsWith("/file"))
                return true;
        return false;
    };
    // The new save must come after the upload has reached the server, or the later content might
    // be the one sent.
    ASSERT_TRUE(CorvaneTest::waitUntil(uploaded, 30s));
    const QByteArray later = "Minutes saved again during the sync\n";
    ASSERT_TRUE(writeFile(saved + ".new", later));
    // Writing beside the file and renaming swaps it in one step, so the sync cannot meet a
    // half-written file. QFile::rename would refuse because the target exists; the POSIX rename
    // replaces it.
    ASSERT_EQ(std::rename(QFile::encodeName(saved + ".new").constData(), QFile::encodeName(saved).constData()), 0);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return syncing.wait_for(0s) == std::future_status::ready; }, 60s));

    EXPECT_TRUE(syncing.get());
    // The sync succeeds with the content it had sent, and the later save stays only in the local
    // file.
    EXPECT_EQ(serverContent("LIB!1234", 2), kSaved);
    EXPECT_EQ(contentOf(saved), later);
    EXPECT_FALSE(QFileInfo::exists(Folders::trashFiles() + "/Minutes.2021.docx"));
}

TEST_F(CommonSaveAndSync, WithoutASideFileNothingIsSentAndTheUserIsTold)
{
    Common launched(4, QStringList{"corvane-integration", "SaveAndSync", saved, original});

    EXPECT_FALSE(launched.syncDocument(saved, original));

    // Without the id there is no document to ask about, so not even a query goes out.
    EXPECT_TRUE(requests().isEmpty());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].informativeText, Constants::SaveAndSyncWarningMessage());
    EXPECT_TRUE(alerts->shown()[0].bringToFront);
    EXPECT_EQ(contentOf(saved), kSaved);
}

TEST_F(CommonSaveAndSync, AFailedSyncKeepsTheSavedFileAndItsSideFile)
{
    writeSideFile();
    // Overrides the checkout by JDOE from the set-up: another user now holds the document, so the
    // sync fails.
    server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "RROE"}});
    Common launched(4, QStringList{"corvane-integration", "SaveAndSync", saved, original});

    EXPECT_FALSE(launched.syncDocument(saved, original));

    EXPECT_EQ(contentOf(saved), kSaved);
    // Saved file and side file both remain, so the same sync can be tried again.
    EXPECT_TRUE(QFileInfo::exists(sideFile));
    EXPECT_EQ(serverContent("LIB!1234", 2), "Report version 2\n");
}
