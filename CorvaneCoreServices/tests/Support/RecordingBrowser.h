#pragma once

#include "Support/RecordingCommands.h"
#include "Support/TestHome.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QUrl>

namespace CorvaneTest {

// The user's browser (CORVANE_BROWSER) as a stand-in in the test's home that
// records each address it is given, for as long as the object lives.
class RecordingBrowser {
public:
    RecordingBrowser()
        : m_commands(currentHome().root() + "/browser.record")
        , m_previous(qgetenv("CORVANE_BROWSER"))
    {
        const QString path = currentHome().root() + "/bin/recording-browser";
        m_commands.add(path);
        qputenv("CORVANE_BROWSER", QFile::encodeName(path));
    }
    ~RecordingBrowser()
    {
        if (m_previous.isEmpty())
            qunsetenv("CORVANE_BROWSER");
        else
            qputenv("CORVANE_BROWSER", m_previous);
    }
    RecordingBrowser(const RecordingBrowser&) = delete;
    RecordingBrowser& operator=(const RecordingBrowser&) = delete;

    // The addresses it was given, oldest first, as a browser gets them.
    QStringList addresses() const
    {
        QStringList opened;
        for (const QStringList& arguments : m_commands.argumentsOf("recording-browser"))
            opened << arguments.join(' ');
        return opened;
    }

    static QString asGiven(const QString& address) { return QUrl(address).toString(QUrl::FullyEncoded); }

private:
    RecordingCommands m_commands;
    QByteArray m_previous;
};

}  // namespace CorvaneTest
