#pragma once

// Whether the machine has a usable network connection at all, asked afresh on
// every call before a program contacts the server.
class CorvaneReachability {
public:
    CorvaneReachability() = delete;

    static bool isConnectedToNetwork();
};
