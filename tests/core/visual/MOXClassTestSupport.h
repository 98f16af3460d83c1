// Support for the tests of the script classes of windows and layers (Window,
// Layer, Font): their member lists as the golden files give them, and the
// frame a window's memory drawer holds against the reference compositor's.

#pragma once

#include "core/visual/LayerClass.h"
#include "core/visual/LayerIntf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MOXTest {

// A line of a golden member list: the name, the kind (M C E P R) and the
// least argument count.
struct tMOXGoldenMember
{
    std::string Name;
    char Kind;
    zel_int Minimum;

    // The line again: "name kind minimum".
    [[nodiscard]] std::string Line() const;
};

// The rows of the golden list of the test data named, in order; empty lines
// are left out.
[[nodiscard]] std::vector<tMOXGoldenMember> MOXReadGoldenMembers(const char* name);

// A class's members as golden lines ("name kind minimum"), and the lines of
// the golden list of the test data named, to compare whole.
[[nodiscard]] std::vector<std::string>
MOXMemberLines(const std::vector<MOX::tMOXLayerMemberInfo>& members);
[[nodiscard]] std::vector<std::string> MOXGoldenMemberLines(const char* name);

// Whether the frame is, pixel for pixel, the reference compositor's picture
// of the primary layer; the first pixel that differs otherwise.
[[nodiscard]] ::testing::AssertionResult MOXFrameIsTheReference(MOX::tZELNI_BaseLayer* primary,
                                                                const MOX::tMOXBaseBitmap& frame);

} // namespace MOXTest
