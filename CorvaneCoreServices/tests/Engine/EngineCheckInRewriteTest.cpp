// A large file rewritten in place, at the same size, while its check-in runs:
// the server only ever holds the old or the new bytes whole, and the local file
// leaves only when the server holds exactly its bytes.
#include "EngineServerFixture.h"

#include "Platform/PrivateFolder.h"
#include "Support/Wait.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <future>

using namespace EngineServerFixture;

namespace {

// Large enough that the copy and the upload take a while beside the rewrite, small enough for a loaded machine.
constexpr qsizetype kSize = 32 * 1024 * 1024;
constexpr qsizetype kBlock = 1024 * 1024;
// The server holds back its answer to the upload or to the release this long.
constexpr int kHeld = 300;

QByteArray patterned(int seed)
{
    QByteArray bytes(kSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < kSize; ++i)
        bytes[i] = char((i * seed + i / 4093) & 0xff);
    return bytes;
}

const QByteArray& oldBytes()
{
    static const QByteArray bytes = patterned(7);
    return bytes;
}

const QByteArray& newBytes()
{
    static const QByteArray bytes = patterned(13);
    return bytes;
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The private copies being made or sent, with their sizes and dates.
QList<QFileInfo> snapshots()
{
    QList<QFileInfo> found;
    QDirIterator it(PrivateFolder::path() + QStringLiteral("/snapshots"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QFileInfo(it.next());
    return found;
}

class EngineCheckInRewrite : public EngineServerTest {
protected:
    // The user's editor writes the whole file anew where it is, block by block.
    void rewriteInPlace() const
    {
        QFile file(localCopy());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        for (qsizetype at = 0; at < kSize; at += kBlock)
            ASSERT_EQ(file.write(newBytes().constData() + at, kBlock), kBlock);
    }

    // The document checked out afresh with a recorded copy, which the user then filled with the old bytes.
    void checkOutWithOldBytes()
    {
        startOver();
        checkOutLocalCopy();
        QFile file(localCopy());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(oldBytes()), kSize);
        file.close();
        EngineFixture::setModificationTime(localCopy(), EngineFixture::CheckedOutAt + 60, 0);
    }

    bool logged(const char* method, const char* pathEnd) const
    {
        for (const QJsonObject& entry : requests()) {
            if (entry.value("method").toString() == QLatin1String(method) &&
                entry.value("path").toString().endsWith(QLatin1String(pathEnd)))
                return true;
        }
        return false;
    }

};

struct Moment {
    const char* name;
    std::function<bool()> reached;
    std::chrono::milliseconds after;  // then the rewrite waits this long
    const char* held;                 // the request whose answer the server holds back meanwhile
};

}  // namespace

TEST_F(EngineCheckInRewrite, TheServerHoldsOldOrNewBytesWholeAndTheFileLeavesOnlyWhenTheyAreOnTheServer)
{
    const auto copyBegun = [] { return !snapshots().isEmpty(); };
    // The copy carries the file's date once it is complete.
    const auto copyMade = [this] {
        const QList<QFileInfo> copies = snapshots();
        return !copies.isEmpty() && copies.first().size() == kSize &&
               copies.first().lastModified() == QFileInfo(localCopy()).lastModified();
    };
    const Moment moments[] = {
        {"while its private copy is made", copyBegun, 0ms, nullptr},
        {"once the copy is made", copyMade, 0ms, nullptr},
        {"while it is sent", copyMade, 100ms, nullptr},
        {"once the server has it", [this] { return logged("POST", "/versions"); }, 0ms, "/versions$"},
        {"while the check-out is released", [this] { return logged("DELETE", "/lock"); }, 0ms, "/lock$"},
    };
    const QString oldHash = sha256(oldBytes());
    const QString newHash = sha256(newBytes());
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        checkOutWithOldBytes();
        if (moment.held) {
            ASSERT_TRUE(server.addFault({{"path", moment.held}, {"status", 0}, {"delay_ms", kHeld}, {"times", 1}}));
        }
        clearRequests();
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
        Global::handOverSession();

        auto running = std::async(std::launch::async,
                                  [&] { return engine->checkInDocument(DocumentID, localCopy()); });
        ASSERT_TRUE(CorvaneTest::waitUntil(moment.reached, 60s));
        std::this_thread::sleep_for(moment.after);
        rewriteInPlace();
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return running.wait_for(0s) == std::future_status::ready; }, 60s));
        running.get();

        // A check-in that found the file still being written sends nothing and leaves it for the next one.
        const QJsonArray versions = versionsOnServer();
        ASSERT_GE(versions.size(), 2);
        ASSERT_LE(versions.size(), 3);
        const QString latest = versions.last().toObject().value("sha256").toString();
        if (versions.size() == 3) {
            EXPECT_TRUE(latest == oldHash || latest == newHash) << "a mixed version is on the server";
        }
        // The rewrite is never lost: it is on the desktop, or the server holds it and the file went to the Trash.
        if (QFileInfo::exists(localCopy())) {
            EXPECT_TRUE(EngineFixture::contentOf(localCopy()) == newBytes());
            EXPECT_TRUE(rowExists());
        } else {
            EXPECT_EQ(latest, newHash) << "the file left while the server holds other bytes";
            EXPECT_TRUE(EngineFixture::contentOf(Folders::trashFiles() + '/' + StoredName) == newBytes());
            EXPECT_FALSE(rowExists());
        }
    }
}
