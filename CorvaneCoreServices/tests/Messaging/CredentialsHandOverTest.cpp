/*
 * Checks how a signed-in session travels between programs: publishing writes a record of nine
 * texts to a settings suite, with the password and the two tokens left blank there and put into
 * the keychain, and reading joins both halves again. Tests with a real Secret Service start this
 * program again as a second process, since a keychain in memory is not shared; the fixture's tests
 * replace the store with a memory one. Two wrapping stores count or hold back keychain reads to
 * show when the controller asks again. The store has to be installed before the first publish or
 * read of a test, or the secrets would go to whichever store was set before.
 */
#include "Messaging/NotificationController.h"

#include "Foundation/Security.h"
#include "Foundation/Log.h"
#include "Session/Global.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"
#include "Platform/FileIdentity.h"
#include "Platform/Keychain.h"
#include "Platform/SecretServiceKeychainStore.h"
#include "Platform/UserDefaults.h"
#include "Support/ChildMode.h"
#include "Support/SecretService.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using CorvaneTest::secretServiceForTest;

using namespace std::chrono_literals;

namespace {

// The service name of the keychain items; the accounts under it are Password, SessionID and
// RefreshToken. The tests spell them out to look into the keychain without the controller.
const QString kService = QStringLiteral("Corvane Vell For Mac");

// Turns a session into a list, so that one comparison covers its nine texts and a failure prints
// them. A text added to the session but not here would go unchecked.
QStringList texts(const SharedCredentials& c)
{
    return {c.server,        c.userID,      c.password,   c.loginType,   c.token,
            c.checkInOption, c.saveAndSync, c.mailClient, c.refreshToken};
}

// A session whose secrets would not survive a careless store: the password
// scrambles to NUL bytes, the user id to bytes that are no UTF-8, and the
// token is long.
SharedCredentials awkwardSession()
{
    // fromLatin1 makes one character of each key byte, so left(4) takes exactly the first four
    // bytes of the key.
    const QString key = QString::fromLatin1(Security::cipherFromSetting());
    SharedCredentials session;
    session.server = QStringLiteral("https://dms.example.test:8443/");
    session.userID = QStringLiteral("üser ") + key.left(2);
    session.password = key.left(4) + QStringLiteral(" pässwörd\t\"'\\");
    session.loginType = QStringLiteral("SAML");
    session.token = QString(1500, QLatin1Char('t'));
    // Sets a letter at every seventh place: A at 0, H at 7, O at 14, V at 21, and at 28, where 28
    // % 26 is 2, a C. A token that was cut, shifted or joined in the wrong order would no longer
    // compare equal.
    for (qsizetype i = 0; i < session.token.size(); i += 7)
        session.token[i] = QLatin1Char('A' + char(i % 26));
    session.checkInOption = QStringLiteral("2");
    session.saveAndSync = QStringLiteral("true");
    session.mailClient = QStringLiteral("3");
    session.refreshToken = QStringLiteral("refresh-") + QString(200, QLatin1Char('r')) + QStringLiteral("-ꙮ");
    return session;
}

// The result speaks of the record in the suite, not of the keychain: it is true even where no
// keychain is available, and false for an empty server.
bool publish(const SharedCredentials& s)
{
    return NotificationController::NotifyUserCredentials(s.server, s.userID, s.password, s.loginType, s.token,
                                                         s.checkInOption, s.saveAndSync, s.mailClient,
                                                         s.refreshToken, true);
}

QByteArray suiteFileBytes()
{
    QFile file(UserDefaults::suiteFilePath(NotificationController::credentialsSuiteName));
    // A file that cannot be opened gives no bytes; expectNoSecretIn refuses those, so a missing
    // file does not count as one without secrets.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every form in which a secret could sit in a file: UTF-8, both UTF-16 orders
// and the scrambled bytes.
QList<QByteArray> formsOf(const QString& secret)
{
    QByteArray bigEndian;
    QByteArray littleEndian;
    // For example, ä is U+00E4 and gives the bytes 00 E4 in the first order and E4 00 in the
    // second.
    for (const QChar c : secret) {
        bigEndian.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        littleEndian.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    }
    return {secret.toUtf8(), bigEndian, littleEndian, Security::encrypt(secret.toUtf8())};
}

void expectNoSecretIn(const QByteArray& bytes, const SharedCredentials& session)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_FALSE(bytes.isEmpty());
    // The user id is not searched for, because the record keeps it on purpose, scrambled or as it
    // is.
    for (const QString& secret : {session.password, session.token, session.refreshToken}) {
        for (const QByteArray& form : formsOf(secret))
            EXPECT_FALSE(bytes.contains(form)) << "a secret of " << secret.size() << " characters is in the file";
    }
}

// The user's keychain, counting what is read of it.
class CountingKeychain : public KeychainStore {
public:
    bool write(const QString& service, const QString& account, const QByteArray& secret) override
    {
        return m_store.write(service, account, secret);
    }
    std::optional<QByteArray> read(const QString& service, const QString& account) override
    {
        // Counts the question, not the answer: a read that finds no item counts too.
        ++reads;
        return m_store.read(service, account);
    }
    bool remove(const QString& service, const QString& account) override { return m_store.remove(service, account); }

