/*
 * Turns the timings of repeated runs into medians with intervals, and these into a verdict against
 * the targets. Each figure is worked out per run first and then goes through spreadOf, which sorts
 * the values and picks the interval's ends by rank. Two questions are kept apart: settled() looks
 * at the intervals of the two ratios, while targetsMet() looks at their medians and at memory
 * growth. Nothing is cached, so every call recomputes from the samples added so far.
 */
#include "TransferFigures.h"

#include <algorithm>
#include <cmath>

namespace BenchSupport {

namespace {

// How many of the sorted values lie below the lower bound of a 95 % interval
// of their median (and as many above the upper): the largest k with
// P(Binomial(n, 1/2) < k) <= 2.5 %, which holds whatever the values'
// distribution; 0 when too few values make any such interval.
size_t outsideTheInterval(size_t n)
{
    // For 7 values this starts at 1/128 = 0.0078, so k becomes 1; the sum is then 8/128 = 0.0625
    // and the loop stops. For 5 values 1/32 = 0.031 is already too much and k stays 0, so an
    // interval takes at least 6 values.
    double below = std::pow(0.5, double(n));  // P(X = 0), then P(X <= k)
    double term = below;
    size_t k = 0;
    while (k < n / 2 && below <= 0.025) {
        ++k;
        // Steps from one binomial probability to the next without factorials: for 7 values, 1/128
        // times 7/1 gives 7/128.
        term *= double(n - k + 1) / double(k);
        below += term;
    }
    return k;
}

double medianOfSorted(const std::vector<double>& sorted)
{
    // The values must be sorted and not empty; spreadOf sees to both.
    const size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

bool clearOf(const Spread& spread, double target)
{
    // A lower end equal to the target counts as reaching it, in line with the >= in targetsMet().
    // Against 0.9, 0.92-1.01 is clear and 0.88-0.95 is not.
    return spread.lower >= target || spread.upper < target;
}

QString fixed(double value, int decimals = 2)
{
    return QString::number(value, 'f', decimals);
}

QString ratioText(const Spread& spread)
{
    return QStringLiteral("%1 (95% interval %2-%3)").arg(fixed(spread.median), fixed(spread.lower), fixed(spread.upper));
}

}  // namespace

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t outside = outsideTheInterval(values.size());
    if (outside == 0)
        return {medianOfSorted(values), values.front(), values.back()};
    // The ends lie equally deep from both sides: 9 values give outside = 2, hence the second
    // smallest and the second largest.
    return {medianOfSorted(values), values[outside - 1], values[values.size() - outside]};
}

Spread TransferFigures::ratio(double Sample::*seconds, double Sample::*referenceSeconds) const
{
    std::vector<double> ratios;
    // The reference time is on top, so that higher is better: a client taking 2.0 s against curl's
    // 1.8 s scores 0.9.
    for (const Sample& sample : m_samples)
        ratios.push_back(sample.*referenceSeconds / (sample.*seconds));
    return spreadOf(ratios);
}

Spread TransferFigures::clientOverCurl() const
{
    return ratio(&Sample::clientSeconds, &Sample::curlSeconds);
}

Spread TransferFigures::curlOverLimit() const
{
    return ratio(&Sample::curlSeconds, &Sample::limitSeconds);
}

Spread TransferFigures::throughput(double Sample::*seconds) const
{
    std::vector<double> rates;
    for (const Sample& sample : m_samples)
        rates.push_back(double(m_bytes) / 1e6 / (sample.*seconds));
    return spreadOf(rates);
}

qint64 TransferFigures::worstGrowthKiB() const
{
    // Starting from 0 means that a run with negative growth counts as none.
    qint64 worst = 0;
    for (const Sample& sample : m_samples)
        worst = std::max(worst, sample.growthKiB);
    return worst;
}

bool TransferFigures::settled() const
{
    // A single run has equal interval ends and so always counts as settled; a minimum number of
    // runs is up to the caller. Growth plays no part here.
    return clearOf(clientOverCurl(), m_targets.clientOverCurl) && clearOf(curlOverLimit(), m_targets.curlOverLimit);
}

bool TransferFigures::targetsMet() const
{
    return clientOverCurl().median >= m_targets.clientOverCurl && curlOverLimit().median >= m_targets.curlOverLimit &&
           worstGrowthKiB() < m_targets.maximumGrowthKiB;
}

QString TransferFigures::verdict() const
{
    return QStringLiteral("targets %1 (client >= %2x curl, curl >= %3x the limit, growth < %4 MB)%5")
        .arg(targetsMet() ? QStringLiteral("met") : QStringLiteral("NOT met"), fixed(m_targets.clientOverCurl, 1),
             fixed(m_targets.curlOverLimit, 1), QString::number(m_targets.maximumGrowthKiB / 1024),
             settled() ? QString() : QStringLiteral("; the runs did not settle the verdict"));
}

QStringList TransferFigures::lines(const QString& what) const
{
    std::vector<double> clientCpu, curlCpu;
    for (const Sample& sample : m_samples) {
        clientCpu.push_back(sample.clientCpuSeconds * 1000);
        curlCpu.push_back(sample.curlCpuSeconds * 1000);
    }
    // The ratios are medians of per-run ratios, so they need not equal the quotients of the
    // throughput medians printed above them.
    return {
        QStringLiteral("%1, median of %2 runs:").arg(what).arg(runs()),
        QStringLiteral("  throughput MB/s: client %1, curl %2, limit %3")
            .arg(fixed(throughput(&Sample::clientSeconds).median, 0), fixed(throughput(&Sample::curlSeconds).median, 0),
                 fixed(throughput(&Sample::limitSeconds).median, 0)),
        QStringLiteral("  client/curl %1, curl/limit %2").arg(ratioText(clientOverCurl()), ratioText(curlOverLimit())),
        QStringLiteral("  CPU ms: client %1, curl %2; client's peak RSS growth %3 MB")
            .arg(fixed(spreadOf(clientCpu).median, 0), fixed(spreadOf(curlCpu).median, 0),
                 fixed(double(worstGrowthKiB()) / 1024, 1)),
    };
}

}  // namespace BenchSupport
