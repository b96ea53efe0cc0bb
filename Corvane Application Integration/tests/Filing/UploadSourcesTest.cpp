#include "FilingFixture.h"

#include "Engine/StoreFixture.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestFiles.h"
#include "Support/Unprivileged.h"

#include <QDir>

namespace {

using namespace FilingFixture;

class UploadSources : public FilingModelTest {
protected:
    QString document(const QString& relative, const QByteArray& bytes = "the user's edit")
    {
        const QString path = home() + "/" + relative;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    static QString copyOf(const FilingWindowModel& model, const QString& folder, const QString& name)
    {
        return folder + "/.corvCopy__" + QString::number(model.uniqueIdentifier) + "_" + name;
    }

    static QByteArray contentOf(const QString& path) { return CorvaneTest::readBytes(path); }
};

TEST_F(UploadSources, ASaveCopiesTheFileBesideItUnderTheWindowsNumber)
{
    const QString source = document("Documents/Corvane/Memo.docx");
    const auto model = launch({"Save", source, "Word", source});

    model->getUploadDocument();

    const QString copy = copyOf(*model, home() + "/Documents/Corvane", "Memo.docx");
    EXPECT_EQ(model->originalfileName, QStringList{source});
    EXPECT_EQ(model->uploadfileName, QStringList{copy});
    EXPECT_EQ(model->uploadfilePath, QStringList{source});
    EXPECT_EQ(model->uploadfileNameOnly, QStringList{"Memo"});
    EXPECT_FALSE(model->istemporaryFilePath);
    EXPECT_EQ(contentOf(copy), "the user's edit");
    EXPECT_EQ(contentOf(source), "the user's edit");
}

TEST_F(UploadSources, SeveralUploadsKeepTheirOrderInEveryList)
{
    const QStringList sources{document("a/One.docx"), document("b/Two.txt"), document("c/Three.pdf")};
    const auto model = launch(QStringList{"UploadDocuments"} + sources);

    model->getUploadDocument();

    EXPECT_EQ(model->originalfileName, sources);
    EXPECT_EQ(model->uploadfilePath, sources);
    EXPECT_EQ(model->uploadfileNameOnly, (QStringList{"One", "Two", "Three"}));
    ASSERT_EQ(model->uploadfileName.size(), 3);
    EXPECT_EQ(model->uploadfileName[1], copyOf(*model, home() + "/b", "Two.txt"));
}

struct PathCase {
    const char* name;
    QString path;
    // "<download>" stands for the checkout folder.
    QString uploadFilePath;
    QString bareName;
    bool temporary;
};

void PrintTo(const PathCase& row, std::ostream* out)
{
    *out << row.name;
}

class UploadPath : public UploadSources, public testing::WithParamInterface<PathCase> {};

TEST_P(UploadPath, TellsTheDialogsPathAndTheBareName)
{
    const auto model = launch({"Save", "/u/x.docx", "Word", "/u/x.docx"});
    QString expectedPath = GetParam().uploadFilePath;
    expectedPath.replace("<download>", model->DOWNLOAD_PATH);

    const FilingWindowModel::UploadPath path = model->setUploadfilePath(GetParam().path);

    EXPECT_EQ(path, (FilingWindowModel::UploadPath{expectedPath, GetParam().bareName}));
    EXPECT_EQ(model->istemporaryFilePath, GetParam().temporary);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UploadPath,
    testing::Values(PathCase{"BareFileName", "Memo.docx", "<download>Memo.docx", "Memo", false},
                    PathCase{"InAFolder", "/Users/u/Memo.final.docx", "/Users/u/Memo.final.docx", "Memo.final", false},
                    PathCase{"FolderWithoutExtension", "/Users/u/Documents/folder", "", "", false},
                    PathCase{"OfficeContainer", "/Users/u/Library/Group Containers/UBF8T346G9.Office/a.docx",
                             "/Users/u/Library/Group Containers/UBF8T346G9.Office/a.docx", "a", true},
                    PathCase{"TemporaryItems", "/var/folders/TemporaryItems/b.xlsx", "/var/folders/TemporaryItems/b.xlsx",
                             "b", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadSources, ABareFileNameGetsNoCopy)
{
    const auto model = launch({"UploadDocument", "Memo.docx"});

    model->getUploadDocument();

    EXPECT_EQ(model->uploadfileName, QStringList{""});
    EXPECT_EQ(model->uploadfilePath, QStringList{model->DOWNLOAD_PATH + "Memo.docx"});
}

TEST_F(UploadSources, TheCopyCarriesTheStrippedNameAndTheListsTheOwnOne)
{
    const QString source = document("docs/Q3: plan?.docx");
    const auto model = launch({"UploadDocument", source});

    model->getUploadDocument();

    EXPECT_EQ(model->uploadfileName, QStringList{copyOf(*model, home() + "/docs", "Q3_ plan_.docx")});
    EXPECT_EQ(model->uploadfileNameOnly, QStringList{"Q3: plan?"});
    EXPECT_EQ(contentOf(model->uploadfileName.first()), "the user's edit");
}

TEST_F(UploadSources, ALeftoverOfThisWindowIsReplacedAndALinkInItsPlaceIsNotFollowed)
{
    const QString source = document("docs/Memo.docx", "new edit");
    const QString victim = document("elsewhere/victim.txt", "untouched");
    const auto model = launch({"UploadDocument", source});
    const QString copy = copyOf(*model, home() + "/docs", "Memo.docx");
    const QString otherWindowsCopy = home() + "/docs/.corvCopy__1_Memo.docx";
    ASSERT_TRUE(writeFile(otherWindowsCopy, "other window"));
    ASSERT_TRUE(QFile::link(victim, copy));

    model->getUploadDocument();

    EXPECT_EQ(contentOf(victim), "untouched");
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    EXPECT_EQ(contentOf(copy), "new edit");
    EXPECT_EQ(contentOf(otherWindowsCopy), "other window");
}

TEST_F(UploadSources, AFileWithALongNameStillGetsACopyKeepingItsExtension)
{
    const QString name = QString(240, 'r') + ".docx";
    const QString source = document("docs/" + name);
    const auto model = launch({"UploadDocument", source});

    model->getUploadDocument();

    const QString copy = model->uploadfileName.first();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(".corvCopy__" + QString::number(model->uniqueIdentifier) + "_"));
    EXPECT_TRUE(copy.endsWith(".docx"));
    EXPECT_LE(QFileInfo(copy).fileName().toUtf8().size(), 255);
    EXPECT_EQ(contentOf(copy), "the user's edit");
}

TEST_F(UploadSources, RemovingTheCopiesLeavesTheSources)
{
    const QStringList sources{document("a/One.docx"), document("b/Two.docx")};
    const auto model = launch(QStringList{"UploadDocuments"} + sources);
    model->getUploadDocument();
    ASSERT_TRUE(QFileInfo::exists(model->uploadfileName[0]) && QFileInfo::exists(model->uploadfileName[1]));

    model->removeUploadCopies();

    EXPECT_FALSE(QFileInfo::exists(model->uploadfileName[0]));
    EXPECT_FALSE(QFileInfo::exists(model->uploadfileName[1]));
    EXPECT_EQ(contentOf(sources[0]), "the user's edit");
    EXPECT_EQ(contentOf(sources[1]), "the user's edit");
}

TEST_F(UploadSources, AFolderThatRefusesTheCopyGivesThePromptForItAndEndsTheApplication)
{
    const QString folder = home() + "/Locked";
    const QString source = document("Locked/Report.docx");
    const auto model = launch({"UploadDocument", source});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);

    const bool refused = CorvaneTest::runAsUnprivilegedUser([&] {
        const auto alerts = CorvaneTest::RecordingAlertPresenter::install();
        const auto terminator = std::make_shared<StoreFixture::RecordingTerminator>();
        ApplicationTerminator::install(terminator);
        model->getUploadDocument();
        const QList<AlertDescription> shown = alerts->shown();
        return model->uploadfileName == QStringList{FilingWindowModel::fileAccessError} && terminator->requests == 1 &&
               shown.size() == 1 && shown.first().informativeText.contains("access the " + folder + " folder");
    });

    EXPECT_TRUE(refused);
}

}  // namespace
