// An archive reader for the storage system's tests, on a format of its own:
// "TESTARC\n", then per member a 16-bit name length, the name (UTF-16LE),
// a 32-bit size and the bytes (little-endian). The reader reads the file
// through the storage system as a real reader does, lists the members in
// member-name form sorted by code units (a stable sort, so a name listed
// twice keeps its order), and serves each member from memory through a
// stream that holds the archive. Counters tell tests how many archives were
// opened and how many are alive.

#pragma once

#include "core/base/MOXArchive.h"
#include "tests/common/MOXOverrideScope.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace MOXTest {

class tMOXTestArchive final : public MOX::tMOXArchive
{
public:
    struct tMember
    {
        std::u16string Name;
        std::string Bytes;
    };

    // Lists the members exactly as given.
    tMOXTestArchive(const ZEL::tZELString& name, std::vector<tMember> members);
    ~tMOXTestArchive() override;

    // The bytes of an archive file holding the members in the given order.
    static std::string Format(const std::vector<tMember>& members);
    // The factory's opener: reads the file at a normalised storage name;
    // MOXCannotFindXP3Mark for a file that is not one.
    static MOX::tMOXArchive* Open(const ZEL::tZELString& name);

    zel_int GetCount() override { return static_cast<zel_int>(Members.size()); }
    void GetName(zel_int index, ZEL::tZELString& name) override;
    ZEL::tZELBinaryStream* CreateStreamByIndex(zel_int index) override;

    static std::atomic<int> OpenedCount;
    static std::atomic<int> AliveCount;

private:
    std::vector<tMember> Members;
};

// The test archive's opener in the factory while it lives.
class tMOXTestArchiveFactory : public MOX::tMOXOverrideScope<MOX::tMOXStorageOverrides>
{
public:
    explicit tMOXTestArchiveFactory(MOX::tMOXArchiveOpener opener = tMOXTestArchive::Open)
        : tMOXOverrideScope(
                  [opener](MOX::tMOXStorageOverrides& storage) { storage.ArchiveOpener = opener; })
    {}
};

} // namespace MOXTest
