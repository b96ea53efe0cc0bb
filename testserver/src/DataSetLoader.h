#pragma once

#include "DataModel.h"

#include <QString>

#include <optional>

namespace TestServer {

// Reads a data set (see data/default.json for its shape). Gives nothing and
// an explanation when the file is missing or malformed.
std::optional<DataModel> loadDataSet(const QString& path, QString* problem);

}  // namespace TestServer
