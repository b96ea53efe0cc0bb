// The filing window's state, and the request of its dialog for the launch mode.
#include "Filing/FilingWindowModel.h"

#include "Filing/TypeFilters.h"
#include "Foundation/Constants.h"
#include "Launch/LaunchContext.h"
#include "Platform/UrlQuery.h"
#include "Session/Global.h"

#include <QRandomGenerator>

namespace {

const char* const kTag = "cvAI:VIEW";

// An empty list gives an empty string, so a launch without upload files still gets a dialog
// address.
QString first(const QStringList& list)
{
    return list.value(0);
}

const QString kEmlProfile = QStringLiteral(
    R"({"class":"E-MAIL","class_description":"E-Mail Messages","type":"EML","type_description":"EML","extension":"eml"})");
const QString kMsgProfile = QStringLiteral(R"({"class":"E-MAIL","class_description":"E-Mail Messages"})");

}  // namespace

// Members are initialised in the order the class declares them, so m_arguments has to be declared
// before _common, which is built from its size and contents. The random uniqueIdentifier becomes
// part of temporaryCopyPrefix(), which tells this window's copies from those of another.
FilingWindowModel::FilingWindowModel()
    : SERVER_NAME(Global::ServerURL())
    , DOWNLOAD_PATH(Global::getDownloadDirectory())
    , uniqueIdentifier(QRandomGenerator::system()->generate())
    , m_arguments(LaunchContext::arguments())
    , _common(std::int32_t(m_arguments.size()), m_arguments)
{
}

FilingWindowModel::~FilingWindowModel() = default;

// Picks the launch mode and lets setInputQuery() build the address. With three or more arguments
// the mode is the second one; with exactly one it is "param1" of the launch parameters. Any other
// count, or a missing "param1", gives an empty address.
QString FilingWindowModel::getInputQueryParameters(const QString& url)
{
    QString inputURL;
    if (m_arguments.size() >= 3) {
        setInputQuery(m_arguments.at(1), inputURL, url);
    } else if (m_arguments.size() == 1) {
        // A link's launch keeps its mode in the launch parameters.
        const QMap<QString, QString> parameters = _common.getOutputParameters();
        if (parameters.contains(QStringLiteral("param1")))
            setInputQuery(parameters.value(QStringLiteral("param1")), inputURL, url);
    }
    return inputURL;
}

// Maps the mode's text to the dialog that serves it. inputURL is written only once buttonAction is
// set; until then the caller's empty string comes back unchanged.
void FilingWindowModel::setInputQuery(const QString& mode, QString& inputURL, const QString& url)
{
    if (!buttonAction)
        return;
    if (mode == QLatin1String("Open")) {
        inputURL = getOpenDialog(url);
    } else if (mode == QLatin1String("InsertLink")) {
        inputURL = getInsertLinkDialog(url);
    } else if (mode == QLatin1String("InsertAttachment")) {
        inputURL = getInsertAttachmentDialog(url);
    } else if (mode == QLatin1String("SaveAttachments") || mode == QLatin1String("SaveOutlookMail") ||
               mode == QLatin1String("SelectandSaveAttachments")) {
        // The mail and attachment modes share two dialogs: the new-version button needs a document
        // to be picked, so it gets the document dialog, and any other button gets the folder
        // browser.
        inputURL = *buttonAction == Constants::newVersionButton() ? getSaveAsNewDocumentDialog(url, first(uploadfilePath))
                                                                   : getBrowseDialog(url);
    } else if (mode == QLatin1String("SaveAppleMail") || mode == QLatin1String("Browse")) {
        inputURL = getBrowseDialog(url);
    } else if (mode == QLatin1String("UploadDocuments") || mode == QLatin1String("UploadDocument")) {
        inputURL = getSaveDialog(url, first(uploadfilePath), first(uploadfileNameOnly));
    } else if (mode == QLatin1String("Save")) {
        QString name = first(uploadfileNameOnly);
        // The original name replaces the upload's name only when one is found; an empty result
        // keeps the name already chosen, so the dialog is not opened with a blank one.
        if (Global::getUseOriginalFilename()) {
            if (const QString original = getOriginalDocumentName(); !original.isEmpty())
                name = original;
        }
        inputURL = getSaveDialog(url, first(uploadfilePath), name);
    } else if (mode == QLatin1String("SaveNewDocument")) {
        inputURL = getSaveAsNewDocumentDialog(url, first(uploadfilePath));
    } else if (mode == QLatin1String("SaveNewVersion")) {
        // DOCUMENTID must be set before getNewVersionsDialog() runs, as that puts it into the
        // address as "id". When the launch file yields no id, the value already held is kept.
        if (const QString documentID = documentIdOfLaunchFile(); !documentID.isEmpty())
            DOCUMENTID = documentID;
        CORVANE_LOG(QStringLiteral("Get new versions dialog..."), LogLevel::Info, kTag);
        inputURL = getNewVersionsDialog(url, first(uploadfilePath), first(uploadfileNameOnly));
    } else {
        // A mode without a dialog of its own opens the third launch argument as the address.
        // value() gives an empty string when there are fewer arguments, as in a one-argument
        // launch.
        inputURL = m_arguments.value(2);
    }
}

