/*
 * Settles whether a start becomes the listening instance or passes its arguments on, trying both
 * in turn until one works or time runs out.
 */
#include "Program/SingleInstance.h"

#include "Platform/UrlChannel.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

constexpr unsigned long kRetryPauseMilliseconds = 50;

}  // namespace

SingleInstance::Claim SingleInstance::claim(UrlReceiver& receiver, const QString& bundleIdentifier,
                                            const QStringList& arguments, std::chrono::milliseconds patience)
{
    const QStringList handOver = arguments.isEmpty() ? QStringList{QString()} : arguments;
    const QDeadlineTimer deadline(patience);
    // Kept across the retries: if two of three arguments were taken before a send failed, the next
    // round goes on with the third.
    qsizetype handed = 0;
    while (true) {
        if (receiver.listen(bundleIdentifier))
            return Claim::First;
        while (handed < handOver.size() && UrlChannel::sendToRunningInstance(bundleIdentifier, handOver[handed]))
            ++handed;
        if (handed == handOver.size())
            return Claim::HandedOver;
        if (deadline.hasExpired())
            return Claim::Failed;
        QThread::msleep(kRetryPauseMilliseconds);
    }
}
