#pragma once

namespace CorvaneTest {

// Whether a Secret Service answers on the session bus. Under the test session
// one must, so its absence fails the test; elsewhere the caller skips.
bool secretServiceForTest();

}  // namespace CorvaneTest
