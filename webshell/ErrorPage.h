#pragma once

#include <QString>

// The page the web shell shows in place of the web client when it cannot be
// had: the product's "currently unavailable" heading with the failure's code,
// reason and address, each only when given. The three texts come from a
// failing address or an engine's message, so they are shown as text, never
// read as markup.
class ErrorPage {
public:
    ErrorPage() = delete;

    static QString html(const QString& errorCode, const QString& errorDescription, const QString& errorURL);
};
