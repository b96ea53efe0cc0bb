#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace CorvaneTest {

// What the user reads of a text shown in `format`: markup, where the format
// renders it, comes out as the characters it renders to.
inline QString shownText(const QString& text, Qt::TextFormat format)
{
    const bool rendered = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rendered)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What a label shows.
inline QString shownText(const QLabel& label)
{
    return shownText(label.text(), label.textFormat());
}

// What a tooltip shows: it renders whatever looks like markup.
inline QString shownToolTip(const QString& toolTip)
{
    return shownText(toolTip, Qt::AutoText);
}

}  // namespace CorvaneTest
