/*
 * Runs one sequence of write, read, replace and remove against both the Secret Service store and
 * the in-memory store, so the two are held to the same behaviour. Tests of the real service are
 * skipped where the bus has none.
 */
#include "Platform/Keychain.h"
#include "Platform/SecretServiceKeychainStore.h"
#include "Support/SecretService.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using CorvaneTest::secretServiceForTest;

namespace {

// A new name each time keeps entries left by another test or run from being found.
QString uniqueService() { return "Corvane Test " + QUuid::createUuid().toString(QUuid::WithoutBraces); }

void expectRoundTrip(KeychainStore& store)
{
    const QString service = uniqueService();
    // The explicit length carries the secret past its inner zero byte, where a C string would end
    // at "pa". It counts 12 written bytes and the literal's closing null.
    const QByteArray secret("pa\0ss w\xc3\xb6rd\n", 13);
    EXPECT_FALSE(store.read(service, "Password").has_value());
    ASSERT_TRUE(store.write(service, "Password", secret));
    EXPECT_EQ(store.read(service, "Password"), secret);
    EXPECT_FALSE(store.read(service, "SessionID").has_value());

    ASSERT_TRUE(store.write(service, "Password", "second"));
    EXPECT_EQ(store.read(service, "Password"), QByteArray("second"));
    EXPECT_TRUE(store.remove(service, "Password"));
    EXPECT_FALSE(store.read(service, "Password").has_value());
    EXPECT_FALSE(store.remove(service, "Password"));
}

}  // namespace

TEST(Keychain, SecretServiceKeepsBinarySecretsPerAccount)
{
    if (!secretServiceForTest())
        GTEST_SKIP() << "no Secret Service on this bus";
    SecretServiceKeychainStore store;
    expectRoundTrip(store);
}

TEST(Keychain, SecretServiceAnswersCallersOnAnyThread)
{
    if (!secretServiceForTest())
        GTEST_SKIP() << "no Secret Service on this bus";
    SecretServiceKeychainStore store;
    const QString service = uniqueService();
    std::thread writer([&] { EXPECT_TRUE(store.write(service, "SessionID", "token")); });
    // Joining first makes sure the write is complete before this thread reads.
    writer.join();
    EXPECT_EQ(store.read(service, "SessionID"), QByteArray("token"));
    EXPECT_TRUE(store.remove(service, "SessionID"));
}

TEST(Keychain, MemoryStoreBehavesLikeTheServiceButIsNotPersistent)
{
    MemoryKeychainStore store;
    expectRoundTrip(store);

    Keychain::setStore(std::make_unique<MemoryKeychainStore>(), false);
    EXPECT_FALSE(Keychain::isPersistent());
}
