/*
 * Supplies the dialog's type-filter strings from two kinds of constant: a table of captions and
 * codes, and ready-made strings that each hold a single entry. The general list and the
 * new-version list are both cut from the start of the table and joined anew on each call. The
 * lookups by application and by extension return a ready-made string and fall back to the general
 * list. Nothing here changes after program start, so the functions may be called in any order.
 */
#include "Filing/TypeFilters.h"

#include <QStringList>

#include <array>

namespace {

// Both texts are read as Latin-1 when a list is built, so keep them to that character set.
struct Entry {
    const char* caption;
    const char* codes;
};

// The position in this table becomes the number after "@", so inserting or moving a row renumbers
// the rows after it. A row added among the first fifteen also pushes the PDF row out of the
// new-version list. The size is written out: with fewer than 26 rows the rest would hold null
// pointers and show up as entries without a caption.
constexpr std::array<Entry, 26> kGeneral{{
    {"All (*.*)", ""},
    {"All Word Documents (*.docx,*.docm,*.dotx,*.dotm,*.doc,*.dot,*.htm,*.html,*.rtf,*.mht,*.mhtml,*.xml,*.odt)",
     "WORDX,DOCM,DOTX,DOTM,WORD,DOT,HTM,HTML,RTF,MHT,MHTML,XML,ODT"},
    {"Word Documents (*.docx)", "WORDX"},
    {"Word Macro-Enabled Documents (*.docm)", "DOCM"},
    {"XML Files (*.xml)", "XML"},
    {"Word 97-2003 Documents (*.doc)", "WORD"},
    {"All Web Pages (*.htm,*html,*.mht,*mhtml)", "HTM,HTML,MHT,MHTML"},
    {"All Word Templates (*.dotx,*.dotm,*dot)", "DOTX,DOTM,DOT"},
    {"Word Templates (*.dotx)", "DOTX"},
    {"Word Macro-Enabled Templates (*.dotm)", "DOTM"},
    {"Word 97-2003 Templates (*.dot)", "DOT"},
    {"Rich Text Format (*.rtf)", "RTF"},
    {"Text Files (*.txt)", "ANSI"},
    {"OpenDocument Text (*.odt)", "ODT"},
    {"PDF Files (*.pdf)", "ACROBAT"},
    {"Excel Workbook (*.xlsx)", "Excel Workbook"},
    {"Excel 97-2004 Workbook (*.xls)", "Excel 97-2004 Workbook"},
    {"Excel Template (*.xltx)", "Excel Template"},
    {"Excel 97-2004 Template(*.xlt)", "Excel 97-2004 Template"},
    {"Powerpoint Presentation (*.pptx)", "Powerpoint Presentation"},
    {"Powerpoint 97-2003 Presentation (*.ppt)", "Powerpoint 97-2003 Presentation"},
    {"Powerpoint Template (*.potx)", "Powerpoint Template"},
    {"Powerpoint 97-2003 Template (*.pot)", "Powerpoint 97-2003 Template"},
    {"Keynote (*.key)", "Keynote"},
    {"Numbers (*.numbers)", "Numbers"},
    {"Pages (*.pages)", "Pages"},
}};

// The caption equals the general list's entry 1, but the index is 0 because this entry stands
// alone, and the codes include WORD2007, which the table row lacks.
const QString kWord = QStringLiteral(
    "All Word Documents (*.docx,*.docm,*.dotx,*.dotm,*.doc,*.dot,*.htm,*.html,*.rtf,*.mht,*.mhtml,*.xml,*.odt)@0|"
    "WORDX,WORD2007,DOCM,DOTX,DOTM,WORD,DOT,HTM,HTML,RTF,MHT,MHTML,XML,ODT");
const QString kExcel = QStringLiteral("All Excel Workbooks (*.xlsx,*.xls,*.xltx,*.xlt,*.xlsm)@0|EXCELX,EXCEL2007,EXCEL,EXCELM");
const QString kPowerPoint = QStringLiteral(
    "Powerpoint Presentation(*.pptx,*.ppt,*.potx,*.pot,*.pptm)@0|PPTX,POWERPOINT2007,PPT2007,Powerpoint2007,POWER2007,"
    "PPT,PPTM");
const QString kKeynote = QStringLiteral("Keynote (*.key)@0|Key");
const QString kNumbers = QStringLiteral("Numbers (*.numbers)@0|Numbers");
const QString kPages = QStringLiteral("Pages (*.pages)@0|Pages");
// Caption and index differ from the general list's PDF entry, which is "PDF Files (*.pdf)" at 14;
// the code ACROBAT is the same.
const QString kPdf = QStringLiteral("Adobe PDF Files (*.pdf)@0|ACROBAT");

// The general list's first fifteen entries are Word's types, the text types and PDF.
constexpr std::size_t kWordVersionEntries = 15;

// The table is read without a bounds check, so the count must not exceed its size.
QString firstOfGeneral(std::size_t count)
{
    QStringList entries;
    for (std::size_t index = 0; index < count; ++index)
        entries << QString::fromLatin1(kGeneral[index].caption) + QLatin1Char('@') + QString::number(index) +
                       QLatin1Char('|') + QString::fromLatin1(kGeneral[index].codes);
    // The separator stands only between entries: a count of 2 gives "All (*.*)@0|", then "$", then
    // the Word entry with "@1|" and its codes.
    return entries.join(QLatin1Char('$'));
}

}  // namespace

namespace TypeFilters {

QString general()
{
    return firstOfGeneral(kGeneral.size());
}

QString wordVersions()
{
    return firstOfGeneral(kWordVersionEntries);
}

QString ofApplication(ApplicationType application)
{
    switch (application) {
    case ApplicationType::Word: return kWord;
    case ApplicationType::Excel: return kExcel;
    case ApplicationType::Powerpoint: return kPowerPoint;
    case ApplicationType::Keynote: return kKeynote;
    case ApplicationType::Numbers: return kNumbers;
    case ApplicationType::Pages: return kPages;
    case ApplicationType::PDFReaderProFree:
    case ApplicationType::AdobeAcrobat:
    case ApplicationType::AdobeReader: return kPdf;
    default: return general();
    }
}

// The dot and the case matter: ".docx" finds Word's list, while "docx" and ".DOCX" both end at the
// general list. So does ".pdf", although a PDF reader gets the PDF list from ofApplication.
QString ofExtension(const QString& extension)
{
    static const QStringList word{".docx", ".docm", ".doc", ".dotx", ".dotm", ".htm",
                                  ".html", ".rtf",  ".mht", ".mhtml", ".xml", ".odt"};
    static const QStringList excel{".xlsx", ".xls"};
    static const QStringList powerPoint{".pptx", ".ppt", ".potx", ".pot", ".pptm"};
    if (word.contains(extension))
        return kWord;
    if (excel.contains(extension))
        return kExcel;
    if (powerPoint.contains(extension))
        return kPowerPoint;
    if (extension == QLatin1String(".key"))
        return kKeynote;
    if (extension == QLatin1String(".numbers"))
        return kNumbers;
    if (extension == QLatin1String(".pages"))
        return kPages;
    return general();
}

}  // namespace TypeFilters
