/*
 * Checks a settings store that keeps each named suite in one file shared by several processes.
 * Values are written through UserDefaults in this process and read back through a helper program,
 * or the other way round, with keys and values encoded as plain text for the command line. Further
 * tests compare the file's bytes and permissions directly, to show that broken, unreadable or
 * unsuitable input never costs stored data. Reads return an empty optional when a key is missing
 * or holds another type, and writes report failure by returning false.
 */
#include "Platform/Folders.h"
#include "Platform/PlistValue.h"
#include "Platform/UserDefaults.h"

#include "helpers/VariantArgument.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>

using CorvaneTest::modeOf;
using CorvaneTest::readBytes;
using CorvaneTest::TestProcess;
using CorvaneTest::writeBytes;

namespace {

using namespace std::chrono_literals;

const QString kSuite = QStringLiteral("group.com.corvane.vellformac");

QString probePath()
{
    const QString path = CorvaneTest::builtProgram("corvane-defaults-probe");
    // A non-fatal check, because GoogleTest's ASSERT macros return without a value and so cannot
    // be used in a function that returns one.
    EXPECT_FALSE(path.isEmpty()) << "corvane-defaults-probe is not built";
    return path;
}

std::unique_ptr<TestProcess> startProbe(const QStringList& arguments)
{
    auto probe = std::make_unique<TestProcess>(probePath(), arguments);
    EXPECT_TRUE(probe->started());
    return probe;
}

// Keys go through the same encoding as values, since a process argument ends at the first NUL and
// some tests use keys that contain one.
QString argument(const QVariant& value) { return QString::fromLatin1(VariantArgument::encode(value)); }

// Stores a value from another process; true when that process stored it.
bool setInOtherProcess(const QString& key, const QVariant& value)
{
    auto probe = startProbe({"set", kSuite, argument(key), argument(value)});
    // The exit code is looked at only once the process has ended; a timeout counts as a failed
    // write.
    return probe->waitForExit(30s) && probe->exitCode() == 0;
}

// What another process reads under the key; none when it reads nothing.
std::optional<QVariant> valueInOtherProcess(const QString& key)
{
    auto probe = startProbe({"get", kSuite, argument(key)});
    const QString line = probe->waitForLine("value", 30s);
    probe->waitForExit(30s);
    // The space belongs to the prefix: "value " is six characters long, and mid(6) leaves just the
    // encoded text for decoding. Anything else, including no line at all, counts as no value.
    if (!line.startsWith("value "))
        return std::nullopt;
    return VariantArgument::decode(line.mid(6).toLatin1());
}

// Every kind a suite holds, nested.
QVariantMap credentialsRecord()
{
    // The values are chosen to reveal loss: a negative integer, a fraction with an exact binary
    // form so that it compares equal, bytes that include zero, a time with milliseconds, and a map
    // inside a list.
    return {
        {"ServerURL", QString("https://dms.example")},
        {"size", qint64(-1)},
        {"ratio", 0.25},
        {"SaveAndSync", true},
        {"token", QByteArray::fromHex("00ff10")},
        {"lastEditDate", QDateTime(QDate(2024, 2, 29), QTime(12, 30, 15, 250), Qt::UTC)},
        {"files", QVariantList{QString("a.docx"), QVariantMap{{"filesize", qint64(42)}}}},
    };
}

// Texts that a C string or an XML file would not carry.
QString awkwardText()
{
    QString text = QString::fromUtf8("NUL:");
    // Appended as a character of its own, because fromUtf8 on a plain C string stops at the first
    // NUL.
    text.append(QChar(0));
    for (char16_t c = 1; c < 0x20; ++c)
        text.append(QChar(c));
    text.append(QChar(0x7f));
    text.append(QString::fromUtf8(" Grüße, 日本語, 🙂, <&>\"'"));
    return text;
}

}  // namespace

TEST(UserDefaults, ValuesWrittenByOneProcessAreReadByAnother)
{
    UserDefaults suite(kSuite);
    ASSERT_TRUE(suite.setValue("usercredentials", credentialsRecord()));
    ASSERT_TRUE(suite.setValue("Authorization", 1));
    // The comparison covers the nested list and map too, so a type changed at depth would show
    // here as well.
    EXPECT_EQ(valueInOtherProcess("usercredentials"), QVariant(credentialsRecord()));
    EXPECT_EQ(valueInOtherProcess("Authorization"), QVariant(qint64(1)));
    EXPECT_EQ(valueInOtherProcess("appID"), std::nullopt);

    ASSERT_TRUE(setInOtherProcess("verifier", QString("from the child")));
    // The suite object was created before the other process wrote, so finding the value shows that
    // it does not answer from an earlier reading.
    EXPECT_EQ(suite.string("verifier"), QString("from the child"));
    EXPECT_EQ(suite.dictionary("usercredentials"), credentialsRecord());
}

