// Archives made by the XP3 builder in the tests' memory media, read by the
// XP3 reader, with the segment cache, the archive-file pool, the filter and
// the cache limit put back after each test.

#pragma once

#include "core/base/MOXXP3Archive.h"
#include "tests/core/base/MOXStorageTestFixture.h"
#include "tools/xp3pack/MOXXP3Builder.h"

#include <string>
#include <string_view>

namespace MOXTest {

using tXP3Builder = MOXTools::tMOXXP3Builder;
using tXP3Member = MOXTools::tMOXXP3Builder::tMember;

class tXP3Test : public tStorageTest
{
protected:
    void TearDown() override;

private:
    tMOXTestArchiveFactory Reader{MOX::MOXOpenXP3Archive};
};

// A member of the bytes, in one segment unless sizes are given.
tXP3Member Member(std::u16string_view name, std::string bytes, bool compress = false,
                  std::vector<uint64_t> segments = {});
// An archive of the index data in a stored block, with the body right after
// the header (from offset 19).
std::string Raw(std::string_view indexData, std::string_view body = {});
// Bytes of a pattern that compresses, different for each seed.
std::string Pattern(size_t size, int seed);
// The archive at a storage name, opened by the XP3 reader itself.
MOX::tMOXXP3Archive* Open(std::u16string_view name);

std::string Formatted(const zel_char* text, const ZEL::tZELString& p1);
std::string Text(const zel_char* text);

} // namespace MOXTest
