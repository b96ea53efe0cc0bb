#include "Launch/LaunchContext.h"

#include <gtest/gtest.h>

namespace {

// The program's main() sets the launch context once, for the one action its
// process carries out; a case starts with the context of a process that has
// not been launched yet, whatever the cases before it launched.
class FreshLaunchListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        LaunchContext::setLaunchArguments({});
        LaunchContext::setSelectedDirectoryforDocumentDownload(std::nullopt);
    }
};

[[maybe_unused]] const bool g_freshLaunchInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshLaunchListener);
    return true;
}();

}  // namespace
