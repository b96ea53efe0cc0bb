/*
 * Chooses the texts of the splash: the action, the document's name and the tag of a link's verb.
 * Modes are matched in code and link verbs in a table, with a fallback for a verb that has no row.
 * What depends on the link itself comes in as a function, which is called only when the mode or
 * the first entry asks for it.
 */
#include "Delegate/SplashTexts.h"

#include "Foundation/Constants.h"

#include <QFileInfo>
#include <QUrl>

#include <array>

namespace {

// A verb is matched by its full name, as in "Corvane.cvCommands.WReplyCmd"; the bare "WReplyCmd"
// finds no row.
const QString kVerbPrefix = QStringLiteral("Corvane.cvCommands.");

struct VerbRow {
    const char* verb;
    // A function and not a text, so the constant is fetched when a text is wanted and not while
    // the static table is being set up.
    const QString& (*actionText)();
    const char* tag;
    // False keeps the link look-up from asking the server for a name.
    bool namesDocument;
};

const std::array kVerbRows{
    VerbRow{"WFileCheckinCmd", &Constants::CheckInDocument, "Checkout", true},
    VerbRow{"WFileCheckoutCmd", &Constants::CheckOutDocument, "Checkout", true},
    VerbRow{"WShellFileOpenCmd", &Constants::EditDocument, "Open document", true},
    VerbRow{"WSendLinkCmd", &Constants::SendLink, "Send Link", true},
    VerbRow{"WSendCopyCmd", &Constants::SendDocument, "Send Document", true},
    VerbRow{"WSendCopyAndLinkCmd", &Constants::SendBoth, "Send Both", true},
    VerbRow{"WReplyCmd", &Constants::ReplyTo, "Reply To", false},
    VerbRow{"WReplyAllCmd", &Constants::ReplyAll, "Reply All", false},
    VerbRow{"WForwardCmd", &Constants::Forward, "Forward", false},
    VerbRow{"WFileOpenEMLReadonlyCmd", &Constants::OpenEML, "OpenEML", false},
    VerbRow{"WShellFilePrintCmd", &Constants::Printing, "Print", true},
    VerbRow{"WWebDownloadCmd", &Constants::DownloadDocuments, "Download", true},
};

const VerbRow* rowOf(const QString& verb)
{
    for (const VerbRow& row : kVerbRows) {
        if (verb == kVerbPrefix + QString::fromLatin1(row.verb))
            return &row;
    }
    return nullptr;
}

bool namesOwnDocument(Mode mode)
{
    return mode == Mode::SaveAndSync || mode == Mode::UploadDocument || mode == Mode::Save ||
           mode == Mode::SaveNewVersion || mode == Mode::SaveNewDocument || mode == Mode::UploadDocuments;
}

}  // namespace

// Judges by the first entry alone. It passes as the "/L" switch, blanks around it allowed, or as a
// path with the link file extension in any letter case: "Plan.DLK" passes, "Plan.docx" does not.
bool SplashTexts::isOperationAllowed(const QStringList& filenames)
{
    if (filenames.isEmpty() || filenames.first().isEmpty())
        return false;
    const QString& first = filenames.first();
    if (first.trimmed() == QStringLiteral("/L"))
        return true;
    const QString extension = QFileInfo(QUrl::fromLocalFile(first).path()).suffix();
    return extension.toLower() == QStringLiteral("dlk");
}

// The order of the tests matters. The save and open modes are settled before the first entry is
// looked at; after them a first entry of "/L" or "/F" outranks the mode, so SaveAndSync with "/L"
// shows the link's text.
QString SplashTexts::getActionText(Mode mode, bool pdfAction, const QStringList& filenames,
                                   const std::function<QString()>& linkActionText)
{
    // value(0) gives an empty string for an empty list, where first() would not be allowed.
    const QString first = filenames.value(0);
    if (mode == Mode::SaveNewVersion)
        return Constants::SaveAsNewVersion();
    if (mode == Mode::SaveNewDocument || mode == Mode::Save)
        return pdfAction ? Constants::SaveAsPDF() : Constants::SaveDocument();
    if (mode == Mode::Open)
        return Constants::OpenDocument();
    if (mode == Mode::CVLDLK || first == QStringLiteral("/L") || first == QStringLiteral("/F"))
        return first == QStringLiteral("/L") ? linkActionText() : Constants::EditDocument();
    switch (mode) {
    case Mode::SaveAndSync:
        return Constants::SaveAndSync();
    case Mode::SaveAttachments:
        return Constants::SaveAttachments();
    case Mode::UploadDocument:
        return Constants::UploadDocument();
    case Mode::UploadDocuments:
        return Constants::UploadDocuments();
    default:
        return Constants::InitializeApplication();
    }
}

QString SplashTexts::actionTextOfVerb(const QString& verb)
{
    const VerbRow* row = rowOf(verb);
    return row ? row->actionText() : Constants::InitializeApplication();
}

// A verb without a row gets the same tag as WShellFileOpenCmd.
QString SplashTexts::getActionTag(const QString& verb)
{
    const VerbRow* row = rowOf(verb);
    return row ? QString::fromLatin1(row->tag) : QStringLiteral("Open document");
}

bool SplashTexts::verbNamesDocument(const QString& verb)
{
    const VerbRow* row = rowOf(verb);
    return row && row->namesDocument;
}

QString SplashTexts::getFileName(Mode mode, const QStringList& filenames,
                                 const std::function<QString()>& linkFileName)
{
    // With two or more entries the second is the path, even when it is empty; a single entry is
    // the path itself.
    const QString candidate = filenames.size() >= 2 ? filenames.at(1) : filenames.value(0);
    // An empty path falls through, and since none of these modes is CVLDLK, the result is then an
    // empty name.
    if (!candidate.isEmpty() && namesOwnDocument(mode))
        return shownFileNameOfPath(candidate);
    if (mode == Mode::CVLDLK)
        return linkFileName();
    return {};
}

// Only the base name counts towards the limit, and one of exactly that length stays whole. If the
// limit were 5, "Budget" with "xlsx" would become "Budge~.xlsx".
QString SplashTexts::shownFileName(const QString& baseName, const QString& extension)
{
    if (baseName.size() > Constants::filenameLimit)
        return baseName.left(Constants::filenameLimit) + QStringLiteral("~.") + extension;
    return baseName + QStringLiteral(".") + extension;
}

QString SplashTexts::shownFileNameOfPath(const QString& path)
{
    // The base name runs up to the last dot, so "report.v2.docx" splits into "report.v2" and
    // "docx" and comes back whole when it is short enough.
    const QFileInfo info(path);
    return shownFileName(info.completeBaseName(), info.suffix());
}
