#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

// Raw values are what the shared enumerations store, exchange and compare, so
// every enumeration is described by one table of {case, raw value} in
// declaration order. An enumeration takes part by specialising RawValueTable
// with a static constexpr `entries` array; rawValue() and fromRawValue<E>()
// then work for it, and the table is checked when they are first used.
//
// Text enumerations number their cases 0, 1, 2 ... in declaration order;
// integer enumerations carry their raw value as the enumerator's value.

template <typename E>
struct RawValueTable;

using TextRawValue = std::u16string_view;
using IntegerRawValue = long long;

template <typename E, typename Raw>
struct RawValueEntry {
    E value;
    Raw raw;
};

template <typename E>
using TextEntry = RawValueEntry<E, TextRawValue>;
template <typename E>
using IntegerEntry = RawValueEntry<E, IntegerRawValue>;

namespace RawValueDetail {

template <typename E>
constexpr const auto& entries()
{
    return RawValueTable<E>::entries;
}

template <typename E>
using RawOf = std::remove_cvref_t<decltype(entries<E>()[0].raw)>;

template <typename E>
constexpr bool isTextEnum = std::is_same_v<RawOf<E>, TextRawValue>;

template <typename E>
constexpr bool isWellFormed()
{
    const auto& table = entries<E>();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if constexpr (isTextEnum<E>) {
            if (static_cast<std::size_t>(table[i].value) != i)
                return false;
        } else {
            if (static_cast<IntegerRawValue>(table[i].value) != table[i].raw)
                return false;
        }
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            if (table[i].raw == table[j].raw)
                return false;
        }
    }
    return true;
}

inline QString toQString(TextRawValue raw)
{
    // The tables are static, so the text can point at them without a copy.
    return QString::fromRawData(reinterpret_cast<const QChar*>(raw.data()), qsizetype(raw.size()));
}

} // namespace RawValueDetail

template <typename E>
concept RawValueEnum = std::is_enum_v<E> && requires { RawValueTable<E>::entries; };

template <RawValueEnum E>
auto rawValue(E value)
{
    static_assert(RawValueDetail::isWellFormed<E>(),
        "raw values must be unique and text enumerations numbered in table order");
    if constexpr (RawValueDetail::isTextEnum<E>) {
        return RawValueDetail::toQString(RawValueDetail::entries<E>()[static_cast<std::size_t>(value)].raw);
    } else {
        return static_cast<IntegerRawValue>(value);
    }
}

template <RawValueEnum E>
std::optional<E> fromRawValue(std::conditional_t<RawValueDetail::isTextEnum<E>, QStringView, IntegerRawValue> raw)
{
    static_assert(RawValueDetail::isWellFormed<E>(),
        "raw values must be unique and text enumerations numbered in table order");
    for (const auto& entry : RawValueDetail::entries<E>()) {
        if constexpr (RawValueDetail::isTextEnum<E>) {
            if (QStringView(entry.raw.data(), qsizetype(entry.raw.size())) == raw)
                return entry.value;
        } else {
            if (entry.raw == raw)
                return entry.value;
        }
    }
    return std::nullopt;
}

// All cases in declaration order, for callers that list or test every case.
template <RawValueEnum E>
constexpr auto allCases()
{
    const auto& table = RawValueDetail::entries<E>();
    std::array<E, std::tuple_size_v<std::remove_cvref_t<decltype(table)>>> cases{};
    for (std::size_t i = 0; i < table.size(); ++i)
        cases[i] = table[i].value;
    return cases;
}

// std::hash covers every enumeration already; Qt's containers need this one.
template <RawValueEnum E>
constexpr size_t qHash(E value, size_t seed = 0) noexcept
{
    return qHash(static_cast<std::underlying_type_t<E>>(value), seed);
}
