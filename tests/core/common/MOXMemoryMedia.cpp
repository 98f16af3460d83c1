/*
 * Keeps a map from storage name to a shared, locked byte buffer and hands out streams over those
 * buffers. Open finds or creates the buffer and sets the start position, and from then on the
 * stream works on the buffer directly, without going back to the map. Removing or replacing an
 * entry therefore leaves streams that are already open on the old bytes. One lock guards the map
 * and another guards each buffer, and no method holds both at once.
 */
#include "tests/core/common/MOXMemoryMedia.h"

#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <algorithm>
#include <cstring>

namespace MOXTest {

using MOX::MOXString;
using MOX::MOXView;
using ZEL::tZELString;

namespace {

constexpr zel_uint64 kMaxSize = zel_uint64(1) << 28;

// The bytes of one file from a position: where it is read and written.
class tMemoryStream : public ZEL::tZELBinaryStream
{
public:
    tMemoryStream(std::shared_ptr<tMOXMemoryMedia::tFile> file, zel_uint64 position)
        : File(std::move(file)), Position(position)
    {}

    // Any whence other than current or end counts from the start. A target before byte 0 returns
    // all ones and leaves the position alone; one past the end is accepted. In a 10-byte file, -3
    // from the end gives 7.
    zel_uint64 Seek(zel_int64 offset, zel_int whence) override
    {
        std::lock_guard hold(File->Lock);
        zel_int64 base = 0;
        if (whence == ZEL::ZEL_BS_SEEK_CUR) base = static_cast<zel_int64>(Position);
        if (whence == ZEL::ZEL_BS_SEEK_END) base = static_cast<zel_int64>(File->Bytes.size());
        const zel_int64 to = base + offset;
        if (to < 0) return ~zel_uint64(0);
        Position = static_cast<zel_uint64>(to);
        return Position;
    }

    zel_uint Read(void* buffer, zel_uint size) override
    {
        std::lock_guard hold(File->Lock);
        const zel_uint64 end = File->Bytes.size();
        if (Position >= end) return 0;
        // The count is clipped to the file's end before the limit is tested, so a limit beyond the
        // end never fires.
        const zel_uint n = static_cast<zel_uint>(std::min<zel_uint64>(size, end - Position));
        // Reaching the limit exactly is allowed. With a limit of 10 in a 20-byte file, 4 bytes at
        // position 6 succeed, while 4 at position 8 would end at 12 and throw, leaving the
        // position unmoved.
        if (Position + n > File->ReadLimit) MOX::MOXThrowExceptionMessage(MOX::MOXReadError);
        std::memcpy(buffer, File->Bytes.data() + Position, n);
        Position += n;
        return n;
    }

    zel_uint Write(const void* buffer, zel_uint size) override
    {
        std::lock_guard hold(File->Lock);
        const zel_uint64 end = Position + size;
        // Far past the end is a fuzzer's seek, not a file to grow to.
        if (end > kMaxSize) return 0;
        // After a seek past the end, resize fills the gap with zero bytes before the data is
        // copied in.
        if (end > File->Bytes.size()) File->Bytes.resize(static_cast<size_t>(end));
        if (size) std::memcpy(File->Bytes.data() + Position, buffer, size);
        Position = end;
        return size;
    }

    void Truncate() override
    {
        std::lock_guard hold(File->Lock);
        File->Bytes.resize(static_cast<size_t>(Position));
    }

    zel_uint64 GetSize() override
    {
        std::lock_guard hold(File->Lock);
        return File->Bytes.size();
    }

private:
    std::shared_ptr<tMOXMemoryMedia::tFile> File;
    zel_uint64 Position;
};

// Changes only A to Z; other letters, accented ones included, keep their case.
void FoldAsciiToLower(tZELString& s)
{
    std::u16string text(MOXView(s));
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    s = MOXString(text);
}

} // namespace

tMOXMemoryMedia::tMOXMemoryMedia(std::u16string_view name, bool foldCase)
    : Name(name), FoldCase(foldCase)
{}

tMOXMemoryMedia* tMOXMemoryMedia::Create(std::u16string_view name, bool foldCase)
{
    return new tMOXMemoryMedia(name, foldCase);
}

tMOXMemoryMedia& tMOXMemoryMedia::Registered(std::u16string_view name)
{
    static std::mutex lock;
    static std::map<std::u16string, tMOXMemoryMedia*> media;
    std::lock_guard hold(lock);
    tMOXMemoryMedia*& m = media[std::u16string(name)];
    // A null slot means the name is new. The function's own lock covers both lookup and
    // registration, so two threads asking for one name get the same media.
    if (!m) {
        m = Create(name);
        MOX::MOXRegisterStorageMedia(m);
        // Create gave one reference to this function. Once the registry has the media that
        // reference is dropped, and the map's plain pointer relies on the registry keeping its
        // own.
        m->Release();
    }
    return *m;
}

void tMOXMemoryMedia::AddRef()
{
    RefCount.fetch_add(1);
}

void tMOXMemoryMedia::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (RefCount.fetch_sub(1) == 1) delete this;
}

