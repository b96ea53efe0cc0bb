/*
 * Checks that HTTPHeaders matches field names in any letter case, and that ExtendedError values
 * compare equal and hash alike.
 */
#include "Platform/ExtendedError.h"
#include "Platform/HTTPHeaders.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(HTTPHeaders, NamesIgnoreLetterCase)
{
    HTTPHeaders headers;
    headers.set("accept", "text/plain");
    // set replaces the earlier field despite the other spelling, while add keeps both cookies, so
    // four calls leave three fields.
    headers.set("Accept", "application/json");
    headers.add("Set-Cookie", "a=1");
    headers.add("set-cookie", "b=2");

    EXPECT_EQ(headers.fields().size(), 3);
    EXPECT_EQ(headers.value("ACCEPT"), "application/json");
    EXPECT_EQ(headers.values("SET-COOKIE"), QStringList({"a=1", "b=2"}));
    // value joins repeated fields with a comma and a space.
    EXPECT_EQ(headers.value("Set-Cookie"), "a=1, b=2");
    EXPECT_FALSE(headers.value("Content-Type"));

    headers.remove("SET-cookie");
    EXPECT_FALSE(headers.contains("Set-Cookie"));
    EXPECT_TRUE(headers.contains("accept"));
}

TEST(ExtendedError, AnyTwoValuesAreEqualAndHashAlike)
{
    const ExtendedError a = ExtendedError::NetworkError;
    const ExtendedError b = ExtendedError::NetworkError;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ExtendedError>{}(a), std::hash<ExtendedError>{}(b));
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(QSet<ExtendedError>({a, b}).size(), 1);
}
