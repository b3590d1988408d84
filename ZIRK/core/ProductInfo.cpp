/*
 * Keeps the program's name and version in two C functions exported with default visibility; the
 * C++ getters copy from these, so both views agree.
 */
#include "ProductInfo.h"

#ifndef ZIRK_PRODUCT_VERSION
#error "ZIRK_PRODUCT_VERSION must be defined by the build"
#endif

std::string GetProductName()
{
    return zirk_product_name();
}

std::string GetProductVersion()
{
    return zirk_product_version();
}

extern "C" __attribute__((visibility("default"))) const char* zirk_product_name()
{
    return "ZIRK";
}

extern "C" __attribute__((visibility("default"))) const char* zirk_product_version()
{
    return ZIRK_PRODUCT_VERSION;
}
