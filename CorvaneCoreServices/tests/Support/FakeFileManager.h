#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace CorvaneTest {

class TestProcess;

// Plays the desktop's file manager (org.freedesktop.FileManager1): each call
// becomes one line {"method", "uris", "startup_id"} of the record.
class FakeFileManagerServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FakeFileManagerServer(QString record) : m_record(std::move(record)) {}

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);
    void ShowFolders(const QStringList& uris, const QString& startupId);
    void ShowItemProperties(const QStringList& uris, const QString& startupId);

private:
    void record(const QString& method, const QStringList& uris, const QString& startupId) const;

    QString m_record;
};

// The fake file manager on the session bus, in a child process of this test
// executable, for the lifetime of the object.
class FakeFileManager {
public:
    explicit FakeFileManager(QString record);
    ~FakeFileManager();
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    // True once the service owns its name on the bus.
    bool isServing() const { return m_serving; }
    QString problems() const;
    QList<QJsonObject> calls() const;

private:
    QString m_record;
    std::unique_ptr<TestProcess> m_process;
    bool m_serving = false;
};

}  // namespace CorvaneTest