    // Public, so that a test can set it back to zero after publishing and count from there.
    int reads = 0;

private:
    // The real store does the work, so a second process sees the same items.
    SecretServiceKeychainStore m_store;
};

// A keychain in memory whose reads wait until the test lets them go, counting them.
class GatedKeychain : public KeychainStore {
public:
    bool write(const QString& service, const QString& account, const QByteArray& secret) override
    {
        // Writing and removing pass the gate and take no lock, so the test publishes before it
        // starts any reading thread.
        return m_store.write(service, account, secret);
    }
    std::optional<QByteArray> read(const QString& service, const QString& account) override
    {
        std::unique_lock lock(m_mutex);
        // Counted before the wait, so readsBegan() can report a read that is still held at the
        // gate.
        ++m_reads;
        m_changed.notify_all();
        // Waiting gives up the mutex, which lets setOpen() and reads() in meanwhile. Once open,
        // the mutex is held again during the read below, so reads of the store follow one another.
        m_changed.wait(lock, [this] { return m_open; });
        return m_store.read(service, account);
    }
    bool remove(const QString& service, const QString& account) override { return m_store.remove(service, account); }

    void setOpen(bool open)
    {
        // The gate stays as it is set: opening lets through the waiting reads and later ones, not
        // a single read.
        const std::lock_guard lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }
    // True once `count` reads began, before `limit`.
    bool readsBegan(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        // Returns false when the limit passes first. One test uses both answers: true to know that
        // a read is under way, false to show that no second one came.
        return m_changed.wait_for(lock, limit, [&] { return m_reads >= count; });
    }
    int reads()
    {
        const std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    MemoryKeychainStore m_store;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Open at first, so a read made while the session is being published is not held up.
    bool m_open = true;
    int m_reads = 0;
};

// Tests of the record itself keep the keychain in memory.
class CredentialsRecord : public testing::Test {
protected:
    // A new store for each test, so no secret of an earlier one can make a missing write look
    // right.
    void SetUp() override { Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true); }
};

}  // namespace

CORVANE_TEST_CHILD_MODE(publishRenewedToken)
{
    // Differs from the parent's session in the token alone, so the new token is the sign that the
    // hand-over was seen.
    SharedCredentials session = awkwardSession();
    session.token = QStringLiteral("renewed-token");
    return publish(session) ? 0 : 1;
}

