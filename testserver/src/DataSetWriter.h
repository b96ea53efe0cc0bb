#pragma once

#include "DataModel.h"

#include <QJsonObject>
#include <QString>

namespace TestServer {

// The model as a data set that loadDataSet() reads back to the same model:
// what the server holds now, bytes of versions and attachments as base64.
QJsonObject dataSetJson(const DataModel& model);

// Puts the model's data set in place of the file at `path` in one step, so a
// server stopped meanwhile leaves the old state or the new one, never a mix.
// The empty text on success, else what went wrong.
QString saveDataSet(const DataModel& model, const QString& path);

}  // namespace TestServer
