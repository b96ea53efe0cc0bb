/*
 * Exercises the calls that settle a failed check-in: resolving it with an option, trashing the
 * local copy, and listing pending records and preferences. Each test begins with a checked-out
 * copy holding edited text, makes its calls through a new Automation object, and then compares the
 * result file, the server's versions, the local files and the trash. The result file and the
 * request log outlast a single call, so tests that make several rounds clear them in between.
 * Refusals are checked by what stays untouched as much as by the recorded status.
 */
#include "AutomationDriverFixture.h"

using namespace AutomationDriverFixture;

namespace {

// Finding this text on the server proves that the upload came from the edited local copy.
const QByteArray kEdited = "Report edited while the check-in failed\n";

class AutomationCheckinActions : public AutomationDriverTest {
protected:
    // The base set-up has to run first, because the edited text is then written over the
    // checked-out copy it provides.
    void SetUp() override
    {
        AutomationDriverTest::SetUp();
        ASSERT_TRUE(writeFile(localCopy, kEdited));
    }

    // The document, the folder and the new name are fixed, so the tests vary only the option text
    // and the path.
    void resolve(const QString& option, const QString& path)
    {
        call([&] {
            Automation().resolveConflict(Source, path, option, "LIB!78", "Rescued report");
            return true;
        });
    }