// A program reads the credentials again and again as it starts, each part of
// the session for itself: the keychain is asked once while the record stays as
// it was, and what another program hands over is read at the next read.
TEST(CredentialsHandOver, RepeatedReadsAskTheKeychainOnceUntilAnotherProgramHandsOver)
{
    // The second process must write to the same keychain, which a store in memory cannot offer.
    if (!secretServiceForTest())
        GTEST_SKIP() << "no Secret Service on this bus";
    auto counting = std::make_unique<CountingKeychain>();
    // Taken before the move: Keychain owns the store from the next line on, and this reference is
    // good until another store is set.
    CountingKeychain& keychain = *counting;
    Keychain::setStore(std::move(counting), true);
    const SharedCredentials session = awkwardSession();
    ASSERT_TRUE(publish(session));
    // Has to hold before anything is counted, since the single question is promised for a record
    // whose file stays as it was.
    ASSERT_TRUE(FileIdentity::settled(UserDefaults::suiteFilePath(NotificationController::credentialsSuiteName)));

    // Drops whatever the publishing itself has read.
    keychain.reads = 0;
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(session)) << read;
    // Three rounds over three secrets would make nine reads if each round asked again.
    EXPECT_EQ(keychain.reads, 3) << "one read of the password, the token and the refresh token";

    CorvaneTest::TestProcess publisher(QCoreApplication::applicationFilePath(), {},
                                       CorvaneTest::childEnvironment("publishRenewedToken"));
    ASSERT_TRUE(publisher.waitForExit(30s));
    ASSERT_EQ(publisher.exitCode(), 0);
    // What this process remembers must give way here, without any call that tells it of the
    // change.
    EXPECT_EQ(NotificationController::GetUserCredentials2().token, "renewed-token");
}

// The integration application starts the read as its application object is
// made; the start's first read of the record then waits for it rather than
// asking the keychain a second time beside it.
TEST(CredentialsHandOver, AReadStartedAheadServesTheNextReadInsteadOfRunningBesideIt)
{
    auto gated = std::make_unique<GatedKeychain>();
    GatedKeychain& keychain = *gated;
    Keychain::setStore(std::move(gated), true);
    const SharedCredentials session = awkwardSession();
    ASSERT_TRUE(publish(session));
    ASSERT_TRUE(FileIdentity::settled(UserDefaults::suiteFilePath("com.corvane.usercredentials.written")));
    // Closed only after publishing, and before the read ahead starts, so that one stops at its
    // first secret.
    keychain.setOpen(false);
    // Later numbers are taken relative to this one, because publishing may have read the keychain
    // too.
    const int before = keychain.reads();

    QThreadPool pool;
    NotificationController::readCredentialsAhead(pool);
    // Makes sure the read ahead is under way before the second reader starts; otherwise the two
    // could begin in either order.
    ASSERT_TRUE(keychain.readsBegan(before + 1, 30s));
    // Empty until the reader has its answer, so no answer differs from a session with empty texts.
    std::optional<SharedCredentials> read;
    // Needs a thread of its own: the call cannot return while the gate is closed, and this thread
    // is the one that opens it.
    std::thread reader([&] { read = NotificationController::GetUserCredentials2(); });
    // A read beside the one ahead would begin at once; the awaited one cannot begin at all.
    EXPECT_FALSE(keychain.readsBegan(before + 2, 200ms));
    // The gate opens before the join, which would otherwise wait without end. The check above is
    // an EXPECT for a similar reason: leaving the test there would destroy a thread not yet
    // joined, which ends the program.
    keychain.setOpen(true);
    reader.join();
    pool.waitForDone();

    ASSERT_TRUE(read);
    EXPECT_EQ(texts(*read), texts(session));
    // The count covers both readers together; six would mean that the second one asked for itself.
    EXPECT_EQ(keychain.reads() - before, 3) << "one read of the password, the token and the refresh token";
}

CORVANE_TEST_CHILD_MODE(publishAwkwardSession)
{
    // The real keychain outlives a test, so items of an earlier one are removed first and what is
    // found later comes from this publish.
    NotificationController::removeUserCredentialsFromKeyChain();
    return publish(awkwardSession()) ? 0 : 1;
}

