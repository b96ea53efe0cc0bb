#pragma once

#include "Login/LoginManager.h"
#include "Rest/RestApiFactory.h"
#include "RestV1/RestApiVersion1.h"

// A fixture of the version-2 client's tests on a server that offers only
// version 1: the same data and helpers, the version-1 client from the factory.
template <typename Fixture>
class RestV1OnlyServer : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        if (this->HasFatalFailure())
            return;
        ASSERT_TRUE(this->server.setSwitches({{"discovery", "v1-only"}}));
        RestApiVersion1::install();
        LoginManager::dispose();
    }

    void TearDown() override
    {
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
        Fixture::TearDown();
    }
};
