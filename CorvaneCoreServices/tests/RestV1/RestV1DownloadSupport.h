#pragma once

#include "../RestV2/RestV2DownloadSupport.h"
#include "RestV1/RestApiVersion1.h"

// The download fixture of the version-2 client, on a server that offers only
// version 1: the same operations and folders, the version-1 client from the factory.
class RestV1DownloadTest : public RestV2DownloadSupport::DownloadServerTest {
protected:
    void SetUp() override
    {
        DownloadServerTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}}));
        RestApiVersion1::install();
        LoginManager::dispose();
    }

    void TearDown() override
    {
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
        DownloadServerTest::TearDown();
    }

};
