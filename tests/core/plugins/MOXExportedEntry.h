// An exported entry as a plug-in gets it: the exporter's address for the
// signature text, cast to the row's type.

#pragma once

#include "core/plugins/MOXFunctionExporter.h"

#include <gtest/gtest.h>

namespace MOXTest {

template <typename tFunction>
tFunction ExportedEntry(const char* text)
{
    void* address = nullptr;
    EXPECT_TRUE(MOX::MOXGetFunctionExporter()->QueryFunctionsByNarrowName(&text, &address, 1))
            << text;
    return reinterpret_cast<tFunction>(address);
}

} // namespace MOXTest
