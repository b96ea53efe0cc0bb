/*
 * Tests the picker's address functions on literal values, without a server or a window: reading a
 * reply's query, taking the action from it, finding a document's library and building the request
 * address.
 */
#include "PickerAddress.h"

#include <gtest/gtest.h>

namespace {

struct ReplyCase {
    const char* name;
    const char* address;
    QMap<QString, QString> items;
};

class PickerReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(PickerReply, ReadsTheQueryAsThePageWroteIt)
{
    EXPECT_EQ(PickerAddress::replyItems(QUrl(QString::fromUtf8(GetParam().address))), GetParam().items);
}

// Items apply from left to right. In selected=LIB!1&selected the first sets the value and the
// second, having no equals sign, removes it, which leaves an empty map; selected= keeps an empty
// value.
INSTANTIATE_TEST_SUITE_P(
    Addresses, PickerReply,
    testing::Values(
        ReplyCase{"Selection", "https://s/dialogs/file-picker/index.html?action=0&selected=LIB!123.4",
                  {{"action", "0"}, {"selected", "LIB!123.4"}}},
        ReplyCase{"LaterItemWins", "https://s/i.html?action=cancel&action=0", {{"action", "0"}}},
        ReplyCase{"ItemWithoutValueRemoves", "https://s/i.html?selected=LIB!1&selected", {}},
        ReplyCase{"EmptyValueStays", "https://s/i.html?selected=", {{"selected", ""}}},
        ReplyCase{"EscapesDecodedPlusKept", "https://s/i.html?action=%200%0A&selected=A%21B+C",
                  {{"action", " 0\n"}, {"selected", "A!B+C"}}},
        ReplyCase{"NoQuery", "https://s/dialogs/file-picker/index.html", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PickerReplyAction, IsTrimmedAndAbsentWithoutTheItem)
{
    // An empty action and a missing one stay distinct: the first gives an empty string, the second
    // no value.
    EXPECT_EQ(PickerAddress::actionOf({{"action", " \t0\r\n"}}), QString("0"));
    EXPECT_EQ(PickerAddress::actionOf({{"action", ""}}), QString());
    EXPECT_EQ(PickerAddress::actionOf({{"selected", "LIB!1"}}), std::nullopt);
}

TEST(PickerDatabase, IsTheLibraryOnlyForExactlyOneSeparator)
{
    // In !5 there is one separator, but nothing stands before it, so the library is empty.
    const std::pair<QString, QString> cases[] = {
        {"LIB!123", "LIB"}, {"LIB!123.4", "LIB"}, {"123", ""}, {"A!B!C", ""}, {"!5", ""}, {"", ""}};
    for (const auto& [id, library] : cases)
        EXPECT_EQ(PickerAddress::getDatabase(id), library) << id.toStdString();
}

TEST(PickerRequest, EncodesBlanksButNotCommas)
{
    // The old query is replaced, not extended, and the items keep their order.
    EXPECT_EQ(PickerAddress::withQuery("https://h:8443/dialogs/file-picker/index.html?old=1",
                                       {{"types", "folder,folder_shortcut"}, {"start", "Recent Matters"}}),
              "https://h:8443/dialogs/file-picker/index.html?types=folder,folder_shortcut&start=Recent%20Matters");
}

}  // namespace
