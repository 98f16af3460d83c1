/*
 * Gives each test a storage system in a known state and takes back afterwards what the test added.
 * Set-up empties the media in memory before it makes the game folder current and clears the
 * archive cache. Test files go straight into the media, while reads and placed paths go through
 * the engine's own lookup by name.
 */
#include "tests/core/base/MOXStorageTestFixture.h"

#include "core/base/MOXArchive.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageOpen.h"
#include "tests/core/MOXTestSupport.h"

#include <memory>

namespace MOXTest {

using namespace MOX;

tMOXMemoryMedia& tStorageTest::Media()
{
    return tMOXMemoryMedia::Registered(u"mem");
}

void tStorageTest::SetUp()
{
    Media().RemoveAll();
    MOXSetCurrentDirectory(u"mem://./game/");
    MOXGetArchiveCache().Clear();
}

void tStorageTest::TearDown()
{
    // Only paths noted by AddAutoPath are removed here, so tests add theirs through it.
    for (const std::u16string& path : AutoPaths)
        MOXRemoveAutoPath(Z(path));
    MOXGetArchiveCache().Clear();
    MOXClearStorageCaches();
}

void tStorageTest::Put(std::u16string_view path, std::string_view bytes)
{
    Media().Put(path, bytes);
}

void tStorageTest::PutArchive(std::u16string_view path,
                              const std::vector<tMOXTestArchive::tMember>& members)
{
    Media().Put(path, tMOXTestArchive::Format(members));
}

void tStorageTest::AddAutoPath(std::u16string_view path)
{
    MOXAddAutoPath(Z(path));
    // Noted after the engine took the path, so a call that throws leaves nothing to remove.
    AutoPaths.emplace_back(path);
}

std::string tStorageTest::ReadAll(const ZEL::tZELString& name)
{
    const std::unique_ptr<ZEL::tZELBinaryStream> stream(MOXCreateStream(name, MOX_BS_READ));
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    // An empty storage gives an empty string without a read.
    if (!bytes.empty()) stream->ReadExact(bytes.data(), static_cast<zel_uint>(bytes.size()));
    return bytes;
}

std::string tStorageTest::Placed(std::u16string_view name)
{
    std::string answer;
    const std::string error = ErrorOf([&] { answer = U8(MOXGetPlacedPath(Z(name))); });
    return error.empty() ? answer : "error: " + error;
}

} // namespace MOXTest
