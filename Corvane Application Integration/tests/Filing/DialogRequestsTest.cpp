/*
 * Checks the address that opens the filing dialog, built by FilingWindowModel from the launch
 * arguments, the prepared upload file and the button chosen. A test launches a model, sets what
 * the preparation would have left in it, and then asks for the address, because the model reads
 * those fields at that moment. The query is compared as an ordered list, so a moved item fails
 * just like a wrong one. Separate tests pin the percent-encoding, the type filter lists, the
 * cleaning of file names and the helpers that take paths, addresses and document ids apart.
 */
#include "FilingFixture.h"

#include "Filing/TypeFilters.h"

namespace {

using namespace FilingFixture;

const QString kWordList = QStringLiteral(
    "All Word Documents (*.docx,*.docm,*.dotx,*.dotm,*.doc,*.dot,*.htm,*.html,*.rtf,*.mht,*.mhtml,*.xml,*.odt)@0|"
    "WORDX,WORD2007,DOCM,DOTX,DOTM,WORD,DOT,HTM,HTML,RTF,MHT,MHTML,XML,ODT");
const QString kDocxEntry = QStringLiteral("Word Documents(*.docx)@1|WORDX");
const QString kPdfEntry = QStringLiteral("PDF Files(*.pdf)@11|ACROBAT");
// Sent for .eml files. An .msg file gets a shorter profile with the class and its description but
// no type.
const QString kEmlProfile = QStringLiteral(
    R"({"class":"E-MAIL","class_description":"E-Mail Messages","type":"EML","type_description":"EML","extension":"eml"})");

struct RequestCase {
    const char* name;
    QStringList arguments;
    // The first upload file as the preparation left it: its path and bare name.
    QString uploadPath;
    QString uploadName;
    // Nothing here means that the user has yet to choose a button, and no request is built; an
    // empty text means that no choice is called for.
    std::optional<QString> buttonAction;
    // The whole query in its order; nothing when no request is built.
    std::optional<Items> query;
};

void PrintTo(const RequestCase& row, std::ostream* out)
{
    *out << row.name;
}

// The items stand in the order in which the address must carry them.
Items openItems(const QString& filters)
{
    return {{"protocol", "wkwebview"}, {"multiselect", "false"},   {"mode", "open"},
            {"types", "document,document_shortcut"},                {"actions", "open"},
            {"typefilters", filters},  {"defaultfilter", "0"}};
}

// Saving picks a folder, so the types are folders and the preselected filter goes under "dfindex";
// the open requests call it "defaultfilter".
Items saveItems(const QString& name, const QString& filters, const QString& index)
{
    return {{"protocol", "wkwebview"},        {"multiselect", "false"}, {"mode", "save"},
            {"types", "folder,folder_shortcut"}, {"actions", "Save"},     {"filename", name},
            {"typefilters", filters},          {"dfindex", index},       {"start", "Recent Matters"}};
}

// Saving over the dialog's document list: the mode is "open" and the types are documents, but the
// action is "save", in lower case, unlike the "Save" of saveItems().
Items saveAsNewItems(const QString& filters, const QString& index)
{
    return {{"protocol", "wkwebview"}, {"multiselect", "false"},   {"mode", "open"},
            {"types", "document,document_shortcut"},                {"actions", "save"},
            {"typefilters", filters},  {"defaultfilter", index}};
}

const Items kBrowse{{"protocol", "external"},         {"multiselect", "false"}, {"mode", "browse"},
                    {"types", "folder,folder_shortcut"}, {"actions", "Save"},     {"start", "Recent Matters"},
                    {"exclude_docs", "false"}};

// Takes its own copy of the items and puts the profile last, which is its place in the save
// requests for mails.
Items withProfile(Items items, const QString& profile)
{
    items.append({"profile", profile});
    return items;
}

class DialogRequest : public FilingModelTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(DialogRequest, HasTheItemsOfItsModeInOrder)
{
    const RequestCase& c = GetParam();
    const auto model = launch(c.arguments);
    // Set before the address is asked for, since together with the mode it decides which request
    // is built.
    model->buttonAction = c.buttonAction;
    // Rows without an upload path leave the model's lists as launch() made them. The two lists run
    // in parallel: entry 0 of each describes the same file.
    if (!c.uploadPath.isEmpty()) {
        model->uploadfilePath = {c.uploadPath};
        model->uploadfileNameOnly = {c.uploadName};
    }

    const QString address = model->getInputQueryParameters(kPage);

