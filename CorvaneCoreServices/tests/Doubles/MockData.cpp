/*
 * Builds the paths and files behind the test fixtures. Folder paths are worked out anew on each
 * call, so they follow a change of home or configuration, and asking for a path in the test data
 * folder also creates that folder. placeSampleFiles() comes first: it fills the sample folder that
 * initTestData() copies from, and supplies the variants that the two initialze_ methods install as
 * the user configuration file.
 */
#include "Doubles/MockData.h"

#include "Platform/Folders.h"
#include "Session/Global.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// These names serve both as the source name in the fixture folder and as the name of each copy, so
// a change here needs the shipped file renamed too.
const QString kSampleDocument = QStringLiteral("Welcome to word.docx");
const QString kSampleMail = QStringLiteral("Mock user defaults.eml");
const QString kEnabledVariant = QStringLiteral("com.corvane.configuration_enabled.plist");
const QString kDisabledVariant = QStringLiteral("com.corvane.configuration_disabled.plist");

QString scriptFile(const QString& name)
{
    return Folders::scriptFolder() + QLatin1Char('/') + name;
}

// mkpath() also succeeds on a folder that exists already, so repeated calls do no harm.
QString testFolder(const QString& name)
{
    const QString base = Global::getCheckoutDocumentsInHomeDirectory() ? Folders::home() : Folders::documents();
    const QString product = base + QStringLiteral("/Corvane");
    QDir().mkpath(product);
    const QString folder = product + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

QString inTestData(const QString& name)
{
    return MockData::getTestDataPath() + QLatin1Char('/') + name;
}

void logError(const QString& error)
{
    CORVANE_LOG(QStringLiteral("Error - ") + error, LogLevel::Error, "");
}

// Copies a file the tests ship into place, keeping a copy that is there already.
void placeFixture(const QString& name, const QString& folder)
{
    // QFile::copy() never overwrites, which is what keeps the earlier copy; its result is not
    // looked at, so a second run passes quietly.
    QFile::copy(QStringLiteral(CORVANE_FIXTURE_DIR "/") + name, folder + QLatin1Char('/') + name);
}

// The old file has to go first because QFile::copy() refuses an existing target. If the removal
// fails, the old configuration stays and the copy is not tried; if the copy fails, no
// configuration file is left.
void installConfigurationVariant(const QString& variant)
{
    const QString target = Global::getConfigurationFilePath();
    if (target.isEmpty())
        return;
    QFile existing(target);
    if (existing.exists() && !existing.remove()) {
        logError(existing.errorString());
        return;
    }
    // The copy does not create folders, so the parent of the target must exist by now.
    QDir().mkpath(QFileInfo(target).path());
    QFile source(variant);
    if (!source.copy(target))
        logError(source.errorString());
}

}  // namespace

QString MockData::outlookScriptFile() { return scriptFile(QStringLiteral(".Outlook.scpt")); }
QString MockData::appleMailScriptFile() { return scriptFile(QStringLiteral(".Mail.scpt")); }
QString MockData::defaultMailScriptFile() { return scriptFile(QStringLiteral(".DefaultMailClient.scpt")); }
QString MockData::mailTemplateFile() { return scriptFile(QStringLiteral("share_document_tmpl.html")); }
QString MockData::closeDocumentScriptFile() { return scriptFile(QStringLiteral(".closedocument.scpt")); }

QString MockData::_filePath()
{
    return inTestData(kSampleDocument);
}

QString MockData::testfilePath()
{
    return _filePath();
}

QString MockData::_pathToWatch()
{
    return getTestDataPath();
}

QString MockData::_emlfilePath()
{
    return inTestData(kSampleMail);
}

QString MockData::configEnabledplistPath()
{
    return inTestData(kEnabledVariant);
}

QString MockData::configDisabledplistPath()
{
    return inTestData(kDisabledVariant);
}

QString MockData::dlkFileName()
{
    return inTestData(QStringLiteral("test.dlk"));
}

QString MockData::prffilePath()
{
    return inTestData(QStringLiteral("test.prf"));
}

QByteArray MockData::_fileStream()
{
    return QByteArrayLiteral("This is file data");
}

// The text is fixed at the first call and stays the same for the rest of the process. createDate()
// holds its own static, so the two can differ when first asked for at different moments.
QString MockData::modifiedDate()
{
    static const QString date = QDateTime::currentDateTime().toString();
    return date;
}

QString MockData::createDate()
{
    static const QString date = QDateTime::currentDateTime().toString();
    return date;
}

QString MockData::getTestDataPath()
{
    return testFolder(QStringLiteral("Test Data"));
}

QString MockData::getSampleDocumentsPath()
{
    return testFolder(QStringLiteral("Sample Documents"));
}

void MockData::placeSampleFiles()
{
    const QString samples = getSampleDocumentsPath();
    placeFixture(kSampleDocument, samples);
    placeFixture(kSampleMail, samples);
    const QString testData = getTestDataPath();
    placeFixture(kEnabledVariant, testData);
    placeFixture(kDisabledVariant, testData);
}

void MockData::initTestData()
{
    dateFormatter = QStringLiteral("yyyy-MM-dd HH.mm.ss");
    // Needs dateFormatter from the line above. HH counts 24 hours, so five past two in the
    // afternoon ends in "14.05.00"; the same text then serves as received and sent date.
    dateInString = QDateTime::currentDateTime().toString(dateFormatter);

    metaData.Subject = QStringLiteral("Test Mail - Unit Testing");
    metaData.From = QStringLiteral("sender@mail.test.example");
    metaData.To = QStringLiteral("recipient@mail.test.example");
    metaData.Cc = QStringLiteral("copy@mail.test.example");
    metaData.Bcc = QStringLiteral("blind.copy@mail.test.example");
    metaData.MsgID = QStringLiteral("<msgid>");
    metaData.HasAttachment = true;
    metaData.ReceivedDate = dateInString;
    metaData.SentDate = dateInString;

    const QString samples = getSampleDocumentsPath();
    QFile::copy(samples + QLatin1Char('/') + kSampleDocument, testfilePath());
    QFile::copy(samples + QLatin1Char('/') + kSampleMail, _emlfilePath());

    const QFileInfo testFile(testfilePath());
    // Without a test file the size keeps its former value, 542 at the start.
    if (testFile.exists())
        testfileSize = double(testFile.size());
}

void MockData::initialze_configEnablePlistFile()
{
    installConfigurationVariant(configEnabledplistPath());
}

void MockData::initialze_configDisablePlistFile()
{
    installConfigurationVariant(configDisabledplistPath());
}

// A missing file counts as done; only a failed removal is logged.
void MockData::cleanConfiguration()
{
    QFile existing(Global::getConfigurationFilePath());
    if (existing.exists() && !existing.remove())
        logError(existing.errorString());
}

MockData::InputParameters MockData::getInputParameters()
{
    // All five fields are strings, so a swapped order would still compile: keep to the order of
    // the struct. The ids repeat the values of _documentID, _folderID and _database.
    return {_token, QStringLiteral("Active!32716.1"), QStringLiteral("Active!320887"), _filePath(), QStringLiteral("Active")};
}

QString MockData::getLibraryPreferences()
{
    // The order matters, as mkdir() makes only the last level: "Test Data" needs "Corvane", which
    // in turn needs the user Library to exist.
    const QString product = Folders::userLibrary() + QStringLiteral("/Corvane");
    QDir().mkdir(product);
    const QString folder = product + QStringLiteral("/Test Data");
    QDir().mkdir(folder);
    return folder;
}
