/*
 * Drives the two save modes through a redirected launch and checks what they leave on disk: the
 * result plist, the handed-over copy and the closing script's record. A test prepares the input
 * plist and the handed-over file first, calls save(), and then reads result(), since the outcome
 * is visible only through files and recorded requests. The last test calls the metadata clean-up
 * directly, without a launch.
 */
#include "AutomationDriverFixture.h"

using namespace AutomationDriverFixture;

namespace {

const QByteArray kEdited = "Report with the user's edits\n";

class AutomationSaveDrivers : public AutomationDriverTest {
protected:
    // The file goes in twice: as launch argument 2, and again as the separate argument of
    // redirect().
    void save(Mode mode, const QString& file)
    {
        redirect({"corvane-integration", rawValue(mode), file, "Word", localCopy}, mode, file);
    }
};

TEST_F(AutomationSaveDrivers, WithoutAUsableInputPlistEachDriverRecordsItsOwnMessageAndKeepsTheFile)
{
    const struct {
        Mode mode;
        QString message;
    } drivers[] = {
        {Mode::Save, "python configuration plist does not exists"},
        {Mode::SaveNewVersion, "Python configuration plist does not exists"},
    };
    const struct {
        const char* name;
        QByteArray content;  // none: no input plist
    } inputs[] = {
        {"missing", {}},
        {"an array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>YES</string></array></plist>"},
        {"damaged", "<plist><dict><key>FolderID"},
    };
    for (const auto& driver : drivers) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(rawValue(driver.mode).toStdString() + " " + input.name);
            // Six rounds share these two paths. A result left by the round before carries the same
            // status and could satisfy the checks below.
            QFile::remove(AutomationFiles::resultPath());
            QFile::remove(AutomationFiles::inputPath());
            if (!input.content.isEmpty())
                AutomationFiles::writeBytes(AutomationFiles::inputPath(), input.content);
            const CorvaneTest::MailScript closer = recordingScript(".closedocument.scpt");
            const QString file = handedOver(".corvCopy_" + SourceName, kEdited);
            server.control("DELETE", "/_test/requests");

            save(driver.mode, file);

            const QVariantMap written = result();
            EXPECT_EQ(written.value("Status"), "NO");
            EXPECT_EQ(written.value("Message"), driver.message);
            // The list holds one empty dictionary; an empty list would not match.
            EXPECT_EQ(written.value("FailedCheckinDocList"), QVariantList{QVariantMap()});
            EXPECT_EQ(contentOf(file), kEdited);
            EXPECT_FALSE(closer.ran());
            EXPECT_TRUE(documentCalls().isEmpty()) << documentCalls().join(", ").toStdString();
        }
    }
}

TEST_F(AutomationSaveDrivers, ASuccessfulSaveRemovesTheUploadFile)
{
    writeInput({{"DocumentID", Source}, {"Filename", SourceName}});
    const QString file = handedOver(".corvCopy_" + SourceName, kEdited);

    save(Mode::SaveNewVersion, file);

    EXPECT_EQ(result().value("Status"), "YES");
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(AutomationSaveDrivers, TheMetadataFileGoesWithTheSideFileOfItsFolder)
{
    const struct {
        const char* name;
        bool metadataPresent;
    } cases[] = {{"present", true}, {"already gone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString metadata = handedOver("mail.metadata", "metadata\n");
        // The clean-up receives only the metadata path, so it has to find this file by folder,
        // even when the metadata file itself is already gone.
        const QString sideFile = QFileInfo(metadata).path() + "/.corvane.dat";
        ASSERT_TRUE(writeFile(sideFile, "side\n"));
        const QString other = handedOver("other.txt", "stays\n");
        if (!c.metadataPresent) {
            ASSERT_TRUE(QFile::remove(metadata));
        }

        Automation().removeMetaDataFiles(metadata);

        EXPECT_FALSE(QFileInfo::exists(metadata));
        EXPECT_FALSE(QFileInfo::exists(sideFile));
        EXPECT_TRUE(QFileInfo::exists(other));
    }
}

}  // namespace
