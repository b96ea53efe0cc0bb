#pragma once

#include <QString>

class QLabel;

// Texts of the server, of a link or of a file name, shown as they are written:
// a "<b>" in a document's name or a failure message is never rendered.
namespace PlainText {

void show(QLabel& label, const QString& text);

// The tooltip that shows `text` as written. A tooltip renders a text that
// looks like markup, so such a text goes as markup that stands for it.
QString toolTip(const QString& text);

}  // namespace PlainText
