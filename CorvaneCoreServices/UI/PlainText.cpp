#include "UI/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace PlainText {

void show(QLabel& label, const QString& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

QString toolTip(const QString& text)
{
    // A tooltip takes a text for markup by the same guess.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace PlainText
