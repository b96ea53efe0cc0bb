/*
 * Supplies the session's folders, picks the application for a file extension, and takes apart
 * small texts such as document IDs and login settings. getFileType answers from a fixed table
 * first and looks at installed programs or the mail setting only for pdf and eml. The folder
 * methods differ in form: some return plain paths, some add a closing slash, and getTempDirectory
 * returns a file URL. getErrorMessage relies on getDocumentInfo for the parts of the ID.
 */
#include "Session/Global.h"

#include "Foundation/ExtendString.h"
#include "Foundation/StandardOutput.h"
#include "Platform/FolderChooser.h"
#include "Platform/Folders.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/OwnFiles.h"
#include "Platform/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

struct ExtensionRow {
    std::initializer_list<const char*> extensions;
    ApplicationType type;
};

// Extensions must be in lower case, as getFileType lowers only its argument. Those whose
// application depends on the machine or the settings are left out and handled after the search.
const std::array kFileTypes{
    ExtensionRow{{"docx", "docm", "doc", "dotx", "dotm", "htm", "html", "rtf", "mht", "mhtml", "xml", "odt"},
                 ApplicationType::Word},
    ExtensionRow{{"xlsx", "xls"}, ApplicationType::Excel},
    ExtensionRow{{"pptx", "ppt", "potx", "pot", "pptm"}, ApplicationType::Powerpoint},
    ExtensionRow{{"key"}, ApplicationType::Keynote},
    ExtensionRow{{"numbers"}, ApplicationType::Numbers},
    ExtensionRow{{"pages"}, ApplicationType::Pages},
    ExtensionRow{{"jpg", "png", "jpeg"}, ApplicationType::Preview},
    ExtensionRow{{"txt"}, ApplicationType::TextEdit},
};

bool isInstalled(BundleIdentifier identifier)
{
    return Global::checkIfApplicationInstalled(rawValue(identifier));
}

ApplicationType mailApplication()
{
    switch (Global::DefaultMailClient()) {
    case MailClient::MicrosoftOutlook:
        return ApplicationType::OutlookMail;
    case MailClient::AppleMail:
        return ApplicationType::AppleMail;
    case MailClient::DefaultMailClient:
        // Only the default setting checks what is installed, with Apple Mail ahead of Outlook; a
        // client named in the settings is returned without a check.
        if (isInstalled(BundleIdentifier::AppleMail))
            return ApplicationType::AppleMail;
        return isInstalled(BundleIdentifier::OutlookMail) ? ApplicationType::OutlookMail : ApplicationType::None;
    case MailClient::None:
        break;
    }
    return ApplicationType::None;
}

}  // namespace

QString Global::getLibraryDirectory()
{
    return Folders::userLibrary() + '/';
}

QString Global::getApplicationSupportDirectory()
{
    return Folders::userApplicationSupport();
}

std::optional<QString> Global::getTempDirectory()
{
    const QString privateFolder = PrivateFolder::ensure();
    if (privateFolder.isEmpty())
        return std::nullopt;
    const QString folder = privateFolder + "/myTempFile.xxx";
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // The result is a percent-encoded file URL, so a caller that needs a path must convert it
    // back; a space in the folder name appears as "%20".
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

QString Global::createTempDirectory(const QString& subDirName)
{
    QString path = Folders::home() + "/." + subDirName;
    QDir().mkdir(path);
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

std::optional<QString> Global::chooseDownloadDirectory()
{
    const auto chooser = FolderChooser::installed();
    if (!chooser)
        return std::nullopt;
    // No value means that there is no chooser, an empty string that the chooser returned no
    // folder.
    return chooser->chooseFolder(QString()).value_or(QString());
}

bool Global::checkIfApplicationInstalled(const QString& bundleIdentifier)
{
    return InstalledPrograms::isInstalled(bundleIdentifier);
}

ApplicationType Global::getFileType(const QString& fileext)
{
    const QString extension = fileext.toLower();
    for (const ExtensionRow& row : kFileTypes) {
        for (const char* candidate : row.extensions) {
            if (extension == QLatin1String(candidate))
                return row.type;
        }
    }
    if (extension == QLatin1String("pdf"))
        return isInstalled(BundleIdentifier::AdobeAcrobat) ? ApplicationType::AdobeAcrobat : ApplicationType::Preview;
    if (extension == QLatin1String("eml"))
        return mailApplication();
    return ApplicationType::None;
}

QString Global::ConvertDateToDateString(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

void Global::getDocumentInfo(const QString& documentID, QString& database, QString& docID, QString& version)
{
    static const QRegularExpression separators(QStringLiteral("[!.]"));
    const QStringList parts = documentID.split(separators);
    // "LIB!123.4" splits into LIB, 123 and 4. With any other number of parts the outputs keep what
    // they held, so the caller has to initialise them.
    if (parts.size() != 3)
        return;
    database = parts[0];
    docID = parts[1];
    version = parts[2];
}

QString Global::getErrorMessage(const QString& documentID, const QString& filePath)
{
    const QString fileName = QFileInfo(filePath).fileName();
    const QString extension = getExtension(fileName);
    QString library;
    QString number;
    QString version;
    getDocumentInfo(documentID, library, number, version);
    // The last bracket counts, so "Plan (old) (123).docx" gives the name "Plan (old)". A file name
    // without a bracket leaves the name part empty.
    const qsizetype bracket = fileName.lastIndexOf('(');
    const QString name = bracket < 0 ? QString() : fileName.left(bracket).trimmed();
    return "#" + number + ".v" + version + " | " + library + " | " + name + "." + extension;
}

QMap<QString, QString> Global::convertToDictionary(const QString& text)
{
    // The three keys are set up empty, so the result holds them even when the text lacks them.
    QMap<QString, QString> values{{"ServerURL", {}}, {"UserID", {}}, {"Password", {}}};
    for (const QString& piece : text.split(',')) {
        const QStringList parts = piece.split(':');
        if (parts.size() < 2)
            continue;
        // The key is searched for within the piece, not compared whole, because the first piece
        // can also carry an opening bracket, as in ["UserID":"ann".
        if (parts[0].contains(QLatin1String("\"ServerURL\"")))
            values["ServerURL"] = ExtendString::trimming(parts[1], QStringLiteral("\" ]\n"));
        else if (parts[0].contains(QLatin1String("\"UserID\"")))
            values["UserID"] = ExtendString::trimming(parts[1], QStringLiteral("\" ]"));
        else if (parts[0].contains(QLatin1String("\"Password\"")))
            values["Password"] = ExtendString::trimming(parts[1], QStringLiteral("\" ]"));
    }
    return values;
}

QString Global::getCacheDirectory()
{
    const QString support = Folders::userApplicationSupport();
    // Without this check an empty folder would turn the path into "/Corvane/cache" at the root of
    // the disk.
    if (support.isEmpty())
        return {};
    const QString product = support + "/Corvane";
    const QString cache = product + "/cache";
    // A failure is only printed, and the path is returned all the same, so a returned path does
    // not prove that the folder exists.
    if (!OwnFiles::makeFolder(cache))
        printLine("Cannot create the folder " + cache + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    return cache + '/';
}
