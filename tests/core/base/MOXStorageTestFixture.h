// A storage system to test against: files in memory under the media "mem"
// (registered once for the process and emptied for each test), the current
// directory mem://./game/, the test archive reader in the factory, and
// caches, auto path and archive cache left empty at the end of each test.

#pragma once

#include "script/runtime/ZELString.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/common/MOXTestArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace MOXTest {

class tStorageTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static tMOXMemoryMedia& Media();
    // A file by the name the media sees ("./game/a.txt" for
    // mem://./game/a.txt), put or removed behind the storage system's back.
    static void Put(std::u16string_view path, std::string_view bytes);
    static void PutArchive(std::u16string_view path,
                           const std::vector<tMOXTestArchive::tMember>& members);
    // Added to the auto path, and removed again at the end of the test.
    void AddAutoPath(std::u16string_view path);
    // The whole content of a storage opened for reading.
    static std::string ReadAll(const ZEL::tZELString& name);
    // MOXGetPlacedPath in UTF-8, or "error: " and the error's message.
    static std::string Placed(std::u16string_view name);

private:
    std::vector<std::u16string> AutoPaths;
    tMOXTestArchiveFactory Factory;
};

} // namespace MOXTest
