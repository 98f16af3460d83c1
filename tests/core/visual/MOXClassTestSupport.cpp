/*
 * Turns member lists and rendered frames into forms a test can compare directly. Golden text is
 * parsed into rows and printed again by the same Line that prints the members of a class, so both
 * sides have one format and differ only in content. Frames are compared with a picture that the
 * reference compositor draws from the same primary layer.
 */
#include "tests/core/visual/MOXClassTestSupport.h"

#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/common/MOXReferenceCompositor.h"

#include <sstream>

namespace MOXTest {

using namespace MOX;

std::string tMOXGoldenMember::Line() const
{
    return Name + " " + Kind + " " + std::to_string(Minimum);
}

std::vector<tMOXGoldenMember> MOXReadGoldenMembers(const char* name)
{
    std::vector<tMOXGoldenMember> rows;
    std::istringstream lines{std::string(MoxTestData(name))};
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        // A field missing from the line leaves a blank kind or a minimum of 0. The fields are
        // split at white space, so a name cannot contain any.
        tMOXGoldenMember row{{}, ' ', 0};
        fields >> row.Name >> row.Kind >> row.Minimum;
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> MOXMemberLines(const std::vector<tMOXLayerMemberInfo>& members)
{
    // The order of the members is kept, so comparing whole lists also checks their order.
    std::vector<std::string> lines;
    for (const tMOXLayerMemberInfo& member : members)
        lines.push_back(
                tMOXGoldenMember{U8(ZEL::tZELString(member.Name)), member.Kind, member.Minimum}
                        .Line());
    return lines;
}

std::vector<std::string> MOXGoldenMemberLines(const char* name)
{
    std::vector<std::string> lines;
    // Going through the parsed rows evens out the spacing of the golden text.
    for (const tMOXGoldenMember& row : MOXReadGoldenMembers(name))
        lines.push_back(row.Line());
    return lines;
}

::testing::AssertionResult MOXFrameIsTheReference(tZELNI_BaseLayer* primary,
                                                  const tMOXBaseBitmap& frame)
{
    tMOXBaseBitmap reference(primary->GetWidth(), primary->GetHeight(), 32);
    MOXReferenceFrame(primary, reference);
    // Checked first, so that the loops below read both bitmaps only inside their common size.
    if (frame.GetWidth() != reference.GetWidth() || frame.GetHeight() != reference.GetHeight())
        return ::testing::AssertionFailure()
               << "the frame is " << frame.GetWidth() << " x " << frame.GetHeight();
    // Goes from the top row down and from left to right, so the pixel reported is the first in
    // reading order.
    for (zel_int y = 0; y < frame.GetHeight(); ++y)
        for (zel_int x = 0; x < frame.GetWidth(); ++x)
            if (frame.GetPixel(x, y) != reference.GetPixel(x, y))
                return ::testing::AssertionFailure()
                       << "at (" << x << ", " << y << ") 0x" << std::hex << frame.GetPixel(x, y)
                       << ", not 0x" << reference.GetPixel(x, y);
    return ::testing::AssertionSuccess();
}

} // namespace MOXTest
