#pragma once

#include "HttpConnection.h"

#include <string>
#include <string_view>

// Takes a multipart/form-data body whose second part is the file, as the
// clients' uploads are, and writes that part's bytes to `path` block by block
// as they arrive. Empty when all went well, else what went wrong.
std::string receiveFilePart(HttpConnection& connection, std::string_view boundary, const std::string& path);
