/*
 * Checks how the suite's desktop entries are taken out of association lists and how they are found
 * in the install's record. The two tests share kEntries: it is what the first removes and what the
 * second expects to be found.
 */
#include "DesktopRecords.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

struct ListCase {
    const char* name;
    QByteArray before;
    QByteArray after;
};

// GoogleTest finds this by its name and prints the case's name in place of its bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class DefaultApplicationsList : public testing::TestWithParam<ListCase> {};

// The order counts, since the second test compares whole lists: it is the order in which the
// record names them.
const QStringList kEntries{"corvane-integration.desktop", "corvane-uninstall.desktop"};

}  // namespace

TEST_P(DefaultApplicationsList, LosesTheSuitesEntriesAndKeepsEverythingElse)
{
    EXPECT_EQ(DesktopRecords::withoutEntries(GetParam().before, kEntries), GetParam().after);
}

// A line whose last handler goes is dropped with its type, while a list such as a;suite;b; becomes
// a;b; and keeps its closing semicolon.
INSTANTIATE_TEST_SUITE_P(
    Lists, DefaultApplicationsList,
    testing::Values(
        ListCase{"an association of the suite alone goes",
                 "[Default Applications]\nx-scheme-handler/cvl=corvane-integration.desktop\ntext/plain=gedit.desktop\n",
                 "[Default Applications]\ntext/plain=gedit.desktop\n"},
        ListCase{"other handlers of a type stay, in their order",
                 "[Added Associations]\napplication/x-corvane-dlk=a.desktop;corvane-integration.desktop;b.desktop;\n",
                 "[Added Associations]\napplication/x-corvane-dlk=a.desktop;b.desktop;\n"},
        ListCase{"names are compared whole",
                 "[Default Applications]\nx-scheme-handler/cvl=corvane-integration.desktop.old\n",
                 "[Default Applications]\nx-scheme-handler/cvl=corvane-integration.desktop.old\n"},
        ListCase{"headers, comments and other lines stay as they are",
                 "# mine\n[Removed Associations]\n\nnot an association\n", "# mine\n[Removed Associations]\n\nnot an association\n"}));

TEST(DesktopRecords, TheRegisteredEntriesAreTheDesktopEntriesOfApplicationFolders)
{
    const QString home = CorvaneTest::currentHome().home();
    // Of the four recorded files only the first and the last count. The second is no desktop
    // entry, and the third is one but lies in the autostart folder. The result holds bare file
    // names, without their folders.
    CorvaneTest::writeBytes(home + "/Library/Application Support/Corvane/registered-files.txt",
                            (home + "/.local/share/applications/corvane-integration.desktop\n" + home +
                             "/.local/share/mime/packages/corvane-document-link.xml\n" + home +
                             "/.config/autostart/corvane-watcher.desktop\n" + home +
                             "/.local/share/applications/corvane-uninstall.desktop\n")
                                .toUtf8());
    EXPECT_EQ(DesktopRecords::registeredEntries(), kEntries);
}