void tMOXMemoryMedia::GetName(tZELString& name)
{
    name = MOXString(Name);
}

void tMOXMemoryMedia::NormalizeDomainName(tZELString& name)
{
    if (FoldCase) FoldAsciiToLower(name);
}

void tMOXMemoryMedia::NormalizePathName(tZELString& name)
{
    if (FoldCase) FoldAsciiToLower(name);
}

bool tMOXMemoryMedia::CheckExistentStorage(const tZELString& name)
{
    std::lock_guard hold(Lock);
    return Files.count(std::u16string(MOXView(name))) != 0;
}

ZEL::tZELBinaryStream* tMOXMemoryMedia::Open(const tZELString& name, zel_uint32 flags)
{
    const zel_uint32 access = flags & MOX::MOX_BS_ACCESS_MASK;
    std::shared_ptr<tFile> file;
    {
        std::lock_guard hold(Lock);
        // The lookup inserts an empty slot for an unknown name. Only write and append fill it.
        auto& slot = Files[std::u16string(MOXView(name))];
        const bool creates = access == MOX::MOX_BS_WRITE || access == MOX::MOX_BS_APPEND;
        if (!slot && creates) slot = std::make_shared<tFile>();
        file = slot;
        // The empty slot has to go again, or CheckExistentStorage would report a file that a
        // failed open never found.
        if (!file) Files.erase(std::u16string(MOXView(name)));
    }
    if (!file) MOX::MOXThrowExceptionMessage(MOX::MOXCannotOpenStorage, name);
    zel_uint64 position = 0;
    {
        std::lock_guard hold(file->Lock);
        // Clears the shared buffer in place, so streams already open on the file see it emptied,
        // and its read limit stays in force.
        if (access == MOX::MOX_BS_WRITE) file->Bytes.clear();
        if (access == MOX::MOX_BS_APPEND) position = file->Bytes.size();
    }
    // Counted after the throw above, so failed opens are left out.
    ++OpenCount;
    return new tMemoryStream(std::move(file), position);
}

void tMOXMemoryMedia::ListStorages(const tZELString& name, MOX::iMOXStorageLister* lister)
{
    const std::u16string folder(MOXView(name));
    // Names are gathered under the lock and reported after it is released, because the lister may
    // call back into this media and the mutex is not recursive.
    std::vector<std::u16string> inside;
    {
        std::lock_guard hold(Lock);
        // The folder text must end in its slash. For "host/dir/", the key "host/dir/a.txt" gives
        // "a.txt", while "host/dir/sub/b.txt" is skipped for its further slash.
        for (const auto& [key, file] : Files)
            if (key.size() > folder.size() && key.starts_with(folder) &&
                key.find(u'/', folder.size()) == std::u16string::npos)
                inside.push_back(key.substr(folder.size()));
    }
    for (const std::u16string& file : inside)
        lister->Add(MOXString(file));
}

void tMOXMemoryMedia::GetLocalName(tZELString& name)
{
    name.Clear();
}

void tMOXMemoryMedia::Put(std::u16string_view name, std::string_view bytes)
{
    // A fresh buffer replaces the old one, which also resets any read limit to none.
    auto file = std::make_shared<tFile>();
    file->Bytes = bytes;
    std::lock_guard hold(Lock);
    Files[std::u16string(name)] = std::move(file);
}

std::optional<std::string> tMOXMemoryMedia::Get(std::u16string_view name) const
{
    std::shared_ptr<tFile> file;
    {
        std::lock_guard hold(Lock);
        auto it = Files.find(std::u16string(name));
        if (it == Files.end()) return std::nullopt;
        file = it->second;
    }
    std::lock_guard hold(file->Lock);
    return file->Bytes;
}

void tMOXMemoryMedia::Remove(std::u16string_view name)
{
    std::lock_guard hold(Lock);
    Files.erase(std::u16string(name));
}

void tMOXMemoryMedia::FailReadsPast(std::u16string_view name, zel_uint64 bytes)
{
    std::shared_ptr<tFile> file;
    {
        std::lock_guard hold(Lock);
        auto it = Files.find(std::u16string(name));
        // An unknown name is ignored, so the file must be put before its limit is set.
        if (it == Files.end()) return;
        file = it->second;
    }
    std::lock_guard hold(file->Lock);
    file->ReadLimit = bytes;
}

void tMOXMemoryMedia::RemoveAll()
{
    std::lock_guard hold(Lock);
    Files.clear();
}

std::vector<std::u16string> tMOXMemoryMedia::GetNames() const
{
    std::lock_guard hold(Lock);
    std::vector<std::u16string> names;
    for (const auto& entry : Files)
        names.push_back(entry.first);
    return names;
}

} // namespace MOXTest
