/*
 * Builds a complete HTML page as one string: a fixed head, up to three optional texts, and a fixed
 * footer. The head stops inside an open heading, so the order in which the texts are appended
 * decides which element each ends up in. Nothing is loaded or shown here; the caller gets the
 * markup.
 */
#include "ErrorPage.h"

namespace {

// The styles are inline, so the page needs no further request to be shown. The raw string ends at
// the first closing parenthesis followed directly by a double quote, so that pair must not occur
// within the page text.
const QString kHead = QStringLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="X-UA-Compatible" content="IE=edge">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Corvane Vell currently unavailable</title>
<style>
html { line-height: 1.15; -webkit-text-size-adjust: 100%; font-family: sans-serif; }
body { margin: 0; }
h1 { font-size: 2em; margin: 0.67em 0; }
img { border-style: none; }
button, input, select, textarea { font-family: inherit; font-size: 100%; line-height: 1.15; margin: 0; }
ul, ol { margin: 0; padding: 0; }
html, body { width: 100%; height: 100%; background-color: #21232a; }
body { color: #fff; text-align: center; text-shadow: 0 2px 4px rgba(0, 0, 0, 0.5); padding: 0; min-height: 100%;
  box-shadow: inset 0 0 100px rgba(0, 0, 0, 0.8); display: table; font-family: "Open Sans", Arial, sans-serif; }
h1 { font-family: inherit; font-weight: 500; line-height: 1.1; color: inherit; font-size: 36px; }
h1 small { font-size: 68%; font-weight: 400; line-height: 1; color: #777; }
a { color: #fff; text-decoration: none; border-bottom: 1px dotted #707070; }
.lead { color: silver; font-size: 21px; line-height: 1.4; }
.cover { display: table-cell; vertical-align: middle; padding: 0 20px; }
footer { position: fixed; bottom: 0; left: 0; width: 100%; height: 40px; color: #a0a0a0; font-size: 14px; }
</style>
</head>
<body>
<div class="cover"><h1>Corvane Vell currently unavailable <br>)");

// The footer's fixed position ties it to the window's bottom edge, so it does not depend on which
// elements are still open before it.
const QString kFooter = QStringLiteral(R"(
<footer><p>Corvane Vell</p></footer>
</body>
</html>
)");

}  // namespace

QString ErrorPage::html(const QString& errorCode, const QString& errorDescription, const QString& errorURL)
{
    QString page = kHead;
    if (!errorCode.isEmpty())
        page += QStringLiteral("<small>Failure Code: ") + errorCode.toHtmlEscaped() + QStringLiteral("</small>");
    // The heading ends only with a reason and the paragraph and cover only with an address; the parser closes the rest.
    if (!errorDescription.isEmpty())
        page += QStringLiteral("</h1><p class=\"lead\">Failure Reason: ") + errorDescription.toHtmlEscaped() +
                QStringLiteral("<br>");
    // With all three texts given, the address follows the reason's line break inside the same
    // paragraph, and the closing tags here end that paragraph and the cover.
    if (!errorURL.isEmpty())
        page += QStringLiteral("Failing URL: ") + errorURL.toHtmlEscaped() + QStringLiteral(".</p></div>");
    return page + kFooter;
}
