// The peer of the start-time benchmark: a bare Qt Widgets program of the same
// build, which says "turn" on its first turn of the event loop and ends.
#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTimer::singleShot(0, &application, [] {
        std::fputs("turn\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return application.exec();
}
