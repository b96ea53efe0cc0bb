/*
 * Checks how answers from the filing dialog's web page are read. They arrive either as messages
 * posted to a script handler, which DialogReply sorts into kinds, or as the query of a result
 * address, which FilingWindowModel turns into an action and its parameters. Further tests cover
 * what is made of an answer: the trustees copied into the document profile, the name a file is
 * saved under and the choice of the mail metadata file.
 */
#include "FilingFixture.h"

#include "Filing/DialogReply.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace FilingFixture;
using Kind = DialogReply::Kind;

QVariant json(const char* text)
{
    // Objects become variant maps and arrays variant lists. Malformed text becomes an invalid
    // variant, so a typing error in a row's JSON would look like an unreadable body.
    return QJsonDocument::fromJson(text).toVariant();
}

struct MessageCase {
    const char* name;
    QString handler;
    QVariant body;
    Kind kind;
};

void PrintTo(const MessageCase& row, std::ostream* out)
{
    *out << row.name;
}

class DialogReplyMessage : public testing::TestWithParam<MessageCase> {};

// Only an object with a "type" text, posted to "message", is a reply; its type
// is compared letter for letter.
TEST_P(DialogReplyMessage, IsTakenOnlyFromTheMessageHandlerWithATypeText)
{
    EXPECT_EQ(DialogReply::kindOf(GetParam().handler, GetParam().body), GetParam().kind);
}

