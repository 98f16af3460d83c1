// A storage media that keeps its files in memory, for the tests and fuzzers of
// the storage system: no file system, no sharing rules, nothing left behind.
// Files are keyed by the text the registry hands a media, the domain and the
// path ("host/dir/a.txt" of "mem://host/dir/a.txt"), and hold bytes. The media
// opens them in the four access modes, lists a folder's files, has no local
// names, and counts its opens so that tests can see what a cache saved.
// Several threads may use it at once.

#pragma once

#include "core/base/MOXStorageMedia.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MOXTest {

class tMOXMemoryMedia final : public MOX::iMOXStorageMedia
{
public:
    struct tFile
    {
        std::mutex Lock;
        std::string Bytes;
        // A read that would go past this many bytes raises MOXReadError.
        zel_uint64 ReadLimit = ~zel_uint64(0);
    };

    // A new media with one reference, which the caller releases. The name is
    // answered as given (a name with capitals is allowed, for tests of the
    // registry); foldCase makes domains and paths lower case, as the file
    // media does.
    static tMOXMemoryMedia* Create(std::u16string_view name = u"mem", bool foldCase = false);
    // A media of the name in the program's registry, registered at the first
    // call and kept for the process.
    static tMOXMemoryMedia& Registered(std::u16string_view name);

    void AddRef() override;
    void Release() override;
    void GetName(ZEL::tZELString& name) override;
    void NormalizeDomainName(ZEL::tZELString& name) override;
    void NormalizePathName(ZEL::tZELString& name) override;
    bool CheckExistentStorage(const ZEL::tZELString& name) override;
    ZEL::tZELBinaryStream* Open(const ZEL::tZELString& name, zel_uint32 flags) override;
    void ListStorages(const ZEL::tZELString& name, MOX::iMOXStorageLister* lister) override;
    void GetLocalName(ZEL::tZELString& name) override;

    // The files, by domain and path.
    void Put(std::u16string_view name, std::string_view bytes);
    std::optional<std::string> Get(std::u16string_view name) const;
    void Remove(std::u16string_view name);
    void RemoveAll();
    // Reads of the file fail once they would pass the byte count, as on a
    // damaged disc.
    void FailReadsPast(std::u16string_view name, zel_uint64 bytes);
    std::vector<std::u16string> GetNames() const;
    // Opens that succeeded.
    zel_uint GetOpenCount() const { return OpenCount.load(); }

private:
    tMOXMemoryMedia(std::u16string_view name, bool foldCase);
    ~tMOXMemoryMedia() = default;

    std::u16string Name;
    bool FoldCase;
    std::atomic<zel_int> RefCount{1};
    std::atomic<zel_uint> OpenCount{0};
    mutable std::mutex Lock;
    std::map<std::u16string, std::shared_ptr<tFile>> Files;
};

} // namespace MOXTest
