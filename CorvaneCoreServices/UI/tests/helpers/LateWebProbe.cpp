// A program with windows that shows no page of its own: it prints whether the
// web engine is loaded once it has launched ("engine at launch no"), then runs
// the embedded sign-in window, which it closes once shown, and prints the
// window's response and the engine's state again ("sign-in window -1000",
// "engine after the window yes").
#include "ProbeDelegate.h"

#include "Session/SignInPorts.h"
#include "UI/WindowedProgramStartup.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void printLine(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

void printEngineState(const QByteArray& when)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    const bool loaded = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    printLine("engine " + when + (loaded ? " yes" : " no"));
}

class LateWebProbeDelegate : public ProbeDelegate {
public:
    void applicationDidFinishLaunching() override
    {
        ProbeDelegate::applicationDidFinishLaunching();
        printEngineState("at launch");
        QTimer::singleShot(0, [] { runSignInWindow(); });
    }

private:
    static void runSignInWindow()
    {
        auto* closer = new QTimer(QCoreApplication::instance());
        QObject::connect(closer, &QTimer::timeout, closer, [closer] {
            if (QWidget* window = QApplication::activeModalWidget(); window && window->isVisible()) {
                window->close();
                closer->deleteLater();
            }
        });
        closer->start(100);
        const std::optional<long long> response = SignInWindows::installed()->runCommonLoginWindow();
        printLine("sign-in window " + (response ? QByteArray::number(*response) : QByteArray("none")));
        printEngineState("after the window");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    LateWebProbeDelegate delegate;
    return WindowedProgramStartup::run(argc, argv, ProbeDelegate::program(), delegate);
}