// The handler is judged first: a valid cancel sent to "other" is OtherHandler. After that, a type
// that is text but not a known word is Other, while a missing type, a number, plain text or an
// array is Unreadable. Keep the two apart when adding a kind, since Other means that the message
// itself could be read.
INSTANTIATE_TEST_SUITE_P(
    Messages, DialogReplyMessage,
    testing::Values(MessageCase{"Cancel", "message", json(R"({"type":"cancel"})"), Kind::Cancel},
                    MessageCase{"Select", "message", json(R"({"type":"select","data":{"selected":"LIB!1.1"}})"),
                                Kind::Select},
                    MessageCase{"NewVersion", "message", json(R"({"type":"new_version"})"), Kind::NewVersion},
                    MessageCase{"AnotherHandler", "other", json(R"({"type":"cancel"})"), Kind::OtherHandler},
                    MessageCase{"TypeInOtherCase", "message", json(R"({"type":"Cancel"})"), Kind::Other},
                    MessageCase{"UnknownType", "message", json(R"({"type":"open"})"), Kind::Other},
                    MessageCase{"TypeNotText", "message", json(R"({"type":1})"), Kind::Unreadable},
                    MessageCase{"NoType", "message", json(R"({"data":{}})"), Kind::Unreadable},
                    MessageCase{"TextBody", "message", QVariant(QStringLiteral("cancel")), Kind::Unreadable},
                    MessageCase{"ArrayBody", "message", json(R"([{"type":"cancel"}])"), Kind::Unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrusteeCase {
    const char* name;
    const char* source;
    // Says which user arrays count: ObjectsOnly passes over an array of plain names, AnyArray
    // accepts it. The rule does not touch the groups.
    DialogReply::UserTrustees users;
    bool userTrustees;
    bool groupTrustees;
};

void PrintTo(const TrusteeCase& row, std::ostream* out)
{
    *out << row.name;
}

class DialogReplyTrustees : public testing::TestWithParam<TrusteeCase> {};

TEST_P(DialogReplyTrustees, GoIntoTheProfileWrappedUnderTheirOwnNameOnlyWhenThereAreAny)
{
    const TrusteeCase& c = GetParam();
    const QJsonObject source = QJsonDocument::fromJson(c.source).object();
    DocumentProfile profile{{"doc_profile", QJsonObject{{"name", "Plan"}}}};

    DialogReply::addTrustees(profile, source, c.users);

    // Adding trustees must leave the rest of the profile as it was.
    EXPECT_EQ(profile.value("doc_profile"), (QJsonObject{{"name", "Plan"}}));
    EXPECT_EQ(profile.contains("user_trustees"), c.userTrustees);
    EXPECT_EQ(profile.contains("group_trustees"), c.groupTrustees);
    if (c.userTrustees) {
        // The key appears twice, once in the profile and once inside its value: "user_trustees"
        // holds {"user_trustees": [...]}.
        EXPECT_EQ(profile.value("user_trustees"), (QJsonObject{{"user_trustees", source.value("user_trustees")}}));
    }
    if (c.groupTrustees) {
        EXPECT_EQ(profile.value("group_trustees"), (QJsonObject{{"group_trustees", source.value("group_trustees")}}));
    }
}

using DialogReply::UserTrustees;

// In the UserNamesInASelection row the same kind of array, a list of names, is dropped for users
// and kept for groups, because ObjectsOnly binds the users alone. Empty arrays and values that are
// no arrays add no key at all, rather than an empty one.
INSTANTIATE_TEST_SUITE_P(
    Trustees, DialogReplyTrustees,
    testing::Values(
        TrusteeCase{"Both", R"({"user_trustees":[{"id":"U1","rights":"read"}],"group_trustees":[{"id":"G1"}]})",
                    UserTrustees::ObjectsOnly, true, true},
        TrusteeCase{"EmptyArrays", R"({"user_trustees":[],"group_trustees":[]})", UserTrustees::AnyArray, false,
                    false},
        TrusteeCase{"UserNamesInASelection", R"({"user_trustees":["U1"],"group_trustees":["G1"]})",
                    UserTrustees::ObjectsOnly, false, true},
        TrusteeCase{"UserNamesInANewVersion", R"({"user_trustees":["U1"]})", UserTrustees::AnyArray, true, false},
        TrusteeCase{"NotArrays", R"({"user_trustees":{"id":"U1"},"group_trustees":"G1"})", UserTrustees::AnyArray,
                    false, false},
        TrusteeCase{"None", R"({})", UserTrustees::ObjectsOnly, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogReplySaveName, LosesItsExtensionAndOnlyWhenAskedTheCharactersAFileNameMayNotHold)
{
    // The extension starts at the last dot, so "Report.final.docx" keeps "Report.final", and a
    // leading dot as in ".profile" starts none. With strip set, the colon of "Plan: Q1" turns into
    // an underscore and the blank after it stays.
    const struct {
        QString fileName;
        bool strip;
        QString saveName;
    } cases[] = {
        {"Plan: Q1.docx", false, "Plan: Q1"},
        {"Plan: Q1.docx", true, "Plan_ Q1"},
        {"Report.final.docx", true, "Report.final"},
        {"Notes", true, "Notes"},
        {".profile", false, ".profile"},
    };
    for (const auto& c : cases) {
        // Names the failing row, which the line number alone cannot do inside a loop.
        SCOPED_TRACE(c.fileName.toStdString() + (c.strip ? " stripped" : ""));
        EXPECT_EQ(DialogReply::saveName(c.fileName, c.strip), c.saveName);
    }
}

TEST(DialogReplyMailMetadata, IsTheLaunchedFileWhateverElseThePageNames)
{
    const QStringList launched{"/home/u/Mail/.meta.txt"};
    // With a single launched file the page's answer makes no difference, whether it names that
    // file, another one or nothing.
    EXPECT_EQ(DialogReply::mailMetadataFiles(launched, QString("/home/u/Mail/.meta.txt")), launched);
    EXPECT_EQ(DialogReply::mailMetadataFiles(launched, QString("/home/u/Documents/Thesis.docx")), launched);
    EXPECT_EQ(DialogReply::mailMetadataFiles(launched, std::nullopt), launched);
    const QStringList two{"/m/one.txt", "/m/two.txt"};
    // With several launched files the page's answer picks one of them.
    EXPECT_EQ(DialogReply::mailMetadataFiles(two, QString("/m/two.txt")), QStringList{"/m/two.txt"});
}

struct AddressCase {
    const char* name;
    QString address;
    // Holds nothing when the address carries no parameters. An address that has parameters but no
    // action gives a result whose action is empty of a value.
    std::optional<FilingWindowModel::ResultAddress> result;
};

void PrintTo(const AddressCase& row, std::ostream* out)
{
    *out << row.name;
}

class ResultAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ResultAddress, ReadsTheActionAndItsParameters)
{
    EXPECT_EQ(FilingWindowModel::resultAddressOf(QUrl(GetParam().address)), GetParam().result);
}

using Params = QMap<QString, QString>;

// Items are applied from left to right: a later value replaces an earlier one, and a name without
// "=" removes it, whereas "action=" keeps it with an empty value. If nothing is left, the result
// is the same as for no query. The action is trimmed but the map keeps the raw " cancel\n".
// Decoding happens once, so "%2525" becomes "%25" and not "%".
INSTANTIATE_TEST_SUITE_P(
    Addresses, ResultAddress,
    testing::Values(
        AddressCase{"FolderChosen", kPage + "?action=0&selected=LIB!77",
                    FilingWindowModel::ResultAddress{"0", Params{{"action", "0"}, {"selected", "LIB!77"}}}},
        AddressCase{"ActionTrimmed", kPage + "?action=%20cancel%0A",
                    FilingWindowModel::ResultAddress{"cancel", Params{{"action", " cancel\n"}}}},
        AddressCase{"LaterItemWins", kPage + "?action=0&selected=LIB!1&action=1",
                    FilingWindowModel::ResultAddress{"1", Params{{"action", "1"}, {"selected", "LIB!1"}}}},
        AddressCase{"ItemWithoutValueRemovesTheName", kPage + "?action=0&selected=LIB!77&action",
                    FilingWindowModel::ResultAddress{std::nullopt, Params{{"selected", "LIB!77"}}}},
        AddressCase{"EmptyValueStays", kPage + "?action=",
                    FilingWindowModel::ResultAddress{"", Params{{"action", ""}}}},
        AddressCase{"FileNameDecodedOnce", kPage + "?action=0&filename=Q1%2525%20Plan.docx",
                    FilingWindowModel::ResultAddress{"0", Params{{"action", "0"}, {"filename", "Q1%25 Plan.docx"}}}},
        AddressCase{"EveryItemRemoved", kPage + "?action=1&action", std::nullopt},
        AddressCase{"NoQuery", kPage, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
