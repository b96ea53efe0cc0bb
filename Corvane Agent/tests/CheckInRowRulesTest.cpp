/*
 * Pins down the rules that turn a stored check-in record into a row: which saving choices an error
 * code leaves, which codes ask for a folder, how file names are cleaned, which records are listed
 * and what texts they show. The functions are called directly on tables of input and expected
 * output, without a window. The filter also depends on the server set in Global and on real files
 * in the test home, so both are prepared before it is called.
 */
#include "CheckInRowActions.h"
#include "CheckInRowContent.h"

#include "Session/Global.h"
#include "Support/TestFiles.h"
#include "Support/Unprivileged.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Option = Constants::ResolveConflictOption;

// Builds one entry of the error code map. An invalid QVariant leaves its key out altogether, which
// lets the cases tell a missing key from one with an unusable value.
QVariantMap entry(const QVariant& mappingCode, const QVariant& resolveOptions)
{
    QVariantMap values;
    if (mappingCode.isValid())
        values.insert("Mapping code", mappingCode);
    if (resolveOptions.isValid())
        values.insert("Resolve options", resolveOptions);
    return values;
}

TEST(CheckInResolution, TheErrorCodeMapRestrictsTheSavingChoices)
{
    struct Case {
        const char* name;
        QVariantMap map;
        long long mappingCode;
        Option expected;
    };
    // An entry matches by its mapping code, and one without a code counts as 3000. In the matching
    // entry 0 gives a new document, 1 a new version and another integer both; missing options or
    // the string "1" count as 0. So "text", read as an empty entry, matches 3000 and gives
    // NewDocument. Without a match both choices stay open. Where two entries match, the lower key
    // wins, because QVariantMap iterates in key order.
    const QList<Case> cases = {
        {"EmptyMap", {}, 3000, Option::NewDocumentAndNewVersion},
        {"NoEntryMatches", {{"409", entry(3010, 1)}}, 3011, Option::NewDocumentAndNewVersion},
        {"OnlyNewDocument", {{"409", entry(3010, 0)}}, 3010, Option::NewDocument},
        {"OnlyNewVersion", {{"409", entry(3010, 1)}}, 3010, Option::NewVersion},
        {"BothForAnyOtherValue", {{"409", entry(3010, 7)}}, 3010, Option::NewDocumentAndNewVersion},
        {"NoResolveOptions", {{"409", entry(3010, QVariant())}}, 3010, Option::NewDocument},
        {"ResolveOptionsNotAnInteger", {{"409", entry(3010, "1")}}, 3010, Option::NewDocument},
        {"EntryWithoutCodeMatchesTheDefault", {{"409", entry(QVariant(), 1)}}, 3000, Option::NewVersion},
        {"EntryWithoutCodeMatchesNoOther", {{"409", entry(QVariant(), 1)}}, 3010, Option::NewDocumentAndNewVersion},
        {"NotADictionaryCountsAsEmpty", {{"409", "text"}}, 3000, Option::NewDocument},
        {"FirstMatchDecides", {{"1", entry(QVariant(), 1)}, {"2", entry(3000, 7)}}, 3000, Option::NewVersion},
        {"FirstMatchDecidesTheOtherWay", {{"1", entry(3000, 7)}, {"2", entry(QVariant(), 1)}}, 3000,
         Option::NewDocumentAndNewVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckInRowActions::getResolutionOption(c.mappingCode, c.map), c.expected);
    }
}

TEST(CheckInResolution, AFailedFolderLookupLetsTheUserChooseOnlyForItsCodes)
{
    for (const long long code : {3000, 3004, 3025})
        EXPECT_TRUE(CheckInRowActions::asksForFolder(code)) << code;
    // 3001 and 3003 lie between accepted codes, so the rule is a list of single codes and not a
    // range from 3000 to 3025.
    for (const long long code : {3001, 3003, 3026})
        EXPECT_FALSE(CheckInRowActions::asksForFolder(code)) << code;
}

