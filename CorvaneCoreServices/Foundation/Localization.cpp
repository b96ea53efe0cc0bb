/*
 * Looks up translations through QCoreApplication under one fixed context name.
 */
#include "Foundation/Localization.h"

#include <QCoreApplication>

QString localized(const char* english)
{
    return QCoreApplication::translate("CorvaneCoreServices", english);
}
