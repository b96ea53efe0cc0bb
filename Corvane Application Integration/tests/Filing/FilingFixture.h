#pragma once

#include "Filing/FilingWindowModel.h"
#include "Foundation/Printers.h"
#include "Foundation/Constants.h"
#include "Launch/LaunchContext.h"
#include "Session/Global.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace FilingFixture {

inline const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");
inline const QString kServer = QStringLiteral("dms.example.test:8443");
inline const QString kPage = QStringLiteral("https://dms.example.test:8443/dialogs/file-picker/index.html");

using Items = QList<QPair<QString, QString>>;

// The query items of an address in their order, decoded; a value holding
// "&" or "=" decodes only when it was encoded.
inline Items queryItems(const QString& address)
{
    Items items;
    const qsizetype question = address.indexOf('?');
    if (question < 0)
        return items;
    for (const QString& item : address.mid(question + 1).split('&')) {
        const qsizetype equals = item.indexOf('=');
        items.append({QUrl::fromPercentEncoding(item.left(equals).toUtf8()),
                      QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8())});
    }
    return items;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A filing window's model for a launch with these arguments after the program.
class FilingModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        Global::setServerURL(kServer);
        Constants::CreateDefaultFilterTypeAndIndexDictionary();
    }

    std::unique_ptr<FilingWindowModel> launch(const QStringList& arguments)
    {
        LaunchContext::setLaunchArguments({QStringList{kProgram} + arguments, QString()});
        auto model = std::make_unique<FilingWindowModel>();
        model->serverName = kServer;
        return model;
    }

    static QString home() { return CorvaneTest::currentHome().home(); }
};

}  // namespace FilingFixture
