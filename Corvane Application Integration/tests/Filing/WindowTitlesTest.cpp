#include "FilingFixture.h"

namespace {

using namespace FilingFixture;

const QString S = QStringLiteral(" [") + kServer + "]";

struct TitleCase {
    const char* name;
    QStringList arguments;
    QString uploadPath;
    QString uploadName;
    QString token;
    QString title;
    bool keepsWindow;
};

void PrintTo(const TitleCase& row, std::ostream* out)
{
    *out << row.name;
}

class WindowTitle : public FilingModelTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(WindowTitle, NamesTheActionAndTheServer)
{
    const TitleCase& c = GetParam();
    const auto model = launch(c.arguments);
    model->token = c.token;
    if (!c.uploadPath.isEmpty()) {
        model->uploadfilePath = {c.uploadPath};
        model->uploadfileNameOnly = {c.uploadName};
    }

    const FilingWindowModel::Appearance shown = model->appearance();

    EXPECT_EQ(shown.title, c.title);
    EXPECT_FALSE(shown.linkForm);
    EXPECT_EQ(shown.keepsWindow, c.keepsWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WindowTitle,
    testing::Values(
        TitleCase{"OpenFromWord", {"Open", "Word"}, {}, {}, "t", "Open Document" + S, true},
        TitleCase{"OpenWithAnotherEntryTwo", {"Open", "x", "Word"}, {}, {}, "t", "Open Document" + S, true},
        TitleCase{"OpenFromExcel", {"Open", "Excel"}, {}, {}, "t", "Open Workbook" + S, true},
        TitleCase{"OpenFromPowerpoint", {"Open", "Powerpoint"}, {}, {}, "t", "Open Presentation" + S, true},
        TitleCase{"OpenFromNumbers", {"Open", "Numbers"}, {}, {}, "t", "Open Spreadsheet" + S, true},
        TitleCase{"OpenFromAdobeReader", {"Open", "AdobeReader"}, {}, {}, "t", "Open PDF" + S, true},
        TitleCase{"OpenFromTextEdit", {"Open", "TextEdit"}, {}, {}, "t", "Open Document" + S, true},
        TitleCase{"InsertLink", {"InsertLink", "Word"}, {}, {}, "t", "Insert Corvane Link" + S, true},
        TitleCase{"InsertAttachment", {"InsertAttachment", "OutlookMail"}, {}, {}, "t", "Select", true},
        TitleCase{"MailFiling", {"SaveOutlookMail", "/m"}, {}, {}, "t", "Choose a Location" + S, true},
        TitleCase{"Uploads", {"UploadDocuments", "/u/a.docx", "/u/b.docx"}, {}, {}, "t", "Upload files:" + S, true},
        TitleCase{"UploadOfACheckedOutDocument", {"UploadDocument", "/Users/u/Report (1234.v2).docx"},
                  "/Users/u/Report (1234.v2).docx", "Report (1234.v2)", "t", "Upload file: Report.docx" + S, true},
        TitleCase{"UploadWithoutAName", {"UploadDocument", "/u/folder"}, "", "", "t", "Upload file: " + S, true},
        TitleCase{"Save", {"Save", "/u/a.docx", "Word", "/u/a.docx"}, {}, {}, "t", "Save Document" + S, true},
        TitleCase{"NewVersion", {"SaveNewVersion", "/u/a.docx", "Word", "/u/a.docx"}, {}, {}, "t", "New Version" + S,
                  true},
        TitleCase{"NewDocument", {"SaveNewDocument", "/u/a.docx", "Word", "/u/a.docx"}, {}, {}, "t",
                  "Select the file to Update" + S, true},
        TitleCase{"SaveAndSyncHasNoTitle", {"SaveAndSync", "/u/a.docx", "/u/b.docx"}, {}, {}, "t", "", false},
        TitleCase{"AModeWithoutASessionEnds", {"Open", "Word"}, {}, {}, "", "Open Document" + S, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AttachmentCase {
    const char* name;
    std::optional<QString> buttonAction;
    bool sameDestination;
    qsizetype selected;
    QString firstFile;
    QString title;
};

void PrintTo(const AttachmentCase& row, std::ostream* out)
{
    *out << row.name;
}

class AttachmentTitle : public FilingModelTest, public testing::WithParamInterface<AttachmentCase> {};

TEST_P(AttachmentTitle, NamesTheAttachmentOnlyWhenEachGoesItsOwnWay)
{
    const AttachmentCase& c = GetParam();
    const auto model = launch({"SelectandSaveAttachments", "/tmp/side.dat"});
    model->buttonAction = c.buttonAction;
    model->sameDestination = c.sameDestination;
    model->selectedFiles = QStringList(c.selected, "/tmp/a/file");
    model->listofFiles = QStringList{c.firstFile};
    QString title;

    model->setMenuTitle("SelectandSaveAttachments", title);

    EXPECT_EQ(title, c.title);
}

const QString kSaveAttachment = QStringLiteral("Choose a Location to Save Attachment: ");
const QString k49 = QString(49, 'n');
const QString k50 = QString(50, 'n');

INSTANTIATE_TEST_SUITE_P(
    Choices, AttachmentTitle,
    testing::Values(
        AttachmentCase{"Marked", Constants::newDocumentButton(), false, 3, "/tmp/a/x_corv_Invoice.pdf",
                       kSaveAttachment + "Invoice.pdf - [" + kServer + "]"},
        AttachmentCase{"Unmarked", Constants::newDocumentButton(), false, 2, "/tmp/a/plain.pdf",
                       kSaveAttachment + "plain.pdf - [" + kServer + "]"},
        AttachmentCase{"MarkerAtTheEnd", Constants::newDocumentButton(), false, 2, "/tmp/a/ends_corv_",
                       kSaveAttachment + "ends_corv_ - [" + kServer + "]"},
        AttachmentCase{"FortyNineCharacters", Constants::newDocumentButton(), false, 2, "/tmp/" + k49,
                       kSaveAttachment + k49 + " - [" + kServer + "]"},
        AttachmentCase{"FiftyCharacters", Constants::newDocumentButton(), false, 2, "/tmp/" + k50,
                       kSaveAttachment + QString(45, 'n') + "~ - [" + kServer + "]"},
        AttachmentCase{"OneDestination", Constants::newDocumentButton(), true, 3, "/tmp/a/x.pdf",
                       "Choose a Location" + S},
        AttachmentCase{"OneSelected", Constants::newDocumentButton(), false, 1, "/tmp/a/x.pdf",
                       "Choose a Location" + S},
        AttachmentCase{"NewVersion", Constants::newVersionButton(), false, 3, "/tmp/a/x.pdf",
                       "Select the file to Update" + S},
        AttachmentCase{"NoChoice", std::nullopt, false, 3, "/tmp/a/x.pdf", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilingModelTest, ALinksTitleIsNotRefinedAndLeavesInsertLinkOut)
{
    const auto model = launch({});
    const auto titleOf = [&](const QString& mode) {
        QString title;
        model->setMenuTitleMultiParameterCase(mode, title);
        return title;
    };
    EXPECT_EQ(titleOf("Open"), "Open Document" + S);
    EXPECT_EQ(titleOf("InsertLink"), "");
    EXPECT_EQ(titleOf("Browse"), "Choose a Location" + S);
    model->buttonAction = std::nullopt;
    EXPECT_EQ(titleOf("SaveAttachments"), "");
    model->buttonAction = Constants::newVersionButton();
    EXPECT_EQ(titleOf("SaveAttachments"), "Select the file to Update" + S);
}

TEST(FilingTitles, ShorteningCountsWhatAReaderSeesAsOneCharacter)
{
    // "é" written as "e" and a combining accent: two code points, one character.
    const QString accented = QString::fromUtf8("e\u0301");
    QString fifty;
    for (int i = 0; i < 50; ++i)
        fifty += accented;

    EXPECT_EQ(FilingWindowModel::limitstringLength(fifty.left(49 * 2)), fifty.left(49 * 2));
    EXPECT_EQ(FilingWindowModel::limitstringLength(fifty), fifty.left(45 * 2) + "~");
}

}  // namespace
