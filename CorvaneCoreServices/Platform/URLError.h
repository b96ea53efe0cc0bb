#pragma once

#include <QString>

// Why a data task ended without a response. The codes keep the numbers that
// URL-loading errors have on other platforms, so logs read alike.
struct URLError {
    enum class Code {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        TooManyRedirects = -1007,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        CannotWriteToFile = -3003,
    };

    Code code = Code::Unknown;
    QString description;

    friend bool operator==(const URLError&, const URLError&) = default;
};
