#include "LaunchServices.h"

#include "Support/ChildMode.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <gtest/gtest.h>

namespace {

const QString kScheme = QStringLiteral("corvtest");

QString applications()
{
    return CorvaneTest::homePath(".local/share/applications");
}

// A desktop entry in the test's own applications folder that opens URLs of
// `scheme`, entered in the folder's index as an install enters it.
void writeHandler(const QString& id, const QString& scheme)
{
    CorvaneTest::writeBytes(applications() + '/' + id, "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() +
                                                          "\nExec=/bin/true %u\nMimeType=x-scheme-handler/" +
                                                          scheme.toUtf8() + ";\n");
    CorvaneTest::TestProcess index("update-desktop-database", {applications()});
    ASSERT_TRUE(index.waitForExit(std::chrono::seconds(10)));
    ASSERT_EQ(index.exitCode(), 0);
}

TEST(AgentLaunchServices, ASchemeNoApplicationHandlesHasNoHandlers)
{
    EXPECT_TRUE(LaunchServices::applicationsForURLScheme("corvane-no-such-scheme").isEmpty());
    EXPECT_EQ(LaunchServices::defaultApplicationForURLScheme("corvane-no-such-scheme"), std::nullopt);
}

TEST(AgentLaunchServices, TheApplicationMadeTheDefaultIsTheDefaultHandler)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    writeHandler("corvane-first.desktop", kScheme);
    writeHandler("corvane-second.desktop", kScheme);
    writeHandler("corvane-other.desktop", "corvother");

    QStringList handlers = LaunchServices::applicationsForURLScheme(kScheme);
    handlers.sort();
    EXPECT_EQ(handlers, (QStringList{"corvane-first.desktop", "corvane-second.desktop"}));

    ASSERT_TRUE(LaunchServices::setDefaultApplicationForURLScheme("corvane-second.desktop", kScheme));
    EXPECT_EQ(LaunchServices::defaultApplicationForURLScheme(kScheme), "corvane-second.desktop");
    ASSERT_TRUE(LaunchServices::setDefaultApplicationForURLScheme("corvane-first.desktop", kScheme));
    EXPECT_EQ(LaunchServices::defaultApplicationForURLScheme(kScheme), "corvane-first.desktop");
    EXPECT_EQ(LaunchServices::defaultApplicationForURLScheme("corvother"), "corvane-other.desktop");
}

TEST(AgentLaunchServices, AnApplicationThatIsNotInstalledCannotBecomeTheDefault)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    EXPECT_FALSE(LaunchServices::setDefaultApplicationForURLScheme("corvane-missing.desktop", kScheme));
    EXPECT_EQ(LaunchServices::defaultApplicationForURLScheme(kScheme), std::nullopt);
}

}  // namespace
