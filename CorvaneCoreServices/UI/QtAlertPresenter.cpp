#include "UI/QtAlertPresenter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QMessageBox::Icon iconOf(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

QStyle::StandardPixmap pixmapOf(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational:
        return QStyle::SP_MessageBoxInformation;
    case AlertStyle::Critical:
        return QStyle::SP_MessageBoxCritical;
    case AlertStyle::Warning:
        break;
    }
    return QStyle::SP_MessageBoxWarning;
}

long long responseOf(qsizetype buttonIndex)
{
    return buttonIndex < 0 ? AlertAnswer::NoResponse : AlertPresenter::FirstButtonResponse + buttonIndex;
}

qsizetype defaultIndex(const AlertDescription& alert)
{
    return alert.defaultButton >= 0 && alert.defaultButton < alert.buttons.size() ? alert.defaultButton : 0;
}

// The texts come from links, file names and the server: markup in them is shown
// as written, never rendered.
void showTextsPlain(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

// No wrap breaks a long file name, which would push the alert past the screen's
// edge and be cut there: a word wider than this many characters is shortened
// in its middle, keeping its start and its extension, and the whole text is
// the label's tooltip.
constexpr int kWidestWordInCharacters = 60;

// Each run without white space is measured apart, so the line breaks of a text
// that lists one path a line stay where they are and every line keeps its start.
QString shortenedText(const QString& text, const QFontMetrics& metrics, int widest)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString shortened;
    qsizetype copiedUpTo = 0;
    for (const QRegularExpressionMatch& match : word.globalMatch(text)) {
        if (metrics.horizontalAdvance(match.captured()) <= widest)
            continue;
        shortened += QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
        shortened += metrics.elidedText(match.captured(), Qt::ElideMiddle, widest);
        copiedUpTo = match.capturedEnd();
    }
    if (copiedUpTo == 0)
        return {};
    return shortened + text.mid(copiedUpTo);
}

void shortenLongWords(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        const QString shortened =
            shortenedText(label->text(), metrics, metrics.averageCharWidth() * kWidestWordInCharacters);
        if (shortened.isEmpty())
            continue;
        label->setToolTip(label->text());
        label->setText(shortened);
    }
}

void show(QDialog& dialog, bool bringToFront)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (bringToFront) {
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
    }
}

}  // namespace

AlertAnswer QtAlertPresenter::present(const AlertDescription& alert)
{
    return alert.radioOptions.isEmpty() ? presentMessageBox(alert) : presentRadioDialog(alert);
}

AlertAnswer QtAlertPresenter::presentMessageBox(const AlertDescription& alert)
{
    QMessageBox box(iconOf(alert.style), QApplication::applicationDisplayName(), alert.messageText);
    box.setInformativeText(alert.informativeText);
    showTextsPlain(box);
    shortenLongWords(box);
    // One layout role for every button keeps them in the order given; what
    // Return and Escape press is set apart from it.
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.append(box.addButton(title, QMessageBox::AcceptRole));
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.at(defaultIndex(alert))));
        box.setEscapeButton(buttons.last());
    }
    show(box, alert.bringToFront);
    box.exec();
    return {responseOf(buttons.indexOf(box.clickedButton())), std::nullopt};
}

AlertAnswer QtAlertPresenter::presentRadioDialog(const AlertDescription& alert)
{
    QDialog dialog;
    dialog.setWindowTitle(QApplication::applicationDisplayName());

    auto* icon = new QLabel;
    const int extent = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog.style()->standardIcon(pixmapOf(alert.style)).pixmap(extent, extent));
    auto* message = new QLabel(alert.messageText);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* informative = new QLabel(alert.informativeText);
    informative->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    texts->addWidget(informative);
    auto* options = new QButtonGroup(&dialog);
    for (qsizetype i = 0; i < alert.radioOptions.size(); ++i) {
        auto* option = new QRadioButton(alert.radioOptions[i]);
        option->setChecked(i == 0);
        options->addButton(option, int(i));
        texts->addWidget(option);
    }

    auto* buttonBox = new QDialogButtonBox;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        QPushButton* button = buttonBox->addButton(alert.buttons[i], QDialogButtonBox::AcceptRole);
        button->setDefault(i == defaultIndex(alert));
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, i] { dialog.done(int(responseOf(i))); });
    }
    texts->addWidget(buttonBox);

    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts);
    showTextsPlain(dialog);

    show(dialog, alert.bringToFront);
    // A dialog closed without a button is rejected, which is NoResponse.
    const long long response = dialog.exec();
    std::optional<qsizetype> chosen;
    if (options->checkedId() >= 0)
        chosen = options->checkedId();
    return {response, chosen};
}