// Reads the document id from the profile file kept beside the launch file, which is the third
// argument. contents starts empty, so a read that leaves it untouched gives an empty id, which the
// "SaveNewVersion" mode ignores. Trimming removes a trailing line break that would otherwise end
// up in the address.
QString FilingWindowModel::documentIdOfLaunchFile() const
{
    QString contents;
    Global::ReadPRF(Global::existingProfileSideFilePath(DOWNLOAD_PATH, m_arguments.value(2)), contents);
    return contents.trimmed();
}

// Filters for the application in use. The preselected index is 0 here and in the overload for an
// extension; only frameworkTypeFilters() looks an index up.
FilingWindowModel::TypeFilterChoice FilingWindowModel::getTypeFilters() const
{
    return {TypeFilters::ofApplication(_common.getActiveApplication()), 0};
}

FilingWindowModel::TypeFilterChoice FilingWindowModel::getTypeFilters(const QString& fileext) const
{
    return {TypeFilters::ofExtension(fileext), 0};
}

// Extensions reach this with their dot and in the case of the path, so ".PDF" is looked up as
// ".pdf". getdefaultFilterIndex() lowers the case the same way, which keeps filter list and index
// on the same entry.
QString FilingWindowModel::getDefaultTypeFilters(const QString& fileExtension) const
{
    return Constants::getDefaultTypeFiltersFromConstants(fileExtension.toLower());
}

int FilingWindowModel::getdefaultFilterIndex(const QString& fileExtension) const
{
    return Constants::getdefaultFilterIndexFromConstants(fileExtension.toLower());
}

FilingWindowModel::TypeFilterChoice FilingWindowModel::frameworkTypeFilters(const QString& fileExtension) const
{
    return {getDefaultTypeFilters(fileExtension), getdefaultFilterIndex(fileExtension)};
}

// The filters come from the active application, not from a file, since nothing has been chosen yet
// at this point.
QString FilingWindowModel::getOpenDialog(const QString& url) const
{
    const TypeFilterChoice filters = getTypeFilters();
    return UrlQuery::compose(url, {{"protocol", "wkwebview"},
                                   {"multiselect", "false"},
                                   {"mode", "open"},
                                   {"types", "document,document_shortcut"},
                                   {"actions", "open"},
                                   {"typefilters", filters.filters},
                                   {"defaultfilter", QString::number(filters.index)}});
}

QString FilingWindowModel::getInsertLinkDialog(const QString& url) const
{
    return UrlQuery::compose(url, {{"protocol", "wkwebview"},
                                   {"multiselect", "false"},
                                   {"mode", "open"},
                                   {"types", "document"},
                                   {"actions", "Insert Latest Version@1,Insert This Version@2"}});
}

// Several documents may be picked here, unlike in the open and link dialogs.
// executeInsertAttachment() accordingly splits its selection at commas.
QString FilingWindowModel::getInsertAttachmentDialog(const QString& url) const
{
    const TypeFilterChoice filters = getTypeFilters();
    return UrlQuery::compose(url, {{"protocol", "wkwebview"},
                                   {"multiselect", "true"},
                                   {"mode", "open"},
                                   {"types", "document,email"},
                                   {"actions", "Attach File@1,Attach Link@2,Attach File and Link@3"},
                                   {"typefilters", filters.filters},
                                   {"defaultfilter", QString::number(filters.index)}});
}

// Expects DOCUMENTID to name the document that takes the version. The extension is read from
// filePath, because fileNameOnly is sent as the name alone and need not carry one. The default
// filter is fixed at 1 instead of being looked up.
QString FilingWindowModel::getNewVersionsDialog(const QString& url, const QString& filePath,
                                                const QString& fileNameOnly) const
{
    return UrlQuery::compose(url, {{"protocol", "wkwebview"},
                                   {"id", DOCUMENTID},
                                   {"action", "newVersion"},
                                   {"filename", fileNameOnly},
                                   {"profile", R"({"comment":""})"},
                                   {"typefilters", getDefaultTypeFilters(extensionOfPath(filePath))},
                                   {"dfindex", "1"}});
}