    // A row without a query expects an empty address, not one with an empty query.
    if (!c.query) {
        EXPECT_EQ(address, QString());
        return;
    }
    EXPECT_TRUE(address.startsWith(kPage + "?")) << address.toStdString();
    EXPECT_EQ(queryItems(address), *c.query) << address.toStdString();
}

// An optional that does hold a text, though an empty one. It must not be swapped for std::nullopt,
// which stops the request.
const std::optional<QString> kNoChoice = QString();

// The file decides the filter when saving: "Report (1234.v2).docx" gives the name "Report", the
// .docx entry and index 1. Application names are matched in any case, as "excel" shows, but the
// extension of an attachment saved as a new version is not: "Scan.pdf" gets the PDF entry with 11,
// "Scan.PDF" the general list with 0. There the upload path counts, not the side.dat argument. The
// TwoArguments row passes one word, so launch() adds an entry ahead of it.
INSTANTIATE_TEST_SUITE_P(
    Modes, DialogRequest,
    testing::Values(
        RequestCase{"OpenFromWord", {"Open", "Word"}, {}, {}, kNoChoice, openItems(kWordList)},
        // The calling application is entry 2: here "x", which names none.
        RequestCase{"OpenWithAnotherEntryTwo", {"Open", "x", "Word"}, {}, {}, kNoChoice,
                    openItems(TypeFilters::general())},
        RequestCase{"OpenFromTextEdit", {"Open", "TextEdit"}, {}, {}, kNoChoice, openItems(TypeFilters::general())},
        RequestCase{"OpenFromExcel", {"Open", "excel"}, {}, {}, kNoChoice,
                    openItems("All Excel Workbooks (*.xlsx,*.xls,*.xltx,*.xlt,*.xlsm)@0|EXCELX,EXCEL2007,EXCEL,EXCELM")},
        RequestCase{"InsertLink", {"InsertLink", "Word"}, {}, {}, kNoChoice,
                    Items{{"protocol", "wkwebview"},
                          {"multiselect", "false"},
                          {"mode", "open"},
                          {"types", "document"},
                          {"actions", "Insert Latest Version@1,Insert This Version@2"}}},
        RequestCase{"InsertAttachment", {"InsertAttachment", "AppleMail"}, {}, {}, kNoChoice,
                    Items{{"protocol", "wkwebview"},
                          {"multiselect", "true"},
                          {"mode", "open"},
                          {"types", "document,email"},
                          {"actions", "Attach File@1,Attach Link@2,Attach File and Link@3"},
                          {"typefilters", TypeFilters::general()},
                          {"defaultfilter", "0"}}},
        RequestCase{"UploadOfACheckedOutDocument", {"UploadDocument", "/u/Report (1234.v2).docx"},
                    "/u/Report (1234.v2).docx", "Report (1234.v2)", kNoChoice, saveItems("Report", kDocxEntry, "1")},
        RequestCase{"SaveOfAnEmail", {"Save", "/u/Mail.EML", "Word", "/u/Mail.EML"}, "/u/Mail.EML", "Mail", kNoChoice,
                    withProfile(saveItems("Mail", "Email Message(*.eml)@32|EML", "32"), kEmlProfile)},
        RequestCase{"UploadsOfAnOutlookItem", {"UploadDocuments", "/u/note.msg", "/u/b.txt"}, "/u/note.msg", "note",
                    kNoChoice,
                    withProfile(saveItems("note", "Outlook Item File Format(*.msg)@33|MSG", "33"),
                                R"({"class":"E-MAIL","class_description":"E-Mail Messages"})")},
        RequestCase{"UploadOfAWorkbook", {"UploadDocument", "/u/Sheet.xlsx"}, "/u/Sheet.xlsx", "Sheet", kNoChoice,
                    saveItems("Sheet", "Excel Workbook(*.xlsx)@12|Excel Workbook", "12")},
        RequestCase{"SaveAsNewDocumentFromWord", {"SaveNewDocument", "/u/a.docx", "Word", "/u/a.docx"}, "/u/a.docx",
                    "a", kNoChoice, saveAsNewItems(kWordList, "0")},
        RequestCase{"SaveAsNewDocumentOfAPdfAction", {"SaveNewDocument", "/u/a.pdf", "pdf", "Preview"}, "/u/a.pdf",
                    "a", kNoChoice, saveAsNewItems(kPdfEntry, "11")},
        RequestCase{"AttachmentAsNewVersionComparesItsExtensionExactly",
                    {"SelectandSaveAttachments", "/tmp/a/side.dat"}, "/tmp/a/Scan.PDF", "Scan",
                    Constants::newVersionButton(), saveAsNewItems(TypeFilters::general(), "0")},
        RequestCase{"AttachmentAsNewVersionOfAPdf", {"SelectandSaveAttachments", "/tmp/a/side.dat"},
                    "/tmp/a/Scan.pdf", "Scan", Constants::newVersionButton(), saveAsNewItems(kPdfEntry, "11")},
        RequestCase{"AttachmentsAsNewDocuments", {"SaveAttachments", "/tmp/a/side.dat"}, {}, {},
                    Constants::newDocumentButton(), kBrowse},
        RequestCase{"MailFiling", {"SaveAppleMail", "/tmp/meta.txt"}, {}, {}, kNoChoice, kBrowse},
        RequestCase{"Browse", {"Browse", "x"}, {}, {}, kNoChoice, kBrowse},
        RequestCase{"NoAttachmentChoiceYet", {"Open", "Word"}, {}, {}, std::nullopt, std::nullopt},
        RequestCase{"TwoArguments", {"Open"}, {}, {}, kNoChoice, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilingModelTest, TheOpenRequestIsEncodedAsAQueryOfTheServer)
{
    const auto model = launch({"Open", "Word"});
    // Pins the encoding itself, which the table does not see because it compares decoded items.
    // Blanks become %20 and the bar %7C, while commas, brackets, asterisks and "@" stay as they
    // are.
    EXPECT_EQ(model->getInputQueryParameters(kPage),
              kPage +
                  "?protocol=wkwebview&multiselect=false&mode=open&types=document,document_shortcut&actions=open"
                  "&typefilters=All%20Word%20Documents%20(*.docx,*.docm,*.dotx,*.dotm,*.doc,*.dot,*.htm,*.html,*.rtf,"
                  "*.mht,*.mhtml,*.xml,*.odt)@0%7CWORDX,WORD2007,DOCM,DOTX,DOTM,WORD,DOT,HTM,HTML,RTF,MHT,MHTML,XML,"
                  "ODT&defaultfilter=0");
}

TEST_F(FilingModelTest, ANewVersionNamesTheDocumentOfTheSideFile)
{
    const auto model = launch({"SaveNewVersion", "/u/Docs/Report.final.docx", "Word", "/u/Docs/Report.final.docx"});
    // The side file is the base name between a dot and ".prf", in the model's download folder. It
    // can be written only after launch(), which supplies that folder, and must exist before the
    // address is built. The line break at its end must not reach the id.
    ASSERT_TRUE(Global::WritePRF(model->DOWNLOAD_PATH + ".Report.final.prf", "LIB!1234.2\r\n"));
    model->uploadfilePath = {"/u/Docs/Report.final.docx"};
    model->uploadfileNameOnly = {"Report.final"};

    const QString address = model->getInputQueryParameters(kPage);

    EXPECT_EQ(model->DOCUMENTID, "LIB!1234.2");
    EXPECT_EQ(queryItems(address), (Items{{"protocol", "wkwebview"},
                                          {"id", "LIB!1234.2"},
                                          {"action", "newVersion"},
                                          {"filename", "Report.final"},
                                          {"profile", R"({"comment":""})"},
                                          {"typefilters", kDocxEntry},
                                          {"dfindex", "1"}}));
    // queryItems() decodes the profile, so the raw address is checked as well: braces and quotes
    // are encoded, the colon is not.
    EXPECT_TRUE(address.contains("&profile=%7B%22comment%22:%22%22%7D&")) << address.toStdString();
}

TEST_F(FilingModelTest, TheFilterListsAreTheServersLetterForLetter)
{
    const QString general = TypeFilters::general();
    // The lengths catch a changed blank or comma anywhere in the long lists; an intended change to
    // a filter has to update them. Entries are separated by "$", which gives 26 parts here, from
    // @0 to @25.
    EXPECT_EQ(general.size(), 1207);
    EXPECT_TRUE(general.startsWith("All (*.*)@0|$All Word Documents ("));
    EXPECT_TRUE(general.endsWith("$Pages (*.pages)@25|Pages"));
    EXPECT_EQ(general.split('$').size(), 26);
    EXPECT_EQ(Constants::getDefaultTypeFiltersFromConstants("Default").size(), 1321);
    // These extensions share the whole Word list, unlike .docx, which has an entry of its own.
    for (const char* extension : {".dotx", ".html", ".odt"})
        EXPECT_EQ(TypeFilters::ofExtension(extension), kWordList) << extension;
    // An extension without a list of its own falls back to the general one.
    EXPECT_EQ(TypeFilters::ofExtension(".xltx"), general);
    EXPECT_EQ(TypeFilters::ofExtension(".PPTX"), general);
    EXPECT_EQ(TypeFilters::ofApplication(ApplicationType::AdobeReader), "Adobe PDF Files (*.pdf)@0|ACROBAT");
    EXPECT_EQ(TypeFilters::ofApplication(ApplicationType::Keynote), "Keynote (*.key)@0|Key");
}

struct NameCase {
    const char* name;
    QString fileName;
    QString cleaned;
};

// Runs on a launched model because the copy prefix contains that model's identifier.
class DialogFileName : public FilingModelTest, public testing::WithParamInterface<NameCase> {};

TEST_P(DialogFileName, LosesTheCopyPrefixAndTheVersionMark)
{
    const auto model = launch({"Save", "/u/x.docx", "Word", "/u/x.docx"});
    // The identifier is known only at run time, so the rows write "<prefix>" and the test fills it
    // in on both sides.
    const QString prefix = ".corvCopy__" + QString::number(model->uniqueIdentifier) + "_";
    // Copies are needed: replace() changes the text in place, and the parameter is const.
    QString name = GetParam().fileName;
    QString cleaned = GetParam().cleaned;
    EXPECT_EQ(model->cleanFileName(name.replace("<prefix>", prefix)), cleaned.replace("<prefix>", prefix));
}

// A version mark is an opening bracket, then ".v", then a closing one, in that order. The name is
// cut at the opening bracket, along with the blank before it and whatever follows, so "A (1.v1) B"
// becomes "A". The prefix is removed at the start of a name and nowhere else, and only with this
// model's identifier; the last row therefore relies on that identifier not being 1.
INSTANTIATE_TEST_SUITE_P(
    Names, DialogFileName,
    testing::Values(NameCase{"VersionMark", "Report (1234.v2)", "Report"},
                    NameCase{"PlainParentheses", "Budget (draft)", "Budget (draft)"},
                    NameCase{"NoDotV", "Plan (v2)", "Plan (v2)"},
                    NameCase{"TextAfterTheMark", "A (1.v1) B", "A"},
                    NameCase{"ClosingBeforeOpening", "A ) x.v (", "A ) x.v ("},
                    NameCase{"CopyPrefix", "<prefix>Memo", "Memo"},
                    NameCase{"CopyPrefixInTheMiddle", "Memo <prefix>", "Memo <prefix>"},
                    NameCase{"OtherWindowsPrefix", ".corvCopy__1_Memo", ".corvCopy__1_Memo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilingAddresses, ExtensionsAndResultParameters)
{
    // The blank after the path is dropped and the dot belongs to the result.
    EXPECT_EQ(FilingWindowModel::extensionOfPath("/u/Report.docx "), ".docx");
    EXPECT_EQ(FilingWindowModel::extensionOfPath("/u/v1.2/README"), ".2/README");
    EXPECT_EQ(FilingWindowModel::extensionOfPath("/u/README"), "");
    // The later "a" wins and "b", having no value, is left out, the same rules as for result
    // addresses.
    EXPECT_EQ(FilingWindowModel::getOutputQueryParameters(QUrl("https://h/index.html?a=1&a=2&b")),
              (QMap<QString, QString>{{"a", "2"}}));
    // "%2B" is decoded to a plus sign that stays one; it is not read as a blank.
    EXPECT_EQ(FilingWindowModel::getOutputQueryParameters(QUrl("https://h/index.html?action=0&selected=LIB!77&"
                                                               "filename=A%20%2B%20B.docx")),
              (QMap<QString, QString>{{"action", "0"}, {"selected", "LIB!77"}, {"filename", "A + B.docx"}}));
    EXPECT_TRUE(FilingWindowModel::getOutputQueryParameters(QUrl("https://h/index.html")).isEmpty());
    // The library is the part before "!", and there must be exactly one: neither "LIB!1!2" nor a
    // bare number yields a name.
    EXPECT_EQ(FilingWindowModel::getDatabase("LIB!1234.1"), "LIB");
    EXPECT_EQ(FilingWindowModel::getDatabase("LIB!1!2"), "");
    EXPECT_EQ(FilingWindowModel::getDatabase("1234"), "");
}

}  // namespace
