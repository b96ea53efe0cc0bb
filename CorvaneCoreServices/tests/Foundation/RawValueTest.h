/*
 * Compares enumerations with tables written out in the tests, through allCases, rawValue and
 * fromRawValue. Text enumerations take UTF-16 literals and the others integers, chosen at compile
 * time.
 */
#pragma once

#include "Foundation/RawValue.h"

#include "Printers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

// Checks a whole enumeration against its expected table: the cases in
// declaration order, and each raw value in both directions.
template <typename E>
using ExpectedRaw = std::conditional_t<RawValueDetail::isTextEnum<E>, const char16_t*, long long>;

// The table must list all cases in order. The size check comes first and ends the function on a
// mismatch, which keeps the index below within range.
template <typename E, typename Raw = ExpectedRaw<E>>
void expectFormat(std::initializer_list<std::pair<E, Raw>> expected)
{
    const auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), expected.size());
    std::size_t position = 0;
    for (const auto& [value, raw] : expected) {
        // The index has already advanced when the message is built, hence the minus one.
        EXPECT_EQ(cases[position++], value) << "declaration order at " << position - 1;
        if constexpr (std::is_integral_v<Raw>) {
            EXPECT_EQ(rawValue(value), raw);
            EXPECT_EQ(fromRawValue<E>(raw), value);
        } else {
            EXPECT_EQ(rawValue(value), QString::fromUtf16(raw));
            EXPECT_EQ(fromRawValue<E>(QString::fromUtf16(raw)), value);
        }
    }
}

// Checks single cases of an enumeration, in both directions.
template <typename E>
void expectRaw(std::initializer_list<std::pair<E, const char16_t*>> expected)
{
    for (const auto& [value, raw] : expected) {
        EXPECT_EQ(rawValue(value), QString::fromUtf16(raw));
        EXPECT_EQ(fromRawValue<E>(QString::fromUtf16(raw)), value);
    }
}

// Checks that raw values belong to no case. E must be named by the caller, as it cannot be deduced
// through ExpectedRaw.
template <typename E>
void expectNoCase(std::initializer_list<ExpectedRaw<E>> raws)
{
    for (const auto raw : raws) {
        if constexpr (RawValueDetail::isTextEnum<E>)
            EXPECT_EQ(fromRawValue<E>(QString::fromUtf16(raw)), std::nullopt) << QString::fromUtf16(raw).toStdString();
        else
            EXPECT_EQ(fromRawValue<E>(raw), std::nullopt) << raw;
    }
}
