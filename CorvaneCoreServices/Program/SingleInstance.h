#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

class UrlReceiver;

// The rule of the programs that run once per user: the first start listens on
// the program's URL channel, a later one hands its arguments to it.
class SingleInstance {
public:
    SingleInstance() = delete;

    enum class Claim { First, HandedOver, Failed };

    // Listens with `receiver` as the program's one instance, or hands each of
    // `arguments` to the instance that listens; a start without arguments hands
    // over the empty text, so the running instance still learns of it. Two
    // starts may meet while one of them is still setting up, so both ways are
    // tried again until `patience` runs out.
    static Claim claim(UrlReceiver& receiver, const QString& bundleIdentifier, const QStringList& arguments,
                       std::chrono::milliseconds patience = std::chrono::seconds(3));

    // What a start without arguments hands over.
    static bool isPlainStart(const QString& handedOver) { return handedOver.isEmpty(); }
};
