#pragma once

#include <QDateTime>
#include <QVariant>

#include <cstdint>
#include <optional>

// Whether a local copy differs from what its row recorded at check-out.
class LocalCopyChange {
public:
    LocalCopyChange() = delete;

    // Dates compare to the millisecond, the precision the store keeps and a
    // file's date is read in. One date missing counts as a change, both
    // missing as none.
    static bool dateChanged(const std::optional<QDateTime>& local, const std::optional<QDateTime>& stored);
    // A stored size that is no whole number from 0 to 2^64 - 1 counts as a change.
    static bool sizeChanged(std::uint64_t local, const QVariant& stored);
    // Seconds since 1970 of the whole UTC second that holds the time.
    static qint64 wholeSeconds(const QDateTime& time);

private:
    // The stored size as an exact unsigned 64-bit integer.
    static std::optional<std::uint64_t> storedSize(const QVariant& stored);
};
