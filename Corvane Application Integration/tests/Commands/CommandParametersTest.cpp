/*
 * Checks how the commands and the command line reader take their input, with no server configured.
 * The document commands are made afresh from factories and run through a table of "docs" values,
 * then through repeated calls on one object to show which ids survive. The fixed-answer commands
 * and WCmdLineArgs follow, the latter judged by the link it yields and by what it adds to the log.
 */
#include "Commands/CheckInCmd.h"
#include "Commands/CheckOutCmd.h"
#include "Commands/DownloadDocumentsCmd.h"
#include "Commands/FixedAnswerCommands.h"
#include "Commands/WCmdLineArgs.h"

#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using IdList = std::optional<QStringList>;

// An empty documentIDs value means that the command holds no list at all, which differs from
// holding an empty list.
struct ParameterCase {
    const char* name;
    QVariantMap params;
    bool initialized;
    IdList documentIDs;
};

const QStringList kIds{"LIB!1234.2", "LIB!4711.1"};

// Factories rather than objects, since ids persist from one initialize call to the next and would
// leak between rows.
std::vector<std::pair<const char*, std::function<std::unique_ptr<DocumentCommand>()>>> documentCommands()
{
    return {{"download", [] { return std::make_unique<DownloadDocumentsCmd>(); }},
            {"check-out", [] { return std::make_unique<CheckOutCmd>(); }},
            {"check-in", [] { return std::make_unique<CheckInCmd>(); }}};
}

}  // namespace

TEST(LinkCommandsParameters, TheDocumentCommandsTakeOnlyAListOfTexts)
{
    // An empty dictionary leaves the command's initial empty list alone. Other dictionaries
    // without a usable "docs" entry clear the list to no value, and one number among the texts
    // rejects the whole list, not just that element. An empty list is stored but still counts as
    // not initialised.
    const ParameterCase cases[] = {
        {"empty dictionary", {}, false, QStringList()},
        {"docs as one text", {{"docs", "LIB!1234.2"}}, false, std::nullopt},
        {"docs as a list with a number", {{"docs", QVariantList{"LIB!1234.2", 4711}}}, false, std::nullopt},
        {"docs as a list of ids", {{"docs", kIds}}, true, kIds},
        {"docs as a variant list of ids", {{"docs", QVariantList{"LIB!1234.2", "LIB!4711.1"}}}, true, kIds},
        {"docs as an empty list", {{"docs", QStringList()}}, false, QStringList()},
        {"no docs entry", {{"ids", kIds}}, false, std::nullopt},
    };
    for (const auto& [commandName, make] : documentCommands()) {
        for (const ParameterCase& row : cases) {
            SCOPED_TRACE(std::string(commandName) + ": " + row.name);
            const std::unique_ptr<DocumentCommand> command = make();
            EXPECT_EQ(command->initialize(row.params), row.initialized);
            EXPECT_EQ(command->update(), row.initialized);
            EXPECT_EQ(command->documentIDs(), row.documentIDs);
        }
    }
}

TEST(LinkCommandsParameters, AnEmptyDictionaryKeepsTheIdsAndNoIdsRequestNothing)
{
    for (const auto& [commandName, make] : documentCommands()) {
        SCOPED_TRACE(commandName);
        const std::unique_ptr<DocumentCommand> command = make();
        ASSERT_TRUE(command->initialize({{"docs", kIds}}));
        // The same call returns false on a new command; here it succeeds because ids are already
        // held.
        EXPECT_TRUE(command->initialize({}));
        EXPECT_EQ(command->documentIDs(), kIds);

        // A number in "docs" discards the ids kept so far, so execute has nothing to work on.
        command->initialize({{"docs", 12}});
        // No server is configured: any request would fail, and none is made.
        EXPECT_EQ(command->execute(), CommandResult{});
    }
}

TEST(LinkCommandsParameters, TheFixedAnswerCommandsAcceptAnythingAndAnswerOneFailure)
{
    // One failed entry with empty texts, whatever the parameters were.
    const CommandResult fixed{{false}, {QString()}, {QString()}, {QString()}};
    TakeOfflineCmd takeOffline;
    PrintWebCmd printWeb;
    for (CommandProtocol* command : std::initializer_list<CommandProtocol*>{&takeOffline, &printWeb}) {
        EXPECT_TRUE(command->initialize({{"docs", 12}}));
        EXPECT_TRUE(command->update());
        EXPECT_EQ(command->execute(), fixed);
    }
}

TEST(LinkCommandsParameters, TheCommandLineReaderTakesOnlyAnExactSlashL)
{
    const QString logs = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logs);
    // Counted in the log as literal text, so the spelling has to stay as it is logged.
    const char* notALink = "Parmeter is not CVL link";
    // The count and the argument list are passed separately and may disagree. With argc 2 even a
    // wrong switch goes unlogged, and a list too short for argc 3 yields an empty link without a
    // log entry.
    const struct {
        const char* name;
        std::int32_t argc;
        std::optional<QStringList> arguments;
        QString link;
        bool logsNotALink;
    } cases[] = {
        {"/L with argc 3", 3, QStringList{"prog", "/L", "cvl:dms=h"}, "cvl:dms=h", false},
        {"/l in lower case", 3, QStringList{"prog", "/l", "cvl:dms=h"}, "", true},
        {"argc 2", 2, QStringList{"prog", "/l", "cvl:dms=h"}, "", false},
        {"two arguments", 3, QStringList{"prog", "/L"}, "", false},
        {"no arguments", 3, std::nullopt, "", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The log grows across the rows, so only the difference made by this one is compared.
        const qsizetype loggedBefore = CorvaneTest::loggedContent(logs).count(notALink);
        WCmdLineArgs reader(row.argc, row.arguments);
        reader.Parse();
        EXPECT_EQ(reader.cvl(), row.link);
        EXPECT_EQ(CorvaneTest::loggedContent(logs).count(notALink) - loggedBefore, row.logsNotALink ? 1 : 0);
    }
}
