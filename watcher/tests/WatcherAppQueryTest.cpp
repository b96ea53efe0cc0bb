/*
 * Checks how the text of a URL becomes parameters, and how a process id and an automation request
 * are read from it. The functions are static and called directly, so no watcher runs and a case is
 * just a text and its expected value. The rules for repeated and bare items, tested first, also
 * decide which process id counts.
 */
#include "UserActionWatcherAutomation.h"

#include <gtest/gtest.h>

namespace {

using Parameters = UserActionWatcherAutomation::Parameters;

struct QueryCase {
    const char* name;
    QString url;
    Parameters expected;
};

class WatcherAppQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(WatcherAppQuery, ReadsTheItemsInOrder)
{
    EXPECT_EQ(UserActionWatcherAutomation::getOutputQueryParameters(GetParam().url), GetParam().expected);
}

// Items act on the result from left to right: "a=1&a" stores a and then removes it, while "a="
// keeps a with an empty value. Decoding comes after the split, so the "%3D" at the end of a value
// becomes "=" without separating anything. An invalid escape such as "%zz" gives no parameters at
// all.
INSTANTIATE_TEST_SUITE_P(
    Items, WatcherAppQuery,
    testing::Values(QueryCase{"Plain", "corvOpen://h?a=1&b=2", {{"a", "1"}, {"b", "2"}}},
                    QueryCase{"LaterItemWins", "corvOpen://h?a=1&a=2", {{"a", "2"}}},
                    QueryCase{"BareItemRemoves", "corvOpen://h?a=1&a", {}},
                    QueryCase{"EmptyValueIsKept", "corvOpen://h?a=", {{"a", ""}}},
                    QueryCase{"BareItemThenValue", "corvOpen://h?a&a=3", {{"a", "3"}}},
                    QueryCase{"PlusStaysPlus", "corvOpen://h?a=x+y", {{"a", "x+y"}}},
                    QueryCase{"PercentDecoded", "corvOpen://h?file%20name=%2Ftmp%2Fa%20b.docx%3D", {{"file name", "/tmp/a b.docx="}}},
                    QueryCase{"ValueWithEquals", "corvOpen://h?a=b=c", {{"a", "b=c"}}},
                    QueryCase{"NoQuery", "corvOpen://h/path", {}},
                    QueryCase{"NotAUrl", "corvOpen://h?a=%zz b", {}}),
    [](const testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

struct ProcessIdCase {
    const char* name;
    QString query;
    // No value means that the text is not a usable id, which differs from the valid id 0.
    std::optional<std::int32_t> expected;
};

class WatcherAppProcessId : public testing::TestWithParam<ProcessIdCase> {};

TEST_P(WatcherAppProcessId, IsASigned32BitDecimal)
{
    // The id passes through the query parser first, so "%2B12" arrives as "+12" and is read as 12.
    const Parameters parameters =
        UserActionWatcherAutomation::getOutputQueryParameters("corvNotify://h?" + GetParam().query);
    EXPECT_EQ(UserActionWatcherAutomation::processID(parameters), GetParam().expected);
}

// The limits are those of a signed 32-bit number: 2147483647 is taken and 2147483648 is refused,
// not wrapped. A leading blank is refused too, not skipped.
INSTANTIATE_TEST_SUITE_P(
    Values, WatcherAppProcessId,
    testing::Values(ProcessIdCase{"Digits", "processid=1234", 1234}, ProcessIdCase{"Plus", "processid=%2B12", 12},
                    ProcessIdCase{"Minus", "processid=-7", -7}, ProcessIdCase{"Zero", "processid=0", 0},
                    ProcessIdCase{"Largest", "processid=2147483647", 2147483647},
                    ProcessIdCase{"Smallest", "processid=-2147483648", std::numeric_limits<std::int32_t>::min()},
                    ProcessIdCase{"Beyond32Bits", "processid=2147483648", std::nullopt},
                    ProcessIdCase{"Hexadecimal", "processid=0x10", std::nullopt},
                    ProcessIdCase{"Blank", "processid=%2012", std::nullopt},
                    ProcessIdCase{"Empty", "processid=", std::nullopt},
                    ProcessIdCase{"LaterWins", "processid=12&processid=34", 34},
                    ProcessIdCase{"LaterBareRemoves", "processid=12&processid", std::nullopt}),
    [](const testing::TestParamInfo<ProcessIdCase>& info) { return info.param.name; });

TEST(WatcherAppAutomationRequest, IsReadOnlyWhenAutomationIsExactlyTrue)
{
    // "%252F" is decoded once, to "%2F", and must not be decoded again to a slash. "TRUE" does not
    // count as true, so terminate stays off.
    const auto on = UserActionWatcherAutomation::getAutomationParameters(
        "corvOpen://h?automation=true&filename=%252Ftmp%252Fa.docx&loadcache=true&terminate=TRUE");
    EXPECT_TRUE(on.isAutomationEnabled);
    EXPECT_EQ(on.fileName, "%2Ftmp%2Fa.docx");
    EXPECT_TRUE(on.loadCacheData);
    EXPECT_FALSE(on.isTerminate);

    // With automation itself not switched on, the other switches are ignored even though they are
    // exactly "true".
    const auto capitals =
        UserActionWatcherAutomation::getAutomationParameters("corvOpen://h?automation=TRUE&loadcache=true&terminate=true");
    EXPECT_FALSE(capitals.isAutomationEnabled);
    EXPECT_FALSE(capitals.loadCacheData);
    EXPECT_FALSE(capitals.isTerminate);
    EXPECT_TRUE(capitals.fileName.isEmpty());
}

}  // namespace
