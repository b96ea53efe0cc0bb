/*
 * Checks the reading and writing helpers of ExtendStream: how much they ask of a device, and what
 * they report at the end of data, on failure and on a partial write. Most tests use a scripted
 * device that logs the size of each request, serves bytes from memory and can be told to fail or
 * to accept only part of a write. Others use a QBuffer or real files in the test home. The
 * scripted device is opened unbuffered, since QIODevice's own buffering would change the request
 * sizes in the log.
 */
#include "Foundation/ExtendStream.h"

#include "Support/TestHome.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A device that records each read and write it is asked for and can fail on demand.
class RecordingDevice : public QIODevice {
public:
    explicit RecordingDevice(QByteArray content = {}) : m_content(std::move(content)) {}

    QList<qint64> readRequests;
    QList<qint64> writeRequests;
    bool failing = false;
    QString failure;  // set as the device's error text when failing
    // Upper limit for one write, 1048576 bytes by default, which is far more than the tests send.
    // Lowering it produces a short write.
    qint64 writeRoom = 1 << 20;
    QByteArray written;

    bool isSequential() const override { return true; }
    // The base class counts bytes already in QIODevice's own buffer, which must be added to those
    // not yet served.
    qint64 bytesAvailable() const override { return m_content.size() - m_position + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return bytesAvailable() == 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        readRequests.append(maxSize);
        if (failing)
            return fail();
        // Once the content is used up this gives 0, so the end of data is not reported as the -1
        // of a failure.
        const qint64 count = qMin(maxSize, qint64(m_content.size()) - m_position);
        memcpy(data, m_content.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char* data, qint64 maxSize) override
    {
        writeRequests.append(maxSize);
        if (failing)
            return fail();
        const qint64 count = qMin(maxSize, writeRoom);
        written.append(data, count);
        return count;
    }

private:
    qint64 fail()
    {
        // With no text set the device fails without describing why, which is the case that needs
        // the last resort error.
        if (!failure.isEmpty())
            setErrorString(failure);
        return -1;
    }

    QByteArray m_content;
    qint64 m_position = 0;
};

// The pattern repeats every 251 bytes. As 2048 is not a multiple of 251, a lost, repeated or
// swapped piece changes the result.
QByteArray patternBytes(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i * 7 % 251));
    return bytes;
}

}  // namespace

TEST(ExtendStream, EmptyBufferDoesNotTouchTheStream)
{
    RecordingDevice device("abc");
    device.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    char byte = 0;
    EXPECT_EQ(ExtendStream::read(device, std::span<char>(&byte, 0)).count, 0);
    // A default span has a null pointer as well as no length, unlike the one above.
    EXPECT_EQ(ExtendStream::read(device, std::span<char>()).count, 0);
    EXPECT_EQ(ExtendStream::write(device, QByteArray()).count, 0);
    EXPECT_TRUE(device.readRequests.isEmpty());
    EXPECT_TRUE(device.writeRequests.isEmpty());
}

TEST(ExtendStream, ReadGivesWhatIsLeftAndZeroAtTheEnd)
{
    QBuffer buffer;
    buffer.setData("0123456789abcd");
    buffer.open(QIODevice::ReadOnly);
    // Leaves 4 of the 14 bytes, so the request for 10 below comes back short without an error.
    buffer.seek(10);

    const StreamRead rest = ExtendStream::read(buffer, 10);
    EXPECT_FALSE(rest.error);
    EXPECT_EQ(rest.data, "abcd");

    char bytes[8];
    const StreamTransfer atEnd = ExtendStream::read(buffer, std::span<char>(bytes));
    EXPECT_FALSE(atEnd.error);
    EXPECT_EQ(atEnd.count, 0);
}

TEST(ExtendStream, ReadWithMaxLengthReadsOnce)
{
    RecordingDevice device(patternBytes(100));
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    EXPECT_EQ(ExtendStream::read(device, 10).data, patternBytes(10));
    EXPECT_EQ(device.readRequests, QList<qint64>{10});
}

TEST(ExtendStream, FailuresCarryTheStreamsErrorOrTheLastResort)
{
    RecordingDevice silent;
    silent.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    silent.failing = true;
    // Expected when the device gives no text of its own: the POSIX code ENOTTY with the system's
    // message for it.
    const StreamError lastResort{ExtendStream::PosixDomain, ENOTTY, QString::fromLocal8Bit(strerror(ENOTTY))};

    const StreamRead read = ExtendStream::read(silent, 4);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, lastResort);
    EXPECT_TRUE(read.data.isEmpty());
    EXPECT_EQ(ExtendStream::write(silent, QByteArray("x")).error, lastResort);

    RecordingDevice talking;
    talking.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    talking.failing = true;
    talking.failure = "disk on fire";
    const StreamTransfer written = ExtendStream::write(talking, QByteArray("x"));
    ASSERT_TRUE(written.error);
    EXPECT_EQ(written.error->description, "disk on fire");
    // A failed write reports 0 bytes, not the device's -1, so counts can be added up without a
    // check for negatives.
    EXPECT_EQ(written.count, 0);
}

TEST(ExtendStream, ShortWriteIsNoFailure)
{
    RecordingDevice device;
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    device.writeRoom = 3;
    const StreamTransfer transfer = ExtendStream::write(device, QByteArray("abcdef"));
    EXPECT_FALSE(transfer.error);
    // The caller must compare the count with what it sent: here "def" was not written and no error
    // says so.
    EXPECT_EQ(transfer.count, 3);
    EXPECT_EQ(device.written, "abc");
}

TEST(ExtendStream, DataReadingReadsAFileWholeInPieces)
{
    const QString path = CorvaneTest::currentHome().home() + "/upload.bin";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(patternBytes(5000));
    // Flushes the written bytes to disk before a second QFile reads the same path.
    out.close();

    QFile file(path);
    // The file is passed in unopened, and is closed again afterwards.
    EXPECT_EQ(ExtendStream::dataReading(file), patternBytes(5000));
    EXPECT_FALSE(file.isOpen());

    RecordingDevice device(patternBytes(5000));
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    EXPECT_EQ(ExtendStream::dataReading(device), patternBytes(5000));
    // The 5000 bytes arrive as 2048, 2048 and 904. The last request still asks for a full piece,
    // and no further request is made to discover the end.
    EXPECT_EQ(device.readRequests, (QList<qint64>{2048, 2048, 2048}));
}

TEST(ExtendStream, DataReadingKeepsWhatCameBeforeAFailure)
{
    QFile missing(CorvaneTest::currentHome().home() + "/missing.bin");
    EXPECT_TRUE(ExtendStream::dataReading(missing).isEmpty());

    RecordingDevice device(patternBytes(3000));
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Takes the first 2048 of 3000 bytes, so the device fails with 952 still unread. The later
    // call returns only what it read itself, which is nothing.
    EXPECT_EQ(ExtendStream::read(device, 2048).data.size(), 2048);
    device.failing = true;
    EXPECT_TRUE(ExtendStream::dataReading(device).isEmpty());
}

TEST(ExtendStream, AppendAddsUtf8)
{
    QByteArray data("a");
    ExtendStream::append(data, QString::fromUtf8("é€"));
    // The two characters take two and three bytes in UTF-8 and follow the "a" already there.
    EXPECT_EQ(data, QByteArray("a\xc3\xa9\xe2\x82\xac"));
}
