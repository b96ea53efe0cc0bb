#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace BenchSupport {

// One run of a transfer: the client's, curl's on the same route, and curl's
// against the limit, each in wall-clock and CPU seconds.
struct Sample {
    double clientSeconds = 0;
    double curlSeconds = 0;
    double limitSeconds = 0;
    double clientCpuSeconds = 0;
    double curlCpuSeconds = 0;
    qint64 growthKiB = 0;  // the client's peak resident memory over its resident memory before
};

// The median of values and the interval that holds the true median with 95 %
// confidence (from the values' order, without assuming their distribution);
// with too few values for one, their whole range.
struct Spread {
    double median = 0;
    double lower = 0;
    double upper = 0;
};
Spread spreadOf(std::vector<double> values);

// What a transfer is held to.
struct Targets {
    double clientOverCurl = 0.9;
    double curlOverLimit = 0.7;
    qint64 maximumGrowthKiB = 16 * 1024;
};

// The runs of one transfer so far and what they say.
class TransferFigures {
public:
    explicit TransferFigures(qint64 bytes, Targets targets = {})
        : m_bytes(bytes)
        , m_targets(targets)
    {
    }

    void add(const Sample& sample) { m_samples.push_back(sample); }
    int runs() const { return int(m_samples.size()); }
    // True once each ratio's interval lies on one side of its target: more
    // runs would not turn the verdict. The ratios are taken run by run, of
    // legs run back to back, so that a machine whose load changes between
    // runs moves both sides of a ratio alike.
    bool settled() const;
    bool targetsMet() const;
    // Whether the targets are met, and which they are.
    QString verdict() const;

    // The figures, one transfer a block, for scripts/bench to print.
    QStringList lines(const QString& what) const;

private:
    // The throughput of one leg over a reference leg's, run by run: the inverse ratio of their times.
    Spread ratio(double Sample::*seconds, double Sample::*referenceSeconds) const;
    Spread clientOverCurl() const;
    Spread curlOverLimit() const;
    Spread throughput(double Sample::*seconds) const;
    qint64 worstGrowthKiB() const;

    qint64 m_bytes;
    Targets m_targets;
    std::vector<Sample> m_samples;
};

}  // namespace BenchSupport