TEST(UserDefaults, TwoProcessesChangingDifferentKeysLoseNone)
{
    // Each process writes 500 keys of its own, such as "first-0" to "first-499", each holding its
    // number. If a writer saved the whole file from an outdated reading, it would drop keys the
    // other had just added.
    constexpr int kCount = 500;
    auto first = startProbe({"fill", kSuite, "first-", QString::number(kCount)});
    // Started before the first is waited for, so that the two overlap; run one after the other
    // they could not disturb each other.
    auto second = startProbe({"fill", kSuite, "second-", QString::number(kCount)});
    ASSERT_TRUE(first->waitForExit(100s));
    ASSERT_TRUE(second->waitForExit(100s));
    EXPECT_EQ(first->exitCode(), 0) << first->standardError().toStdString();
    EXPECT_EQ(second->exitCode(), 0) << second->standardError().toStdString();

    const QVariantMap values = UserDefaults(kSuite).dictionaryRepresentation();
    EXPECT_EQ(values.size(), 2 * kCount);
    QStringList lost;
    for (int i = 0; i < kCount; ++i) {
        for (const QString& prefix : {QString("first-"), QString("second-")}) {
            // A lost key reads as an invalid QVariant, which equals no number, so a loss is
            // noticed even for the value 0.
            if (values.value(prefix + QString::number(i)) != QVariant(qint64(i)))
                lost.append(prefix + QString::number(i));
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " lost, the first " << lost.value(0).toStdString();
}

TEST(UserDefaults, AnyTextRoundTripsAcrossProcesses)
{
    const QString text = awkwardText();
    ASSERT_TRUE(UserDefaults(kSuite).setValue("currentWordAction", text));
    EXPECT_EQ(valueInOtherProcess("currentWordAction"), QVariant(text));

    // The same text now serves as a key and inside a list, written by the other process, so both
    // directions and both positions are covered.
    const QString key = "key " + text;
    ASSERT_TRUE(setInOtherProcess(key, QVariantList{text}));
    EXPECT_EQ(UserDefaults(kSuite).array(key), QVariantList{text});
}

TEST(UserDefaults, FileIsPrivateToTheUser)
{
    const QString path = UserDefaults::suiteFilePath(kSuite);
    EXPECT_EQ(path, Folders::userPreferences() + "/group.com.corvane.vellformac.defaults");
    // Nothing may exist yet, so the permissions checked below are those that setValue gave to the
    // folders and the file it created.
    ASSERT_FALSE(QFileInfo::exists(Folders::userLibrary()));

    ASSERT_TRUE(UserDefaults(kSuite).setValue("Authorization", 0));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(Folders::userPreferences()), 0700u);
    EXPECT_EQ(modeOf(Folders::userLibrary()), 0700u);

    // Lets others read the file, mode 0604. The next write stores a different value, so the file
    // has to be written again, and it must come out as 0600 instead of keeping the wider mode.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(UserDefaults(kSuite).setValue("Authorization", 1));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(UserDefaults, EveryReadSeesTheFileAsItIsNow)
{
    // One object serves all the reads while another process changes the file between them. The
    // first result also keeps a missing key apart from a stored 0, which callers could otherwise
    // confuse.
    const UserDefaults suite(kSuite);
    EXPECT_EQ(suite.integer("UserActionWatcherAuthorization"), std::nullopt);
    ASSERT_TRUE(setInOtherProcess("UserActionWatcherAuthorization", qint64(0)));
    EXPECT_EQ(suite.integer("UserActionWatcherAuthorization"), 0);
    ASSERT_TRUE(setInOtherProcess("UserActionWatcherAuthorization", qint64(-1)));
    EXPECT_EQ(suite.integer("UserActionWatcherAuthorization"), -1);
}

TEST(UserDefaults, RemovingKeysAndTheSuite)
{
    UserDefaults suite("com.corvane.checkoutfiles");
    const QString path = UserDefaults::suiteFilePath(suite.suiteName());
    // Removing an absent key counts as success, since the wanted state already holds, and it must
    // not create a file.
    EXPECT_TRUE(suite.removeObject("absent"));
    EXPECT_FALSE(QFileInfo::exists(path)) << "removing from an empty suite wrote a file";

    ASSERT_TRUE(suite.setValue("lib!1.1", QVariantMap{{"filePath", QString("/x")}}));
    ASSERT_TRUE(suite.setValue("lib!2.1", QVariantMap{{"filePath", QString("/y")}}));
    EXPECT_TRUE(suite.removeObject("lib!1.1"));
    EXPECT_EQ(suite.value("lib!1.1"), std::nullopt);
    EXPECT_EQ(suite.dictionaryRepresentation().keys(), QStringList{"lib!2.1"});

    // Storing an invalid QVariant acts as a removal, so the last key disappears and no empty entry
    // stays behind.
    EXPECT_TRUE(suite.setValue("lib!2.1", QVariant()));
    EXPECT_TRUE(suite.dictionaryRepresentation().isEmpty());

    ASSERT_TRUE(suite.setValue("lib!3.1", true));
    EXPECT_TRUE(suite.removeSuite());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(suite.dictionaryRepresentation().isEmpty());
    // Removing a suite whose file is already gone succeeds too, so callers may repeat the call.
    EXPECT_TRUE(suite.removeSuite());
}

TEST(UserDefaults, BrokenFileReadsAsEmptyAndIsNotOverwritten)
{
    UserDefaults valid(kSuite);
    ASSERT_TRUE(valid.setValue("Authorization", 1));
    // The bytes of a valid file that does hold "Authorization". The damaged copies made from it
    // must still read as having no such key, so the result comes from the damage and not from a
    // missing entry.
    const QByteArray good = readBytes(UserDefaults::suiteFilePath(kSuite));

    // An existing file of zero length counts as broken, unlike a missing file, which is simply a
    // new suite. The last case swaps the first line alone and keeps the body, so the header by
    // itself must be enough to reject the file.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"a property list", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"},
        {"cut off", good.left(good.size() - 3)},
        {"trailing bytes", good + "x"},
        {"other header", "CorvaneDefaults 9\n" + good.mid(good.indexOf('\n') + 1)},
    };
    const QString path = UserDefaults::suiteFilePath("com.corvane.saveandsync");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        UserDefaults suite("com.corvane.saveandsync");
        EXPECT_EQ(suite.value("Authorization"), std::nullopt);
        EXPECT_TRUE(suite.dictionaryRepresentation().isEmpty());
        // Writing has to fail here although reading looks empty: saving on top of that empty view
        // would replace whatever could still be recovered from the file.
        EXPECT_FALSE(suite.setValue("ExplicitSaveSync", QString("1")));
        EXPECT_FALSE(suite.removeObject("Authorization"));
        EXPECT_EQ(readBytes(path), c.bytes);
    }
}

