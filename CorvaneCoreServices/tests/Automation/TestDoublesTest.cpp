/*
 * Pins the behaviour of three doubles: what a test writes stays inside the double, and neither the
 * keychain store, a defaults suite nor a second instance sees it. The keychain and defaults tests
 * build fresh objects, whereas the command line list belongs to the whole process.
 */
#include "Doubles/MockCommandLine.h"
#include "Doubles/MockKeychainWrapper.h"
#include "Doubles/MockUserDefaults.h"

#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(MockKeychainWrapper, KeepsItemsInItsDataAndRecordsEachCall)
{
    // The read through Keychain::store() further down goes to this store, so an item that leaked
    // out of the double would show up there.
    Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
    MockKeychainWrapper keychain;
    EXPECT_FALSE(keychain.addInvoked || keychain.findInvoked || keychain.deleteInvoked);
    EXPECT_TRUE(keychain.data.isEmpty());

    EXPECT_TRUE(keychain.add("Password", "pw"));
    EXPECT_TRUE(keychain.addInvoked);
    EXPECT_EQ(keychain.find("Password"), "pw");
    EXPECT_TRUE(keychain.findInvoked);
    EXPECT_FALSE(Keychain::store().read("Corvane Vell For Mac", "Password").has_value()) << "no keychain touched";

    EXPECT_TRUE(keychain.deleteItem("Password"));
    EXPECT_TRUE(keychain.deleteInvoked);
    EXPECT_EQ(keychain.find("Password"), std::nullopt);
    EXPECT_TRUE(keychain.deleteItem("absent"));

    // Written straight into the map, since add() takes only text. A number is no text, so find()
    // reports nothing and deleteItem() leaves the entry.
    keychain.data.insert("number", QVariant(3));
    EXPECT_EQ(keychain.find("number"), std::nullopt);
    keychain.deleteItem("number");
    EXPECT_TRUE(keychain.data.contains("number")) << "only a text is deleted";
}

TEST(MockUserDefaults, ReadsAndWritesOnlyItsOwnData)
{
    MockUserDefaults named("com.corvane.corvanevell");
    MockUserDefaults transient = MockUserDefaults::transientDefaults();
    EXPECT_EQ(named.suiteName(), "UnitTest");
    EXPECT_TRUE(named.synchronize());

    ASSERT_TRUE(named.setValue("flag", true));
    EXPECT_EQ(named.boolean("flag"), true);
    EXPECT_EQ(named.value("flag")->typeId(), QMetaType::Bool);
    EXPECT_FALSE(transient.value("flag").has_value()) << "two doubles share nothing";
    EXPECT_FALSE(UserDefaults("com.corvane.corvanevell").value("flag").has_value());
    EXPECT_FALSE(QFileInfo::exists(UserDefaults::suiteFilePath("UnitTest")));

    // An invalid QVariant keeps its key but has no value, so dictionaryRepresentation() below
    // lists "flag" alone.
    ASSERT_TRUE(named.setValue("nothing", QVariant()));
    EXPECT_TRUE(named.data.contains("nothing"));
    EXPECT_FALSE(named.value("nothing").has_value());
    EXPECT_EQ(named.integer("nothing"), std::nullopt);
    EXPECT_EQ(named.dictionaryRepresentation().keys(), QStringList{"flag"});
}

TEST(MockCommandLine, IsEmptyUntilAListIsSet)
{
    // Holds only while nothing in this process has called setArguments(); no call takes the list
    // back to unset.
    EXPECT_EQ(MockCommandLine::argc(), 0);
    EXPECT_TRUE(MockCommandLine::arguments().isEmpty());
    MockCommandLine::setArguments({"corvane-agent", "-Automation", "YES"});
    EXPECT_EQ(MockCommandLine::argc(), 3);
    EXPECT_EQ(MockCommandLine::arguments().at(2), "YES");
}