    // Hidden files are included, since a name with a leading dot would otherwise be missing from
    // the list. A folder that does not exist gives an empty list.
    static QStringList trashed(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST_F(AutomationCheckinActions, TheOptionTextIsReadAsALeadingInteger)
{
    // Leading blanks and trailing letters are tolerated: "  3" reads as 3 and "2abc" as 2. Text
    // without a number, a value outside the options such as 0, 6 or -2, and a number too large for
    // an integer all end as None.
    const struct {
        QString text;
        CheckInOptions option;
    } cases[] = {
        {"1", CheckInOptions::ReplaceOriginal}, {"2abc", CheckInOptions::NewVersion},
        {"  3", CheckInOptions::NewDocument},   {"5", CheckInOptions::IgnoreChanges},
        {"", CheckInOptions::None},             {"0", CheckInOptions::None},
        {"6", CheckInOptions::None},            {"x", CheckInOptions::None},
        {"-2", CheckInOptions::None},           {"99999999999999999999", CheckInOptions::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Automation::checkInOptionOf(c.text), c.option) << c.text.toStdString();
}

TEST_F(AutomationCheckinActions, ANewVersionOrNewDocumentRecordsItsId)
{
    resolve("2abc", localCopy);
    EXPECT_EQ(result().value("Status"), "YES");
    EXPECT_EQ(result().value("NewDocumentID"), "LIB!1234.3");
    EXPECT_EQ(versionContent("LIB!1234", 3), kEdited);

    // The second round needs the starting state again: the edited text is written back after
    // startOver, and the old result is removed so that it cannot answer for option 3.
    startOver();
    ASSERT_TRUE(writeFile(localCopy, kEdited));
    QFile::remove(AutomationFiles::resultPath());
    resolve("3", localCopy);
    EXPECT_EQ(result().value("Status"), "YES");
    const QString newDocument = result().value("NewDocumentID").toString();
    ASSERT_TRUE(newDocument.startsWith("LIB!")) << newDocument.toStdString();
    // Cutting off the version part allows comparing documents: another version of LIB!1234 would
    // not count as a new document.
    EXPECT_NE(newDocument.section('.', 0, 0), "LIB!1234");
    EXPECT_EQ(versionContent(newDocument.section('.', 0, 0), 1), kEdited);
}

TEST_F(AutomationCheckinActions, UnreadableOptionsResolveWithNoneAndRecordNoId)
{
    for (const QString& option : QStringList{"", "0", "6", "x"}) {
        SCOPED_TRACE(option.toStdString());
        QFile::remove(AutomationFiles::resultPath());
        resolve(option, localCopy);
        EXPECT_EQ(result().value("Status"), "NO");
        // The key must be absent, not merely empty, when nothing was checked in.
        EXPECT_FALSE(result().contains("NewDocumentID"));
        EXPECT_TRUE(QFileInfo::exists(localCopy));
    }
}

TEST_F(AutomationCheckinActions, IgnoringChangesTrashesTheCopyThenItsSideFile)
{
    // The side file's path is taken and its presence checked before the copy goes, so that its
    // later absence means something.
    const QString sideFile = sideFileOf(localCopy);
    ASSERT_TRUE(QFileInfo::exists(sideFile));
    resolve("5", localCopy);

    EXPECT_EQ(result().value("Status"), "YES");
    EXPECT_FALSE(QFileInfo::exists(localCopy));
    EXPECT_FALSE(QFileInfo::exists(sideFile));
    EXPECT_TRUE(trashed(Folders::trashFiles()).contains(QFileInfo(localCopy).fileName()));
    EXPECT_TRUE(trashed(Folders::trashFiles()).contains(QFileInfo(sideFile).fileName()));
    // The trash keeps one info entry for each trashed file, so the copy and its side file make
    // two.
    EXPECT_EQ(trashed(Folders::trashInfo()).size(), 2);
}

TEST_F(AutomationCheckinActions, TheSideFileStaysWhenTheCopyDidNotGoToTheTrash)
{
    const QString sideFile = sideFileOf(localCopy);
    // With the copy already gone, trashing it fails. The call must then return false before it
    // touches the side file.
    ASSERT_TRUE(QFile::remove(localCopy));

    EXPECT_FALSE(call([&] { return Automation().trashDocument(localCopy); }));

    EXPECT_TRUE(QFileInfo::exists(sideFile));
    EXPECT_TRUE(trashed(Folders::trashFiles()).isEmpty());
}

TEST_F(AutomationCheckinActions, AFileOutsideTheCheckoutFolderThatTheStoreDoesNotKnowIsLeftAlone)
{
    const QString outside = handedOver("Secret.docx", "not the user's checked-out copy\n");
    // As text this path begins with the checkout folder, yet it leads out of it through "..".
    // Comparing the beginnings of the paths would accept it.
    const QString escaping = checkoutFolder() + "../handed-over/Secret.docx";
    for (const QString& path : {outside, escaping}) {
        SCOPED_TRACE(path.toStdString());
        QFile::remove(AutomationFiles::resultPath());
        // Clears the request log for each path, so that the check on document calls covers this
        // round alone.
        server.control("DELETE", "/_test/requests");

        resolve("5", path);
        EXPECT_EQ(result().value("Status"), "NO");
        resolve("3", path);
        EXPECT_EQ(result().value("Status"), "NO");
        EXPECT_FALSE(call([&] { return Automation().trashDocument(path); }));

        // Both spellings lead to this one file, so it is the one to check in either round.
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(trashed(Folders::trashFiles()).isEmpty());
        EXPECT_TRUE(documentCalls().isEmpty()) << documentCalls().join(", ").toStdString();
    }
    // A link inside the checkout folder that points out of it is outside too.
    const QString link = checkoutFolder() + "Link.docx";
    // The link's own path lies inside the checkout folder, so only following it to its target
    // shows that the file is outside.
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_FALSE(call([&] { return Automation().trashDocument(link); }));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(AutomationCheckinActions, WithTheSwitchOffNothingHappens)
{
    // Replaces the input by one whose switch is "NO"; each call below must then return without
    // writing, trashing or asking the server.
    AutomationFiles::writeXml(AutomationFiles::inputPath(), QVariantMap{{"isAutomation", "NO"}});
    const QString sideFile = sideFileOf(localCopy);

    resolve("5", localCopy);
    call([&] {
        Automation automation;
        automation.retryCheckin(Source, localCopy);
        automation.getPendingCheckinDocumentList();
        automation.getPrefrenceSetting();
        return automation.trashDocument(localCopy);
    });

    EXPECT_FALSE(QFileInfo::exists(AutomationFiles::resultPath()));
    EXPECT_TRUE(QFileInfo::exists(localCopy));
    EXPECT_TRUE(QFileInfo::exists(sideFile));
    EXPECT_TRUE(documentCalls().isEmpty()) << documentCalls().join(", ").toStdString();
}

TEST_F(AutomationCheckinActions, ThePendingListHoldsTheCurrentUsersFailedRecordsWithTheirNineKeys)
{
    // Marks the stored record of the checked-out document as permanently failed, which is what
    // brings it into the pending list.
    PersistentController::updatePersistent(
        Source, {{rawValue(PersistentAttribute::currentstatus), rawValue(Persistentresult::permanentfailed)}});

    call([] {
        Automation().getPendingCheckinDocumentList();
        return true;
    });

    const QVariantMap written = result();
    EXPECT_EQ(written.value("Status"), "YES");
    const QVariantList pending = written.value("FailedCheckinDocList").toList();
    ASSERT_EQ(pending.size(), 1);
    const QVariantMap record = pending.at(0).toMap();
    EXPECT_EQ(record.value("docid").toString(), "1234");
    EXPECT_EQ(record.value("currentstatus").toString(), "Permanent failure");
    EXPECT_EQ(record.value("fullfilepath").toString(), localCopy);
    const QStringList nine{"docid", "database", "server", "failedmessage", "currentstate",
                           "currentstatus", "documentname", "fullfilepath", "version"};
    // Checks that no key beyond the nine is present. It does not demand all nine; the ones that
    // matter are compared by value above.
    for (const QString& key : record.keys())
        EXPECT_TRUE(nine.contains(key)) << key.toStdString();
}

TEST_F(AutomationCheckinActions, ThePreferencesCarryNoSecret)
{
    call([] {
        Automation().getPrefrenceSetting();
        return true;
    });

    const QVariantMap settings = result().value("PrefrenceSettings").toMap();
    // Keys of a map come sorted, so the expected list is alphabetical. Comparing the whole list
    // makes any added preference fail here until it is looked at.
    EXPECT_EQ(settings.keys(), (QStringList{"checkinOption", "defaultMailClient", "serverUrl"}));
    EXPECT_EQ(settings.value("serverUrl").toString(), Global::ServerName());
    // Looks for the session token in all the written output, not just in the preferences.
    EXPECT_FALSE(writtenOutput().contains(token.toUtf8()));
}

}  // namespace
