#include "UnsentEdits.h"

#include "Support/TestFiles.h"

#include <gtest/gtest.h>

// Without a store no file of the checkout folder is known to be on the server:
// the user is asked about each of their documents and drafts, at any depth,
// and about nothing the suite or an editor keeps beside them.
TEST(UnsentEdits, NamesTheUsersDocumentsAndDraftsButNotTheSuitesSideFilesNorLockFiles)
{
    const QString folder = UnsentEdits::checkoutFolder();
    const QStringList documents{"Report (1234.v2).docx", "draft.txt", ".my notes.txt", "settings.prf",
                                "backup/Report (1234.v2)_backup - 2026-12-28 05.06.07.docx"};
    const QStringList others{".Report (1234.v2).prf", ".~lock.Report (1234.v2).docx#",
                             "backup/.Report (1234.v2)_backup - 2026-12-28 05.06.07.prf"};
    for (const QString& name : documents + others)
        CorvaneTest::writeBytes(folder + '/' + name, "bytes");

    QStringList expected;
    for (const QString& name : documents)
        expected << folder + '/' + name;
    expected.sort();
    EXPECT_EQ(UnsentEdits::documents().join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}
