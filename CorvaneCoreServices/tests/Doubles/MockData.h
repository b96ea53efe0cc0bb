#pragma once

#include "Foundation/EmailMetaData.h"
#include "Foundation/XCTestHelper.h"

#include <QByteArray>
#include <QString>

// Fixture values and test folders for unit tests: sample identities, a sample
// document with its ids and profile values, link texts, the test data folder
// and the files in it, the configuration variants and an e-mail record.
// Every member is static; the test values are no secrets of the product.
class MockData {
public:
    MockData() = delete;

    // ---- Fixed values ----
    static inline const QString loginUserID = QStringLiteral("TESTUSER.AUTOMATION");
    static inline const QString Password = QStringLiteral("sesame");
    static inline const QString domainUserID = QStringLiteral("corvane\\testuser.automation");
    static inline const QString emailAddress = QStringLiteral("testuser.automation@mail.test.example");
    static inline const QString _author = QStringLiteral("testuser.automation");
    static inline const QString operatorName = QStringLiteral("testuser.automation");
    static inline const QString applicationName = QStringLiteral("UnitTesting");
    static inline const QString ServerName = QStringLiteral("dms.test.example");
    static inline const QString ServerURL = QStringLiteral("dms2.test.example");
    static inline const QString validURL = QStringLiteral("https://www.test.example/");
    static inline const QString invalidURL;
    static inline const QString _token = XCTestHelper::testRunToken;
    static inline const QString Command = QStringLiteral("open");
    static inline const QString Action = QStringLiteral("open");
    static inline const QString Verb = QStringLiteral("Open");
    static inline const QString Suffix = QStringLiteral("cvl");
    static inline const QString cvl = QStringLiteral("cvl://dms=dms&&lib=lib&&num=123&&ver=2&&latest=1&&command=OpenCmd");
    static inline const QString cvl_with_Verb =
        QStringLiteral("cvl:dms=") + ServerName +
        QStringLiteral("&&lib=Active&&num=2561527&&ver=2&&verb=Corvane.cvCommands.WShellFileOpenCmd?_=1525236635165");
    static inline const QString cvl_verb = QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd");
    static inline const QString cvl_docID = QStringLiteral("Active!2561527.2");
    static inline const QString _database = QStringLiteral("Active");
    static inline const QString _folderID = QStringLiteral("Active!320887");
    static inline const QString _documentID = QStringLiteral("Active!32716.1");
    static inline const QString _documentNumber = QStringLiteral("32716");
    static constexpr long long _size = 87516;
    static constexpr long long _version = 1;
    static inline const QString _workspace_id = QStringLiteral("Active!31784");
    static inline const QString _workspace_name = QStringLiteral("Test Workspace");
    static inline const QString _wstype = QStringLiteral("document");
    static inline const QString _fileName = QStringLiteral("Welcome to word.docx");
    static inline const QString _fileDescription = QStringLiteral("Welcome to Word");
    static inline const QString _unicodeFileName = QStringLiteral("Welcome to word");
    static inline const QString _unicodeFileExt = QStringLiteral("docx");
    static inline const QString _docClass = QStringLiteral("DOC");
    static inline const QString defaultDocClass = QStringLiteral("DOC");
    static inline const QString _docType = QStringLiteral("WORDX");
    static inline const QString defaultDocType = QStringLiteral("ANSI");
    static inline const QString ignoreExtensions = QStringLiteral(".pdf");
    static inline const QString prfContents = QStringLiteral("Contents of prf file");
    static inline const QString LoginType_None = QStringLiteral("None");
    static inline const QString LoginType_SAML = QStringLiteral("SAML");
    static inline const QString LoginType_Network = QStringLiteral("Network");
    static inline const QString LoginType_Explicit = QStringLiteral("Explicit");
    static inline const QString Corvane_ApplicationIntegration_ApplicationName =
        QStringLiteral("Corvane Application Integration");
    static inline const QString Corvane_Agent_ApplicationName = QStringLiteral("Corvane Agent (Mac)");

    // ---- The product's scripts, in the script folder of the system root ----
    static QString outlookScriptFile();
    static QString appleMailScriptFile();
    static QString defaultMailScriptFile();
    static QString mailTemplateFile();
    static QString closeDocumentScriptFile();

    // ---- In the test data folder of the home of the moment ----
    static QString _filePath();
    static QString testfilePath();
    static QString _pathToWatch();
    static QString _emlfilePath();
    static QString configEnabledplistPath();
    static QString configDisabledplistPath();
    static QString dlkFileName();
    static QString prffilePath();
    static QByteArray _fileStream();
    static QString modifiedDate();
    static QString createDate();

    // ---- Values tests may change ----
    static inline double testfileSize = 542.0;
    static inline QString dateInString;
    static inline EmailMetaData metaData;
    // The date format of dateInString; empty until initTestData().
    static inline QString dateFormatter;

    // "<Documents, or the home when the configuration says so>/Corvane/Test Data"
    // and ".../Corvane/Sample Documents", created when missing.
    static QString getTestDataPath();
    static QString getSampleDocumentsPath();

    // Puts the sample documents into the sample documents folder and the two
    // configuration variants into the test data folder, as the tests' fixtures.
    static void placeSampleFiles();

    // Sets the date fields and the e-mail record, copies the sample documents
    // into the test data folder (an existing copy stays) and takes the test file's size.
    static void initTestData();

    // Put the enabled or the disabled variant in place of the user configuration file.
    static void initialze_configEnablePlistFile();
    static void initialze_configDisablePlistFile();
    static void cleanConfiguration();

    struct InputParameters {
        QString token;
        QString documentID;
        QString folderID;
        QString filePath;
        QString database;
    };
    static InputParameters getInputParameters();

    // "<user Library>/Corvane/Test Data", each level created without parents.
    static QString getLibraryPreferences();
};
