/*
 * Checks storing, finding and deleting text through KeychainWrapper on top of an in-memory store.
 * Each parameterised test runs twice, with the store declared persistent or not, and gets a new
 * store in SetUp, so no entries carry over from one test to the next.
 */
#include "Foundation/KeychainWrapper.h"

#include "Platform/Keychain.h"

#include <gtest/gtest.h>

namespace {

class KeychainWrapperTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { Keychain::setStore(std::make_unique<MemoryKeychainStore>(), GetParam()); }
    bool persistent() const { return GetParam(); }
    KeychainWrapper wrapper;
};

}  // namespace

TEST_P(KeychainWrapperTest, AddReplacesAndFindReadsBack)
{
    // Without a persistent store add returns false, yet the value is kept and found below. False
    // therefore does not mean that the text was lost.
    EXPECT_EQ(wrapper.add("k", "a"), persistent());
    EXPECT_EQ(wrapper.add("k", "b"), persistent());
    EXPECT_EQ(wrapper.find("k"), "b");
    // Reads past the wrapper to fix the service name and key under which entries are filed.
    EXPECT_EQ(Keychain::store().read("Corvane Vell For Mac", "k"), QByteArray("b"));
    EXPECT_TRUE(wrapper.deleteItem("k"));
    EXPECT_EQ(wrapper.find("k"), std::nullopt);
}

TEST_P(KeychainWrapperTest, MissingKeysAndEmptyValues)
{
    EXPECT_EQ(wrapper.find("never"), std::nullopt);
    EXPECT_FALSE(wrapper.deleteItem("never"));
    wrapper.add("empty", "");
    // An empty value is a found entry, unlike the empty optional for a missing key.
    EXPECT_EQ(wrapper.find("empty"), QString(""));
}

TEST_P(KeychainWrapperTest, KeepsTextExactlyAndRefusesBytesThatAreNoText)
{
    // Includes a byte order mark and null characters, in the middle and near the end, which C
    // string handling would cut off.
    const QString text = QStringLiteral("\uFEFFpa\u0000ss wörd\n").append(QChar(0)).append("🙂");
    wrapper.add("exact", text);
    EXPECT_EQ(wrapper.find("exact"), text);
    Keychain::store().write("Corvane Vell For Mac", "binary", QByteArray("\xff\xfe\x80", 3));
    EXPECT_EQ(wrapper.find("binary"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Keychains, KeychainWrapperTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Persistent" : "MemoryOnly";
                         });

TEST(KeychainWrapper, StartsWithoutAccessGroupUnderTheProductsService)
{
    const KeychainWrapper wrapper;
    EXPECT_EQ(wrapper.accessGroup, std::nullopt);
    EXPECT_EQ(wrapper.serviceName, "Corvane Vell For Mac");
    EXPECT_TRUE(wrapper.sharedAppPaths.isEmpty());
}
