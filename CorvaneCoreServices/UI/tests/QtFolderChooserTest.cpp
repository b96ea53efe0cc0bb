#include "UI/QtFolderChooser.h"

#include "Support/TestHome.h"
#include "Support/WhenModalAppears.h"

#include <QDir>
#include <QFileDialog>

#include <gtest/gtest.h>

TEST(QtFolderChooser, GivesTheSelectedFolderItselfAndNothingOnCancel)
{
    const QString parent = CorvaneTest::currentHome().home();
    const QString chosen = parent + "/Chosen folder";
    ASSERT_TRUE(QDir().mkpath(chosen));

    CorvaneTest::whenModalAppears([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        dialog->setDirectory(parent);
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(QtFolderChooser().chooseFolder(), chosen);

    CorvaneTest::whenModalAppears([](QWidget* window) { qobject_cast<QDialog*>(window)->reject(); });
    EXPECT_EQ(QtFolderChooser().chooseFolder(), std::nullopt);
}