TEST(CredentialsHandOver, AnotherProcessReadsBackAllNineTextsWhileTheSecretsStayInTheKeychain)
{
    if (!secretServiceForTest())
        GTEST_SKIP() << "no Secret Service on this bus";
    // Both processes build the session from the same function, so the expected texts need not be
    // passed between them.
    const SharedCredentials session = awkwardSession();
    CorvaneTest::TestProcess publisher(QCoreApplication::applicationFilePath(), {},
                                       CorvaneTest::childEnvironment("publishAwkwardSession"));
    ASSERT_TRUE(publisher.waitForExit(30s));
    ASSERT_EQ(publisher.exitCode(), 0);

    EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(session));

    // Looks at the bytes of the file itself, in case a secret sits somewhere outside the entries
    // compared below.
    expectNoSecretIn(suiteFileBytes(), session);
    const QVariantMap record = *UserDefaults(NotificationController::credentialsSuiteName).dictionary("usercredentials");
    // The three keys stay in the record with an empty text rather than being left out, so a
    // program that expects nine entries still finds them.
    for (const char* secretKey : {"Password", "SessionID", "RefreshToken"})
        EXPECT_EQ(record.value(secretKey), QVariant(QString())) << secretKey;
    // This user id scrambles to bytes that are no text, so it is kept as it is.
    EXPECT_EQ(record.value("UserID"), QVariant(session.userID));

    // A store of its own asks the keychain directly, so nothing the controller remembers can
    // answer. The items hold plain UTF-8, not scrambled bytes.
    SecretServiceKeychainStore keychain;
    EXPECT_EQ(keychain.read(kService, "Password"), session.password.toUtf8());
    EXPECT_EQ(keychain.read(kService, "SessionID"), session.token.toUtf8());
    EXPECT_EQ(keychain.read(kService, "RefreshToken"), session.refreshToken.toUtf8());

    // Signing out publishes empty tokens: their items go, the password stays.
    SharedCredentials signedOut = session;
    signedOut.token.clear();
    signedOut.refreshToken.clear();
    ASSERT_TRUE(publish(signedOut));
    EXPECT_FALSE(keychain.read(kService, "SessionID").has_value());
    EXPECT_FALSE(keychain.read(kService, "RefreshToken").has_value());
    EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(signedOut));

    // This is the read that consumes: it also takes the password item, which signing out left in
    // place.
    NotificationController::GetUserCredentials();
    EXPECT_FALSE(keychain.read(kService, "Password").has_value());
}

TEST_F(CredentialsRecord, KeepsTheLayoutOtherProgramsReadWithTheUserIdScrambled)
{
    ASSERT_TRUE(NotificationController::NotifyUserCredentials("https://s/", "jdoe", "pw", "Network", "tok", "1", "false",
                                                              "2", "ref", false));
    // The suite is written out here instead of using the controller's constant, so changing that
    // constant fails this test rather than quietly moving the record away from other programs.
    const QVariantMap record = *UserDefaults("com.corvane.corvanevell").dictionary("usercredentials");
    const QVariantMap expected{
        {"ServerURL", "https://s/"}, {"UserID", QString::fromUtf8(Security::encrypt("jdoe"))},
        {"Password", ""},            {"LoginType", "Network"},
        {"SessionID", ""},           {"CheckInOptions", "1"},
        {"SaveAndSync", "false"},    {"MailClient", "2"},
        {"RefreshToken", ""}};
    // Equality of the whole map: an extra key, a missing one or a number in place of a text fails
    // it.
    EXPECT_EQ(record, expected);
    // If the scrambling returned its input, the comparison above would still pass with a readable
    // user id.
    EXPECT_NE(record.value("UserID"), QVariant("jdoe"));
}