TEST(CheckInRowNames, NumberAndVersionLeaveTheNames)
{
    struct Case {
        QString path;
        QString display;
        QString trimmed;
    };
    // The display name loses one trailing group in parentheses, whatever it holds: "a (1) (2).txt"
    // becomes "a (1).txt". A name that is nothing but a group keeps it, and the dot is added even
    // without an extension, hence "Notes.". Trimming removes only a number and version group such
    // as "(1234.v2)" and leaves "(final)" alone; if nothing stands before that group the result is
    // empty, extension included.
    const QList<Case> cases = {
        {"/c/Report (copy).docx", "Report.docx", "Report (copy).docx"},
        {"/c/Report.docx", "Report.docx", "Report.docx"},
        {"/c/(copy).pdf", "(copy).pdf", "(copy).pdf"},
        {"/c/a (1) (2).txt", "a (1).txt", "a (1) (2).txt"},
        {"/c/Notes", "Notes.", "Notes"},
        {"/c/Budget (1234.v2).xlsx", "Budget.xlsx", "Budget.xlsx"},
        {"/c/Budget (final).xlsx", "Budget.xlsx", "Budget (final).xlsx"},
        {"/c/(1234.v2).xlsx", "(1234.v2).xlsx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(CheckInRowContent::displayName(c.path), c.display);
        EXPECT_EQ(CheckInRowActions::trimDocNumAndVersionFromFileName(QFileInfo(c.path).fileName()), c.trimmed);
    }
}

TEST(CheckInRowFilter, KeepsRecordsOfTheSignedInServerWhoseFileIsWritableOrMissing)
{
    // The filter compares each record's server with this global value, so it must be set first.
    // The comparison respects letter case: "Docs.Example" is dropped.
    Global::setServerURL("docs.example");
    const QString writable = CorvaneTest::writeHomeFile("Writable.docx", "w");
    const QString readOnly = CorvaneTest::writeHomeFile("ReadOnly.docx", "r");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner));
    const QString missing = CorvaneTest::homePath("Missing.docx");
    // The second record lacks the documentid key and is dropped, while the last has the key with a
    // null value and is kept.
    const QList<QVariantMap> records = {
        {{"documentid", "kept"}, {"server", "docs.example"}, {"fullfilepath", writable}},
        {{"server", "docs.example"}, {"fullfilepath", writable}},
        {{"documentid", "other case"}, {"server", "Docs.Example"}, {"fullfilepath", writable}},
        {{"documentid", "no server"}, {"server", QVariant()}, {"fullfilepath", writable}},
        {{"documentid", "no path"}, {"server", "docs.example"}, {"fullfilepath", ""}},
        {{"documentid", "read-only"}, {"server", "docs.example"}, {"fullfilepath", readOnly}},
        {{"documentid", "missing file"}, {"server", "docs.example"}, {"fullfilepath", missing}},
        {{"documentid", QVariant()}, {"server", "docs.example"}, {"fullfilepath", writable}},
    };
    // Root may write any file: the read-only test needs an ordinary user.
    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([&records] {
        QStringList kept;
        for (const QVariantMap& record : CheckInRowContent::filterCurrentlyOpenedDocuments(records))
            kept << record.value("documentid").toString();
        // The null id reads as an empty string and closes the list, as kept records stay in their
        // input order. Had the record without the key passed, another empty string would stand
        // before "missing file".
        return kept == QStringList{"kept", "missing file", ""};
    }));
}

TEST(CheckInRowTexts, StatusMessageAndSizeMakeTheRowsTexts)
{
    // 1024 bytes are still written as "1024.0 bytes", so the step to a larger unit does not come
    // at exactly this size.
    const QString path = CorvaneTest::writeHomeFile("Report (1.v2).docx", QByteArray(1024, 'x'));
    struct Case {
        const char* name;
        QString status;
        QString message;
        QString caption;
        QString details;
        QString toolTip;
    };
    // Twenty characters is the longest message shown whole. With "1" appended the details keep the
    // first twenty and add three dots, while the tooltip keeps all 21.
    const QString twenty = "12345678901234567890";
    // The caption ignores letter case but the replacement text does not: "temporary FAILURE" gets
    // Retry, yet its status is shown as stored. A status other than the temporary one gets
    // Resolve, even an empty one.
    const QList<Case> cases = {
        {"Temporary", "Temporary failure", "", "Retry", "Checkin failed temporarily", "Checkin failed temporarily"},
        {"Permanent", "Permanent failure", twenty, "Resolve", "Checkin failed | " + twenty,
         "Checkin failed | " + twenty},
        {"LongMessage", "Permanent failure", twenty + "1", "Resolve", "Checkin failed | " + twenty + "...",
         "Checkin failed | " + twenty + "1"},
        {"OtherCase", "temporary FAILURE", "", "Retry", "temporary FAILURE", "temporary FAILURE"},
        {"Queued", "Queued", "", "Resolve", "Queued", "Queued"},
        {"NoStatus", "", "", "Resolve", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 5 March 2024 has to appear day first, as 05/03/24. The late hour would expose a shift
        // into the next day.
        const QVariantMap record{{"fullfilepath", path},   {"currentstatus", c.status}, {"failedmessage", c.message},
                                 {"docid", "1"},           {"version", "2"},            {"userid", "JDOE"},
                                 {"lastModifiedDate", QDateTime(QDate(2024, 3, 5), QTime(23, 30))}};
        const CheckInRowTexts texts = CheckInRowContent::rowTexts(record);
        EXPECT_EQ(texts.actionButtonTitle, c.caption);
        EXPECT_EQ(texts.detailsText, c.details);
        EXPECT_EQ(texts.detailsToolTip, c.toolTip);
        EXPECT_EQ(texts.descriptionText, "v2 | #1 | JDOE | 05/03/24 | 1024.0 bytes");
    }
    EXPECT_EQ(CheckInRowContent::rowTexts(QVariantMap{{"docid", "1"}}), CheckInRowTexts{}) << "no path, no texts";
}

}  // namespace
