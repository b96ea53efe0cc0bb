#include "Engine/LocalCopyChange.h"

#include "Platform/PlistValue.h"

#include <cmath>

qint64 LocalCopyChange::wholeSeconds(const QDateTime& time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    // Rounds down before 1970 too, as the calendar's second does.
    return msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
}

bool LocalCopyChange::dateChanged(const std::optional<QDateTime>& local, const std::optional<QDateTime>& stored)
{
    if (!local || !stored)
        return local.has_value() != stored.has_value();
    // The store keeps milliseconds, as a file's date reads: a save of the same size within the second of the
    // check-out or of the last upload is still a change, and must not be released without its edit.
    return local->toMSecsSinceEpoch() != stored->toMSecsSinceEpoch();
}

std::optional<std::uint64_t> LocalCopyChange::storedSize(const QVariant& stored)
{
    if (const std::optional<qint64> integer = PlistValue::asInteger(stored))
        return *integer < 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t(*integer));
    const std::optional<double> real = PlistValue::asReal(stored);
    // 2^64 itself is the first double beyond the range.
    constexpr double kLimit = 18446744073709551616.0;
    if (!real || !std::isfinite(*real) || *real < 0 || *real >= kLimit || std::trunc(*real) != *real)
        return std::nullopt;
    return std::uint64_t(*real);
}

bool LocalCopyChange::sizeChanged(std::uint64_t local, const QVariant& stored)
{
    const std::optional<std::uint64_t> size = storedSize(stored);
    return !size || *size != local;
}