TEST_F(CredentialsRecord, EmptyTextsAndTextsOutsideAsciiMakeTheRoundTrip)
{
    // The second session is empty except for the server, which must not be empty. The third mixes
    // scripts with a line break and a control character.
    for (const SharedCredentials& session :
         {awkwardSession(), SharedCredentials{"https://s/", "", "", "", "", "", "", "", ""},
          SharedCredentials{"https://ß/", "日本語", "пароль", "Explicit", "ток\n", "3", "true", "1", "\u0001"}}) {
        ASSERT_TRUE(publish(session));
        EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(session));
        // Reading through GetUserCredentials2() must not use the record up, and a repeated read
        // has to give the same texts as the first.
        EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(session)) << "a second read differs";
    }
}

TEST_F(CredentialsRecord, AnEmptyServerIsRefusedAndTheEarlierRecordStays)
{
    const SharedCredentials session = awkwardSession();
    ASSERT_TRUE(publish(session));
    SharedCredentials withoutServer = session;
    withoutServer.server.clear();
    // The password differs as well, so a refusal that came after the keychain had been written
    // would show in the final read.
    withoutServer.password = "other";
    EXPECT_FALSE(publish(withoutServer));
    EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(session));
}

TEST_F(CredentialsRecord, TheConsumingReadRemovesRecordAndSecrets)
{
    const SharedCredentials session = awkwardSession();
    ASSERT_TRUE(publish(session));
    // The first call has to collect the secrets before it removes them; the second then finds
    // neither record nor items and returns nine empty texts.
    EXPECT_EQ(texts(NotificationController::GetUserCredentials()), texts(session));
    EXPECT_EQ(texts(NotificationController::GetUserCredentials()), texts(SharedCredentials{}));
    EXPECT_FALSE(UserDefaults("com.corvane.corvanevell").value("usercredentials").has_value());
}

TEST_F(CredentialsRecord, ARecordHoldingANumberReadsAsEmptyButTheSecretsStillCome)
{
    ASSERT_TRUE(publish(awkwardSession()));
    UserDefaults suite("com.corvane.corvanevell");
    QVariantMap record = *suite.dictionary("usercredentials");
    // One entry that is not text makes the whole record unreadable, not just that entry: server,
    // user id and sign-in type come back empty. The secrets do not depend on the record and still
    // arrive.
    record.insert("CheckInOptions", qint64(2));
    ASSERT_TRUE(suite.setValue("usercredentials", record));

    const SharedCredentials read = NotificationController::GetUserCredentials2();
    EXPECT_EQ(read.server, QString());
    EXPECT_EQ(read.userID, QString());
    EXPECT_EQ(read.loginType, QString());
    EXPECT_EQ(read.password, awkwardSession().password);
    EXPECT_EQ(read.token, awkwardSession().token);
}

TEST_F(CredentialsRecord, TheAutomationResetChangesThreeEntriesOfAStoredRecordOnly)
{
    // Without a stored record the reset creates none, so no half-filled session can appear.
    NotificationController::SetCredentialsForAutomation("3", "https://other/", "2");
    EXPECT_FALSE(UserDefaults("com.corvane.corvanevell").value("usercredentials").has_value());

    const SharedCredentials session = awkwardSession();
    ASSERT_TRUE(publish(session));
    // The arguments are the check-in option, the server and the mail client, in that order. The
    // user id and the secrets have to come through the rewriting unchanged.
    NotificationController::SetCredentialsForAutomation("3", "https://other/", "1");
    SharedCredentials expected = session;
    expected.checkInOption = "3";
    expected.server = "https://other/";
    expected.mailClient = "1";
    EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(expected));
}