TEST(UserDefaults, UnreadableFileIsNotOverwritten)
{
    ASSERT_TRUE(UserDefaults(kSuite).setValue("Authorization", 1));
    const QString path = UserDefaults::suiteFilePath(kSuite);
    const QByteArray before = readBytes(path);
    // Takes every permission away. Root could still read the file, so the check below runs as an
    // unprivileged user.
    ASSERT_TRUE(QFile::setPermissions(path, {}));

    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([] {
        UserDefaults suite(kSuite);
        // Failing to read must also stop the write, since a writer that took the unreadable file
        // for an empty suite would drop its other keys.
        return !suite.value("Authorization") && !suite.setValue("Authorization", 2);
    }));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(readBytes(path), before);
}

// The one conversion allowed is from a whole number to a real one, so 3 also reads as 3.0. A real
// never reads as an integer, a boolean is not a number, and the text "1" is neither.
TEST(UserDefaults, TypedGettersFollowThePropertyListRule)
{
    UserDefaults suite(kSuite);
    ASSERT_TRUE(suite.setValue("int", 3));
    ASSERT_TRUE(suite.setValue("real", 2.5f));
    ASSERT_TRUE(suite.setValue("bool", true));
    ASSERT_TRUE(suite.setValue("text", QString("1")));
    ASSERT_TRUE(suite.setValue("list", QStringList{"a"}));

    EXPECT_EQ(suite.integer("int"), 3);
    EXPECT_EQ(suite.real("int"), 3.0);
    EXPECT_EQ(suite.real("real"), 2.5);
    EXPECT_EQ(suite.integer("real"), std::nullopt);
    EXPECT_EQ(suite.integer("bool"), std::nullopt);
    EXPECT_EQ(suite.boolean("int"), std::nullopt);
    EXPECT_EQ(suite.boolean("text"), std::nullopt);
    EXPECT_EQ(suite.string("int"), std::nullopt);
    EXPECT_EQ(suite.data("text"), std::nullopt);
    EXPECT_EQ(suite.array("list"), QVariantList{QString("a")});
    EXPECT_EQ(suite.dictionary("list"), std::nullopt);
    // An int is stored as a 64-bit integer and a QStringList comes back as a QVariantList, so
    // callers should not expect the exact C++ type they passed in.
    EXPECT_EQ(suite.value("int")->typeId(), QMetaType::LongLong);
}

