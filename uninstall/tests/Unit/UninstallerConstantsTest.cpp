/*
 * Pins down the fixed data of the uninstaller: the task table, the conversions between raw values
 * and enums, and the texts and path lists, down to their counts and blanks.
 */
#include "UninstallerConstants.h"

#include <gtest/gtest.h>

using C = UninstallerConstants;

TEST(UninstallerConstants, TheTableHasFourteenTasksNumberedWithoutGaps)
{
    ASSERT_EQ(C::TaskList().size(), 14);
    for (int number = 0; number < 14; ++number) {
        const auto task = C::task(number);
        ASSERT_TRUE(task) << number;
        EXPECT_TRUE(fromRawValue<C::Operation>(task->value("operation"))) << number;
        EXPECT_FALSE(task->value("description").isEmpty()) << number;
    }
    // Cut to 32 bits, 1 << 32 would be 0 and (1 << 32) + 3 would be 3, both valid tasks, so the
    // lookup must check the range before it narrows the number.
    for (const long long number : {-1LL, 14LL, (1LL << 32), (1LL << 32) + 3})
        EXPECT_FALSE(C::task(number)) << number;
    EXPECT_EQ(C::task(3)->value("path"), QString());
}

TEST(UninstallerConstants, RawValuesMatchExactly)
{
    EXPECT_EQ(fromRawValue<C::Operation>(u"unload"), C::Operation::unload);
    EXPECT_FALSE(fromRawValue<C::Operation>(u"Unload"));
    EXPECT_EQ(fromRawValue<C::FoldersToBeRemove>(u""), C::FoldersToBeRemove::none);
    EXPECT_FALSE(fromRawValue<C::FoldersToBeRemove>(u"filesInScriptFolder"));
    // Raw values count from 0 and the names from 1: Task1 is 0, Task20 is 19, and the raw value 20
    // has no task.
    EXPECT_EQ(rawValue(C::Task::Task20), 19);
    EXPECT_EQ(fromRawValue<C::Task>(0), C::Task::Task1);
    EXPECT_FALSE(fromRawValue<C::Task>(20));
}

// Lines the uninstaller shows one by one, and near-duplicates that are separate entries.
TEST(UninstallerConstants, TextsAndListsKeepTheirLinesAndNearDuplicates)
{
    const QStringList services = C::task(10)->value("description").split('\n');
    EXPECT_EQ(services.size(), 12);
    EXPECT_EQ(services.last(), " - Save e-mail message");
    const QStringList userFiles = C::task(11)->value("description").split('\n');
    ASSERT_EQ(userFiles.size(), 7);
    // The first six of the seven lines end in a blank, which trimming the text would lose.
    for (int line = 0; line < 6; ++line)
        EXPECT_TRUE(userFiles[line].endsWith(' ')) << line;
    EXPECT_EQ(userFiles.last(), "Removing application state from the system");

    EXPECT_EQ(C::FilesInScriptFolder().size(), 20);
    EXPECT_EQ(C::FilesInScriptFolder().last(), "/Library/Application Support/Corvane");
    EXPECT_EQ(C::FilesInCorvaneFolder().size(), 7);
    EXPECT_EQ(C::syncDiskApps().size(), 3);
    EXPECT_EQ(C::workflowFilesAtUserLevel().size(), 19);
    EXPECT_EQ(C::workflowFilesAtRootLevel().size(), 57);
    // The first two names differ by a single blank before the extension and are still separate
    // files, so the list must not be trimmed or merged.
    EXPECT_TRUE(C::workflowFilesAtRootLevel().contains("/Library/Services/Insert Hyperlink.workflow"));
    EXPECT_TRUE(C::workflowFilesAtRootLevel().contains("/Library/Services/Insert Hyperlink .workflow"));
    EXPECT_TRUE(C::workflowFilesAtRootLevel().contains("/Library/Services/Insert Attachment from Corvane Vell...  .workflow"));
    EXPECT_EQ(C::task(6)->value("path"), "/Library/Application Support/Corvane/Script/.start server.app ");
}
