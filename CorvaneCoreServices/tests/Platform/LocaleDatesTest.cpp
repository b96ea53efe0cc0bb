/*
 * Checks the text of LocaleDates::mediumDateAndTime, first against the locale chosen by LC_ALL,
 * LC_TIME and LANG, then on moments given out of order. LocaleEnvironment sets those variables for
 * one scope, and a call has to follow the values it finds then.
 */
#include "Platform/LocaleDates.h"

#include <QRegularExpression>

#include <map>

#include <gtest/gtest.h>

namespace {

// The environment variables that choose the locale, as a test sets them.
class LocaleEnvironment {
public:
    // Variables that are not in values are unset, so the locale of the machine cannot leak into a
    // case.
    explicit LocaleEnvironment(const std::map<const char*, QByteArray>& values)
    {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
            const auto it = values.find(name);
            if (it == values.end())
                qunsetenv(name);
            else
                qputenv(name, it->second);
        }
    }
    ~LocaleEnvironment()
    {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
            qunsetenv(name);
    }
};

TEST(LocaleDates, TheMediumStylesFollowTheLocaleOfTimes)
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 9));
    // LC_ALL wins over LANG in the German row and LC_TIME over LANG in the French one, where the
    // @euro suffix makes no difference. The C locale and no locale both read as American English.
    const struct {
        const char* what;
        std::map<const char*, QByteArray> environment;
        const char* written;  // a pattern: ICU's spaces vary between versions
    } cases[] = {
        {"American English", {{"LANG", "en_US.UTF-8"}}, R"(^Mar 5, 2024, 2:07:09\s?PM$)"},
        {"German", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, R"(^05\.03\.2024, 14:07:09$)"},
        {"times in French", {{"LC_TIME", "fr_FR.UTF-8@euro"}, {"LANG", "de_DE.UTF-8"}}, R"(^5 mars 2024, 14:07:09$)"},
        {"the C locale", {{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, R"(^Mar 5, 2024, 2:07:09\s?PM$)"},
        {"no locale", {}, R"(^Mar 5, 2024, 2:07:09\s?PM$)"},
    };
    for (const auto& c : cases) {
        const LocaleEnvironment environment(c.environment);
        const QString written = LocaleDates::mediumDateAndTime(moment);
        // With Unicode properties, \s also matches the narrow no-break space that ICU may put
        // before PM.
        const QRegularExpression pattern(QString::fromUtf8(c.written),
                                         QRegularExpression::UseUnicodePropertiesOption);
        EXPECT_TRUE(pattern.match(written).hasMatch())
            << c.what << ": " << written.toStdString();
    }
}

// Every line is dated to the second: a text kept from an earlier moment must
// still be the one that moment's second reads.
TEST(LocaleDates, EachSecondReadsAsItselfWhateverCameBefore)
{
    const LocaleEnvironment environment(std::map<const char*, QByteArray>{{"LANG", "en_US.UTF-8"}});
    const QRegularExpression seconds(R"(:(\d\d)(\s?[AP]M)?$)", QRegularExpression::UseUnicodePropertiesOption);
    const auto secondsOf = [&](qint64 milliseconds) {
        return seconds.match(LocaleDates::mediumDateAndTime(QDateTime::fromMSecsSinceEpoch(milliseconds)))
            .captured(1)
            .toStdString();
    };
    const qint64 moment = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).toMSecsSinceEpoch();
    // The first row goes from second 09 to 10 and back, so a stale text would show. Before 1970
    // seconds must round down: -500 ms lies in the second that starts at -1000 and reads 59, while
    // rounding towards zero would put it in the same second as 400. Likewise -1001 reads 58.
    const struct {
        qint64 milliseconds;
        const char* seconds;
    } cases[] = {
        {moment, "09"}, {moment + 999, "09"}, {moment + 1000, "10"}, {moment + 999, "09"},
        {-500, "59"},   {400, "00"},          {-1000, "59"},         {-1001, "58"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(secondsOf(c.milliseconds), c.seconds) << c.milliseconds;
}

}  // namespace
