/*
 * Passes requests and replies through encoding and decoding and checks that each takes one
 * newline-terminated line, and that a line which is no valid request is refused with a fixed
 * reason.
 */
#include "RemoteProcessProtocol.h"

#include <gtest/gtest.h>

using namespace RemoteProcessProtocol;

TEST(RemoteProcessProtocol, ARequestAndItsReplyCrossAsOneLineEach)
{
    const Request sent{7, Operation::runTaskNumber, {{"number", 11}, {"rollBack", true}}};
    const QByteArray line = encode(sent);
    // The newline belongs to the framing: the encoder appends it and the decoder is given the line
    // without it, hence chopped(1).
    ASSERT_TRUE(line.endsWith('\n'));
    QString error;
    std::optional<qint64> id;
    const auto received = decodeRequest(line.chopped(1), &error, &id);
    ASSERT_TRUE(received) << error.toStdString();
    EXPECT_EQ(received->id, 7);
    EXPECT_EQ(received->operation, Operation::runTaskNumber);
    EXPECT_EQ(received->arguments, sent.arguments);

    // A description of several lines stays within its one line.
    const QByteArray reply = encodeReply(7, {{"status", true}, {"description", "one\ntwo"}});
    // JSON writes the line break inside the description as an escape, so the one raw newline
    // counted is the terminator.
    EXPECT_EQ(reply.count('\n'), 1);
    const auto message = decodeMessage(reply.chopped(1));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 7);
    EXPECT_EQ(message->reply.value("description"), "one\ntwo");
    EXPECT_EQ(decodeMessage(encodeRefusal().chopped(1))->refused, "Codesign certificate validation failed");
}

TEST(RemoteProcessProtocol, ALineThatIsNoRequestIsRefusedWithItsReason)
{
    struct Case {
        QByteArray line;
        const char* error;
        std::optional<qint64> id;
    };
    // An id that could be read comes back even though the request is refused: id 3 with an unknown
    // operation yields 3, while 1.5 is no whole number and yields none.
    const Case cases[] = {
        {"not json", "not a JSON object", std::nullopt},
        {"[1,2]", "not a JSON object", std::nullopt},
        {R"({"op":"getVersion"})", "no request id", std::nullopt},
        {R"({"id":1.5,"op":"getVersion"})", "no request id", std::nullopt},
        // The operations that ran what a client named are not part of the conversation.
        {R"({"id":3,"op":"runScript","args":{"path":"/tmp/x.sh"}})", "unknown request", 3},
        {R"({"id":4,"op":"runCommand"})", "unknown request", 4},
    };
    for (const Case& c : cases) {
        QString error;
        std::optional<qint64> id;
        EXPECT_FALSE(decodeRequest(c.line, &error, &id)) << c.line.constData();
        EXPECT_EQ(error, c.error) << c.line.constData();
        EXPECT_EQ(id, c.id) << c.line.constData();
    }
}
