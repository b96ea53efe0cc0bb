/*
 * Tests the hand-over of a link record, and of a download directory, through user defaults suites.
 * Notify writes a map under "cvldata", GetNotification2 reads it and leaves it, GetNotification
 * reads it and takes it away, and Update writes only over a record already there. The tests drive
 * these calls and also look straight into the suite, so both the stored layout and the round trip
 * are pinned. The suites are state shared between the calls, and some tests count on finding them
 * empty at the start.
 */
#include "Messaging/NotificationController.h"

#include "Platform/UserDefaults.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

using Link = NotificationController::LinkNotification;

// Flattens a link into strings so that one EXPECT_EQ compares it whole and prints both sides on
// failure. A field missing here would go unchecked in those comparisons.
QStringList fieldsOf(const Link& link)
{
    return {link.command,      link.filepath,   link.documentid,   QString::number(link.fileSize),
            link.operatorName, link.authorName, link.modifiedDate, link.creationDate};
}

// The size lies above 4,294,967,295, so a cut to 32 bits anywhere on the way would show.
const Link kBudget{"open", "/home/u/Documents/Corvane/Budget & Q3.xlsx", "LIB!1234.2", 5'000'000'000ULL,
                   "Jane Op", "Jörg Author", "2024-03-05T14:07:09Z", "2023-01-01T00:00:00Z"};
// Size 0 and document id "0" are valid values and must not make the record read as absent.
const Link kHook{"open", "/tmp/x.docx", "0", 0, "COMPONENT_TESTING", "COMPONENT_TESTING", "today", "today"};

void notify(const Link& l)
{
    NotificationController::Notify(l.command, l.filepath, l.documentid, l.fileSize, l.operatorName, l.authorName,
                                   l.modifiedDate, l.creationDate);
}

UserDefaults linkSuite() { return UserDefaults("com.corvane.cvldlk"); }

}  // namespace

TEST(LinkHandOver, TheRecordHoldsItsEightEntriesWithTheSizeAsAnInteger)
{
    notify(kBudget);
    const QVariantMap record = *linkSuite().dictionary("cvldata");
    EXPECT_EQ(record.keys(), (QStringList{"author", "command", "createDate", "documentid", "filepath", "lastEditDate",
                                          "operator", "size"}));
    // The stored type is checked by itself because toLongLong below would also convert a string or
    // a double.
    EXPECT_EQ(linkSuite().dictionary("cvldata")->value("size").typeId(), QMetaType::LongLong);
    EXPECT_EQ(record.value("size").toLongLong(), 5'000'000'000LL);
}

TEST(LinkHandOver, TheSecondWriteReplacesTheFirstAndTheReadLeavesIt)
{
    notify(kBudget);
    notify(kHook);
    EXPECT_EQ(fieldsOf(NotificationController::GetNotification2()), fieldsOf(kHook));
    EXPECT_EQ(fieldsOf(NotificationController::GetNotification2()), fieldsOf(kHook));
}

TEST(LinkHandOver, TheConsumingReadGivesTheRecordOnce)
{
    notify(kBudget);
    EXPECT_EQ(fieldsOf(NotificationController::GetNotification()), fieldsOf(kBudget));
    EXPECT_EQ(fieldsOf(NotificationController::GetNotification()), fieldsOf(Link{}));
}

TEST(LinkHandOver, UpdateChangesOnlyAStoredRecord)
{
    // Needs a suite without a record: the first Update must then store nothing.
    NotificationController::Update("open", "/a", "1", 1, "o", "a", "m", "c");
    EXPECT_FALSE(linkSuite().value("cvldata").has_value());
    notify(kBudget);
    NotificationController::Update(kHook.command, kHook.filepath, kHook.documentid, kHook.fileSize,
                                   kHook.operatorName, kHook.authorName, kHook.modifiedDate, kHook.creationDate);
    EXPECT_EQ(fieldsOf(NotificationController::GetNotification2()), fieldsOf(kHook));
}

TEST(LinkHandOver, ARecordWithoutCreationDateIsReadButOneMissingARequiredEntryIsNot)
{
    notify(kBudget);
    QVariantMap record = *linkSuite().dictionary("cvldata");
    record.remove("createDate");
    ASSERT_TRUE(linkSuite().setValue("cvldata", record));
    Link expected = kBudget;
    expected.creationDate.clear();
    EXPECT_EQ(fieldsOf(NotificationController::GetNotification2()), fieldsOf(expected));

    for (const char* broken : {"size", "command", "author"}) {
        QVariantMap incomplete = record;
        // insert replaces the entry, so the key stays but holds a bool. QVariant would convert
        // true to "true" or 1, so the reader has to check the type to refuse the record and return
        // an empty Link.
        incomplete.insert(broken, QVariant(true));
        ASSERT_TRUE(linkSuite().setValue("cvldata", incomplete));
        EXPECT_EQ(fieldsOf(NotificationController::GetNotification2()), fieldsOf(Link{})) << broken;
    }
    ASSERT_TRUE(linkSuite().setValue("cvldata", QString("no record")));
    EXPECT_EQ(fieldsOf(NotificationController::GetNotification()), fieldsOf(Link{}));
    NotificationController::removecvldlkdata();
    EXPECT_TRUE(linkSuite().value("cvldata").has_value()) << "a value that is no record is left alone";
}

TEST(LinkHandOver, RemovalClearsTheRecord)
{
    // Removing when nothing is stored must not disturb the Notify that follows.
    NotificationController::removecvldlkdata();
    notify(kBudget);
    NotificationController::removecvldlkdata();
    EXPECT_FALSE(linkSuite().value("cvldata").has_value());
}

TEST(DownloadDirectory, IsReadOnceAndTheLastPublicationWins)
{
    EXPECT_EQ(NotificationController::GetDownloadDirectory(), QString());
    NotificationController::NotifyDownDirectory("/home/u/Documents/Corvane/");
    NotificationController::NotifyDownDirectory("/home/u/Corvane/");
    EXPECT_EQ(UserDefaults("com.corvane.corvaneAgent").dictionary("downloadpath"),
              (QVariantMap{{"downloadpath", "/home/u/Corvane/"}}));
    EXPECT_EQ(NotificationController::GetDownloadDirectory(), "/home/u/Corvane/");
    EXPECT_EQ(NotificationController::GetDownloadDirectory(), QString());
}