TEST(UserDefaults, AValueOfAnotherTypeReplacesOneThatQtCallsEqual)
{
    // The text "1", the number 1 and true follow each other under one key. The typed getters
    // return nothing for another type, so a write skipped because old and new seem equal would
    // show at once. The map repeats this one level down, with "2" and 2.
    UserDefaults suite(kSuite);
    ASSERT_TRUE(suite.setValue("flag", QString("1")));
    ASSERT_TRUE(suite.setValue("flag", 1));
    EXPECT_EQ(suite.integer("flag"), 1);
    ASSERT_TRUE(suite.setValue("flag", true));
    EXPECT_EQ(suite.boolean("flag"), true);
    ASSERT_TRUE(suite.setValue("record", QVariantMap{{"n", QString("2")}}));
    ASSERT_TRUE(suite.setValue("record", QVariantMap{{"n", 2}}));
    EXPECT_EQ(PlistValue::integerValue(*suite.dictionary("record"), "n"), 2);
}

TEST(UserDefaults, ValuesOfOtherTypesAreRefused)
{
    UserDefaults suite(kSuite);
    ASSERT_TRUE(suite.setValue("kept", 1));
    EXPECT_FALSE(suite.setValue("url", QUrl("https://x")));
    // One unsuitable element refuses the whole list; nothing is stored in part.
    EXPECT_FALSE(suite.setValue("nested", QVariantList{QUrl("https://x")}));
    // The largest quint64 is 2^64 - 1, which does not fit the signed 64-bit integer that whole
    // numbers are stored as.
    EXPECT_FALSE(suite.setValue("huge", QVariant::fromValue(std::numeric_limits<quint64>::max())));
    EXPECT_FALSE(suite.setValue("date", QDateTime()));
    // The refused writes must leave no key behind and must not disturb the value stored before
    // them.
    EXPECT_EQ(suite.dictionaryRepresentation().keys(), QStringList{"kept"});
}

TEST(UserDefaults, NamesThatCannotBeFilesOpenNoSuite)
{
    // The length 3 keeps the NUL inside the last name; without it the text would end after "a" and
    // be a valid name.
    for (const QString& name : {QString(), QString("."), QString(".."), QString("../escape"),
                                QString::fromUtf8("a\0b", 3)}) {
        SCOPED_TRACE(name.toStdString());
        UserDefaults suite(name);
        EXPECT_FALSE(suite.isOpen());
        EXPECT_FALSE(suite.setValue("k", 1));
        EXPECT_EQ(suite.value("k"), std::nullopt);
    }
    // A suite's file is its name plus ".defaults" in the preferences folder, so "../escape" would
    // have landed one folder higher, which is where this looks.
    EXPECT_FALSE(QFileInfo::exists(Folders::userLibrary() + "/escape.defaults"));
    EXPECT_TRUE(UserDefaults(kSuite).isOpen());
}

TEST(UserDefaults, StandardSuiteIsTheProgramsOwn)
{
    EXPECT_EQ(UserDefaults::standard().suiteName(), "com.Corvane.CoreServices");
    // The name applies to the whole process, so it is set back at the end; the first check here,
    // like other code that uses the standard suite, counts on the usual one.
    UserDefaults::setStandardSuiteName("com.corvane.vellagent");
    ASSERT_TRUE(UserDefaults::standard().setValue("glintAutoupdateCheckBoxState", 1));
    EXPECT_EQ(UserDefaults("com.corvane.vellagent").integer("glintAutoupdateCheckBoxState"), 1);
    UserDefaults::setStandardSuiteName("com.Corvane.CoreServices");
}