TEST_F(CredentialsRecord, ServesTheSessionStatesPorts)
{
    // Has to come first: Global reads the session through the installed ports, and so do the
    // installed() calls further down.
    NotificationController::installPorts();
    // The spaces around the user id and the password tell the two apart: Global trims the id and
    // keeps the password as it is, since a space can belong to it.
    ASSERT_TRUE(NotificationController::NotifyUserCredentials("https://dms/", " jdoe ", " pw ", "Explicit", "tok", "3",
                                                              "true", "3", "ref", false));
    Global::GetUserCredentials();
    EXPECT_EQ(Global::ServerURL(), "https://dms/");
    EXPECT_EQ(Global::UserID(), "jdoe");
    EXPECT_EQ(Global::Password(), " pw ");
    EXPECT_EQ(Global::SAMLToken(), "tok");
    EXPECT_EQ(Global::RefreshToken(), "ref");
    // The texts turn into typed values here: Explicit becomes the sign-in type, check-in option 3
    // a new document, mail client 3 Outlook and true a Boolean.
    EXPECT_EQ(Global::TypeOfLogin(), LoginType::Explicit);
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewDocument);
    EXPECT_EQ(Global::DefaultMailClient(), MailClient::MicrosoftOutlook);
    EXPECT_TRUE(Global::SaveAndSync());

    const SharedCredentials session = awkwardSession();
    // Goes through the ports themselves, to show that they end in the same record and the same
    // folder setting as the direct calls.
    ASSERT_TRUE(SharedCredentialsPublisher::installed()->NotifyUserCredentials(session, true));
    EXPECT_EQ(texts(SharedCredentialsReader::installed()->GetUserCredentials2()), texts(session));
    DownloadDirectoryPublisher::installed()->NotifyDownDirectory("/home/u/Corvane/");
    EXPECT_EQ(NotificationController::GetDownloadDirectory(), "/home/u/Corvane/");
}

CORVANE_TEST_CHILD_MODE(printSharedPassword)
{
    const SharedCredentials read = NotificationController::GetUserCredentials2();
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly))
        return 2;
    // Each value ends its own line, so an empty password is seen as password= directly followed by
    // a line break.
    output.write("server=" + read.server.toUtf8() + "\npassword=" + read.password.toUtf8() + "\n");
    return 0;
}

TEST(CredentialsWithoutKeychain, TheSecretsStayInThisProcessAndNeverReachTheFile)
{
    CorvaneTest::logEverythingTo(CorvaneTest::currentHome().home() + "/logs");
    // The false marks the keychain as unavailable, though a store is set: the secrets then last as
    // long as this process.
    Keychain::setStore(std::make_unique<MemoryKeychainStore>(), false);

    const SharedCredentials session = awkwardSession();
    EXPECT_TRUE(publish(session)) << "the record itself was written";
    // Reports the missing keychain by its result, whereas publish() above succeeds because the
    // record was written.
    EXPECT_FALSE(NotificationController::setUserCredentialsToKeyChain(session.password, session.token,
                                                                      session.refreshToken, false));
    EXPECT_EQ(texts(NotificationController::GetUserCredentials2()), texts(session));
    expectNoSecretIn(suiteFileBytes(), session);

    QFile log(Log::logger().directory() + "/Tester-0.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("No keychain is available"));

    // Another program without a keychain of its own sees the record without the secrets.
    QProcessEnvironment environment = CorvaneTest::childEnvironment("printSharedPassword");
    // No bus can be reached at this address, so the second process cannot find a Secret Service
    // even if the desktop runs one.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    CorvaneTest::TestProcess reader(QCoreApplication::applicationFilePath(), {}, environment);
    ASSERT_TRUE(reader.waitForExit(30s));
    EXPECT_EQ(reader.exitCode(), 0);
    const QByteArray output = reader.standardOutput();
    // The server proves that the record was reached; without it, the empty password below could
    // just mean that nothing was read.
    EXPECT_TRUE(output.contains("server=" + session.server.toUtf8() + "\n")) << output.constData();
    EXPECT_TRUE(output.contains("password=\n")) << output.constData();
}
