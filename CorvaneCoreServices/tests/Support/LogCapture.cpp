/*
 * Directs this process's log into a folder and checks that written lines name the source position
 * of the statement that wrote them. positionsIn() takes the position fields out of the log text,
 * and expectLinesAtTheirStatements() compares them with the line number that sourceLineOf() finds
 * by searching the source file, so the tests need not hold line numbers that shift with every
 * edit.
 */
#include "Support/LogCapture.h"

#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"
#include "Support/TestFiles.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace CorvaneTest {

void logEverythingTo(const QString& folder)
{
    ProgramIdentity::set(QString(), QStringLiteral("Tester"), QString());
    Log::logger().setDirectory(folder);
    Log::logger().setPrintToConsole(false);
    Global::setLoggingEnabled(true);
    Global::setLogLevel(LogLevel::Error);
}

QByteArray loggedContent(const QString& folder)
{
    return readBytes(folder + "/Tester-0.log");
}

QList<LoggedPosition> positionsIn(const QByteArray& logged)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\[[^\]]*\]: <\w+> <[^>]*> (\S+) (\S+)\(\)\[(\d+)\]: (.*)$)"));
    QList<LoggedPosition> positions;
    for (const QString& raw : QString::fromUtf8(logged).split('\n')) {
        if (const QRegularExpressionMatch match = form.match(raw); match.hasMatch())
            positions.append({match.captured(1), match.captured(2), match.captured(3).toInt(), match.captured(4)});
    }
    return positions;
}

int sourceLineOf(const QString& path, const QByteArray& text, const QByteArray& after)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return 0;
    bool belowAnchor = after.isEmpty();
    for (int number = 1; !source.atEnd(); ++number) {
        const QByteArray line = source.readLine();
        if (belowAnchor && line.contains(text))
            return number;
        belowAnchor = belowAnchor || line.contains(after);
    }
    return 0;
}

void expectLinesAtTheirStatements(const QByteArray& logged, const QString& file, const QString& function,
                                  const std::vector<WritingStatement>& statements, const QString& sourceRoot)
{
    const QList<LoggedPosition> positions = positionsIn(logged);
    QList<int> numbers;
    for (const WritingStatement& statement : statements) {
        const auto found = std::find_if(positions.begin(), positions.end(), [&](const LoggedPosition& position) {
            return position.message.startsWith(QLatin1String(statement.messageStart));
        });
        // ASSERT returns from this function, which keeps the end iterator from being dereferenced
        // below and leaves the remaining statements unchecked.
        ASSERT_NE(found, positions.end()) << statement.messageStart;
        EXPECT_EQ(found->file.toStdString(), file.toStdString()) << statement.messageStart;
        EXPECT_EQ(found->function.toStdString(), function.toStdString()) << statement.messageStart;
        const int expected = sourceLineOf(sourceRoot + statement.source, statement.text, statement.after);
        ASSERT_GT(expected, 0) << statement.text << " is not in " << statement.source;
        EXPECT_EQ(found->line, expected) << statement.messageStart;
        // Each search starts at the top of the log, so two message starts that fit the same line
        // would find it twice; the repeated number shows that.
        EXPECT_FALSE(numbers.contains(found->line)) << statement.messageStart << " shares line " << found->line;
        numbers.append(found->line);
    }
}

}  // namespace CorvaneTest
