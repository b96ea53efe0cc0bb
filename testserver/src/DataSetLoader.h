#pragma once

#include "DataModel.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace TestServer {

// Reads a data set (see data/default.json for its shape). Gives nothing and
// an explanation when the file is missing or malformed.
std::optional<DataModel> loadDataSet(const QString& path, QString* problem);

// The bytes an object of the data set gives: "content_base64" decoded, else "content" as UTF-8.
QByteArray contentOf(const QJsonObject& object);

}  // namespace TestServer
