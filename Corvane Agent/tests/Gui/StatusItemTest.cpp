/*
 * Checks that the status item's tooltip is the agent's name, version and build, followed by a
 * phrase for the latest badge count alone.
 */
#include "AgentStatusItem.h"
#include "BundleInformation.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct BadgeCase {
    std::int64_t count;
    const char* pending;
};

// The pending check-ins as the item's tooltip names them, whatever came before.
TEST(AgentStatusItemBadge, TheTooltipNamesThePendingCheckInsOfTheLatestCount)
{
    const QString agent = BundleInformation::updateBundleName() + ' ' + BundleInformation::versionNumber() + " (" +
                          BundleInformation::buildNumber() + ')';
    AgentStatusItem statusItem;
    EXPECT_EQ(statusItem.toolTip(), agent);
    // One item takes the counts in turn, so a phrase left over from the step before would show: 0
    // after 3 must bring back the bare name, and -1 counts as none.
    for (const BadgeCase& step : {BadgeCase{1, " - 1 pending check-in"}, BadgeCase{3, " - 3 pending check-ins"},
                                  BadgeCase{0, ""}, BadgeCase{2, " - 2 pending check-ins"}, BadgeCase{-1, ""}}) {
        statusItem.showBadgeCount(step.count);
        EXPECT_EQ(statusItem.toolTip(), agent + step.pending) << step.count;
    }
}

}  // namespace
