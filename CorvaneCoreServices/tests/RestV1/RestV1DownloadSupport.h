#pragma once

#include "../RestV2/RestV2DownloadSupport.h"
#include "RestV1OnlyServer.h"

// The download fixture of the version-2 client, on a server that offers only
// version 1: the same operations and folders, the version-1 client from the factory.
using RestV1DownloadTest = RestV1OnlyServer<RestV2DownloadSupport::DownloadServerTest>;
