#include "UI/QtFolderChooser.h"

#include "Support/TestHome.h"
#include "Support/WhenModalAppears.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The text of the button that accepts the dialog, as the user sees it.
QString acceptButtonText(const QFileDialog& dialog)
{
    for (const auto* box : dialog.findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                return button->text();
        }
    }
    return {};
}

}  // namespace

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
        // The dialog leaves its name field alone while the field has the focus,
        // which it may have when an earlier window gave it back.
        if (QWidget* focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(QtFolderChooser().chooseFolder(QString()), chosen);

    CorvaneTest::whenModalAppears([](QWidget* window) { qobject_cast<QDialog*>(window)->reject(); });
    EXPECT_EQ(QtFolderChooser().chooseFolder(QString()), std::nullopt);
}

TEST(QtFolderChooser, TheAcceptButtonReadsThePromptOrTheDialogsOwnWord)
{
    QFileDialog plain;
    plain.setFileMode(QFileDialog::Directory);
    const QString ownWord = plain.labelText(QFileDialog::Accept);
    ASSERT_FALSE(ownWord.isEmpty());

    for (const QString& prompt : {QStringLiteral("Save"), QString()}) {
        QString shown;
        CorvaneTest::whenModalAppears([&](QWidget* window) {
            shown = acceptButtonText(*qobject_cast<QFileDialog*>(window));
            qobject_cast<QDialog*>(window)->reject();
        });
        QtFolderChooser().chooseFolder(prompt);
        EXPECT_EQ(shown, prompt.isEmpty() ? ownWord : prompt) << prompt.toStdString();
    }
}
