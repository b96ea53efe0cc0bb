#include "HelperClient.h"

#include <gtest/gtest.h>

namespace {

struct EndCase {
    const char* name;
    // What the launched program does instead of serving: it ends at once.
    QString script;
    QString refusal;
    int exitStatus;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class HelperThatEnds : public testing::TestWithParam<EndCase> {};

}  // namespace

// Whether the helper ends before or after the request reaches it, the call
// gives no answer, the client counts the helper as ended, and what the helper
// said and its exit status are known.
TEST_P(HelperThatEnds, GivesNoAnswerAndCountsAsEnded)
{
    HelperClient client;
    ASSERT_TRUE(client.start("/bin/sh", {"-c", GetParam().script}));
    EXPECT_FALSE(client.getVersion());
    EXPECT_TRUE(client.hasEnded());
    EXPECT_EQ(client.refusal(), GetParam().refusal);
    EXPECT_FALSE(client.lastError().isEmpty());
    EXPECT_EQ(client.exitStatus(), GetParam().exitStatus);
    EXPECT_FALSE(client.getTotalNumberOfTasks());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HelperThatEnds,
    testing::Values(EndCase{"RefusedAuthorization", "exit 126", {}, 126},
                    EndCase{"RefusedPeer", "echo '{\"refused\": \"Codesign certificate validation failed\"}'; exit 1",
                            "Codesign certificate validation failed", 1}));
