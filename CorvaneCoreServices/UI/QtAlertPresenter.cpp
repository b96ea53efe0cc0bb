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
#include <QStyle>
#include <QTextBoundaryFinder>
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

// No line of an alert is wider than this many characters, so no alert grows
// past the screen's edge, where its text would be cut.
constexpr int kWidestLineInCharacters = 60;

// Marks a place where a line may break; it takes no room.
constexpr QChar kBreakOpportunity(0x200B);

// A piece of text between two places where a line may break, with a break
// opportunity wherever it would run past `widest`: a file name longer than a
// line wraps where the line ends.
QString brokenWhereTooWide(QStringView piece, const QFontMetrics& metrics, int widest)
{
    if (metrics.horizontalAdvance(piece.trimmed().toString()) <= widest)
        return piece.toString();
    QString broken;
    qsizetype lineStart = 0;
    qsizetype graphemeStart = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece.toString());
    while (graphemes.toNextBoundary() != -1) {
        const qsizetype graphemeEnd = graphemes.position();
        if (graphemeStart > lineStart &&
            metrics.horizontalAdvance(piece.mid(lineStart, graphemeEnd - lineStart).toString()) > widest) {
            broken += kBreakOpportunity;
            lineStart = graphemeStart;
        }
        broken += piece.mid(graphemeStart, graphemeEnd - graphemeStart);
        graphemeStart = graphemeEnd;
    }
    return broken;
}

// A text wraps where the language lets a line break: at its blanks, and in a
// path after each "/". Only a piece wider than a line between two such places
// gets places of its own: a long path is shown whole, wrapped between its
// folders, and no character of any text is left out.
QString wrappableText(const QString& text, const QFontMetrics& metrics, int widest)
{
    QString wrappable;
    qsizetype pieceStart = 0;
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
    while (lineBreaks.toNextBoundary() != -1) {
        const qsizetype pieceEnd = lineBreaks.position();
        wrappable += brokenWhereTooWide(QStringView(text).mid(pieceStart, pieceEnd - pieceStart), metrics, widest);
        pieceStart = pieceEnd;
    }
    return wrappable;
}

void wrapLongTexts(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const QFontMetrics metrics(label->font());
        label->setText(wrappableText(label->text(), metrics, metrics.averageCharWidth() * kWidestLineInCharacters));
        label->setWordWrap(true);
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
    wrapLongTexts(box);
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
    wrapLongTexts(dialog);

    show(dialog, alert.bringToFront);
    // A dialog closed without a button is rejected, which is NoResponse.
    const long long response = dialog.exec();
    std::optional<qsizetype> chosen;
    if (options->checkedId() >= 0)
        chosen = options->checkedId();
    return {response, chosen};
}
