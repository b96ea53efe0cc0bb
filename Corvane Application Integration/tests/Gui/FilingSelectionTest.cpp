#include "FilingWindowFixture.h"

#include "Application/InsertHyperLinkViewController.h"
#include "Launch/LaunchContext.h"
#include "Platform/Folders.h"
#include "Session/RecordingProgram.h"
#include "Support/LogCapture.h"
#include "Support/Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace FilingWindowFixture;
using namespace std::chrono_literals;

const QJsonObject kChosenDocument{{"cvl", "cvl:dms=h&&lib=LIB&&num=123&&ver=2"},
                                  {"id", "LIB!123.2"},
                                  {"latest", "LIB!123.5"},
                                  {"name", "Offer"},
                                  {"extension", "docx"}};

// The filing window of a link insertion from Word, in this process, where the
// hyperlink dialog can be answered while the window waits for it.
class FilingSelection : public OpenedFilingWindowTest {
protected:
    void SetUp() override
    {
        OpenedFilingWindowTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
        LaunchContext::setLaunchArguments({{kProgram, "InsertLink", "Word"}, QString()});
    }

    bool logged(const QString& line) const { return CorvaneTest::loggedContent(logFolder).contains(line.toUtf8()); }

    const QString logFolder = CorvaneTest::currentHome().root() + "/log";
};

TEST_F(FilingSelection, TheLatestVersionsLinkIsInsertedOnceTheUserConfirmsItAndASecondSelectionIsDropped)
{
    const CorvaneTest::RecordingProgram insertScript(Folders::scriptFolder() + "/insert.scpt");
    const QJsonObject selection{{"type", "select"},
                                {"data", QJsonObject{{"selected", "LIB!123.2"},
                                                     {"action", "1"},
                                                     {"output_data", QJsonObject{{"selected", QJsonArray{kChosenDocument}}}}}}};
    // The page posts its selection twice at once, as a double click would.
    reply({{"via", "message"}, {"body", selection}, {"times", 2}});
    // The dialog runs its own event loop: the user answers it from there, once
    // the second selection has come in (or has had its time).
    QString shownLink;
    bool droppedMeanwhile = false;
    QElapsedTimer shown;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<InsertHyperLinkViewController*>(QApplication::activeModalWidget());
        if (!dialog) {
            shown.invalidate();
            return;
        }
        if (!shown.isValid())
            shown.start();
        droppedMeanwhile = logged("A selection is being processed, so this one is dropped");
        if (!droppedMeanwhile && shown.elapsed() < 10000)
            return;
        shownLink = dialog->addressTextField()->text();
        dialog->displayTextField()->setText(" Q1 offer ");
        dialog->okButton()->click();
    });
    user.start(50);

    open();
    // The page answers once it is loaded, which the event loop does after this.
    CorvaneTest::logEverythingTo(logFolder);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 30s));
    EXPECT_TRUE(droppedMeanwhile) << CorvaneTest::loggedContent(logFolder).toStdString();
    EXPECT_EQ(shownLink, "cvl://dms=h&&lib=LIB&&num=123&&ver=5");
    EXPECT_EQ(insertScript.starts(), 1);
    EXPECT_EQ(insertScript.arguments(), (QStringList{"InsertWordLink", "123", "5",
                                                     "cvl://dms=h&&lib=LIB&&num=123&&ver=5", "Offer", "Q1 offer"}));
}

}  // namespace
