/*
 * Asks the keychain store whether the service is available, and records a test failure for its
 * absence only when CORVANE_TEST_SESSION is set and not empty.
 */
#include "Support/SecretService.h"

#include "Platform/SecretServiceKeychainStore.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace CorvaneTest {

bool secretServiceForTest()
{
    if (SecretServiceKeychainStore::serviceAvailable())
        return true;
    if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_SESSION"))
        ADD_FAILURE() << "the test session has no Secret Service";
    return false;
}

}  // namespace CorvaneTest