QString FilingWindowModel::getSaveAsNewDocumentDialog(const QString& url, const QString& filePath) const
{
    const QString extension = extensionOfPath(filePath);
    TypeFilterChoice filters;
    // Attachments being saved are filtered by the file's own extension, because the active
    // application is the mail program and says nothing about the file's type. In the other modes
    // the application decides, and the two PDF applications take the constants' filters and index
    // instead of the application's list.
    if (m_arguments.value(1) == QLatin1String("SelectandSaveAttachments")) {
        filters = extension == QLatin1String(".pdf") ? frameworkTypeFilters(extension)
                                                     : getTypeFilters(extension.toLower());
    } else {
        const ApplicationType application = _common.getActiveApplication();
        filters = application == ApplicationType::pdf || application == ApplicationType::AdobeAcrobat
                      ? frameworkTypeFilters(extension)
                      : getTypeFilters();
    }
    return UrlQuery::compose(url, {{"protocol", "wkwebview"},
                                   {"multiselect", "false"},
                                   {"mode", "open"},
                                   {"types", "document,document_shortcut"},
                                   {"actions", "save"},
                                   {"typefilters", filters.filters},
                                   {"defaultfilter", QString::number(filters.index)}});
}

// Builds the address of the folder dialog in which a new document is named and placed. The
// proposed name goes through cleanFileName() first, so neither the window's copy prefix nor a
// checked-out document's id suffix is offered to the user.
QString FilingWindowModel::getSaveDialog(const QString& url, const QString& filePath, const QString& fileNameOnly) const
{
    const QString extension = extensionOfPath(filePath);
    UrlQuery::Items items{{"protocol", "wkwebview"},
                          {"multiselect", "false"},
                          {"mode", "save"},
                          {"types", "folder,folder_shortcut"},
                          {"actions", "Save"},
                          {"filename", cleanFileName(fileNameOnly)},
                          {"typefilters", getDefaultTypeFilters(extension)},
                          {"dfindex", QString::number(getdefaultFilterIndex(extension))},
                          {"start", startingLocation}};
    // Mail files also carry a profile that sets their class; the .msg one leaves type and
    // extension out. The comparison ignores case, so "Note.EML" gets it too, and any other
    // extension sends no "profile" item at all.
    if (extension.compare(QLatin1String(".eml"), Qt::CaseInsensitive) == 0)
        items.append({"profile", kEmlProfile});
    else if (extension.compare(QLatin1String(".msg"), Qt::CaseInsensitive) == 0)
        items.append({"profile", kMsgProfile});
    return UrlQuery::compose(url, items);
}

// Unlike the other dialogs built here, this one asks for the "external" protocol, so its address
// cannot be derived from theirs by changing the mode alone.
QString FilingWindowModel::getBrowseDialog(const QString& url) const
{
    return UrlQuery::compose(url, {{"protocol", "external"},
                                   {"multiselect", "false"},
                                   {"mode", "browse"},
                                   {"types", "folder,folder_shortcut"},
                                   {"actions", "Save"},
                                   {"start", startingLocation},
                                   {"exclude_docs", "false"}});
}

// Read as form data, "A+B.docx" would turn into "A B.docx" and no longer match the real name.
QMap<QString, QString> FilingWindowModel::getOutputQueryParameters(const QUrl& url)
{
    // A result address names documents and files whose names may hold a "+".
    return UrlQuery::parameters(url, UrlQuery::PlusSign::Literal);
}

// Keeps the dot and the case: "/tmp/Plan.DOCX" gives ".DOCX", and a path without a dot gives an
// empty string. Comparisons with the result therefore need the dot and must settle the case
// themselves.
QString FilingWindowModel::extensionOfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot).trimmed();
}

// With the identifier 7 this is FILENAME_PREFIX followed by "_7_". cleanFileName() recognises
// copies by exactly this text, so names of copies have to be built from it.
QString FilingWindowModel::temporaryCopyPrefix() const
{
    return Global::FILENAME_PREFIX + QLatin1Char('_') + QString::number(uniqueIdentifier) + QLatin1Char('_');
}

QString FilingWindowModel::cleanFileName(const QString& name) const
{
    QString cleaned = name;
    const QString prefix = temporaryCopyPrefix();
    // Cutting after the last occurrence also clears a prefix that was put on twice, as happens
    // when a copy is copied again. The prefix has to lead the name; elsewhere it is left alone.
    if (cleaned.startsWith(prefix))
        cleaned = cleaned.mid(cleaned.lastIndexOf(prefix) + prefix.size());
    const qsizetype open = cleaned.lastIndexOf(QLatin1Char('('));
    // Only the last pair of brackets counts, and it must hold ".v": "Plan (draft)" stays whole.
    // Everything from the bracket on is dropped, so "Report (1234.v2).docx" gives "Report".
    const qsizetype close = cleaned.lastIndexOf(QLatin1Char(')'));
    // "Report (1234.v2)" is a checked-out document's local name: the server's is "Report".
    if (open >= 0 && close > open && cleaned.mid(open, close - open + 1).contains(QLatin1String(".v")))
        cleaned = cleaned.left(open).trimmed();
    return cleaned;
}
