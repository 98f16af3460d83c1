#include "core/base/MOXLocalTempStorageHolder.h"

#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXStorageOpen.h"

#include <memory>
#include <string>
#include <vector>

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELString;

namespace {

constexpr zel_uint kCopyChunk = 131072;

bool CannotStandInFileName(char16_t c)
{
    return c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos;
}

char16_t FoldToUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Windows opens a device for these whatever extension follows.
bool IsDeviceName(std::u16string_view stem)
{
    while (!stem.empty() && stem.back() == u' ')
        stem.remove_suffix(1);
    std::u16string s;
    for (char16_t c : stem)
        s += FoldToUpper(c);
    for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (s == device) return true;
    if (s.size() != 4 || !(s.starts_with(u"COM") || s.starts_with(u"LPT"))) return false;
    const char16_t n = s[3];
    return (n >= u'0' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3';
}

} // namespace

tZELString tMOXLocalTempStorageHolder::MakeLocalFileName(const tZELString& bare)
{
    std::u16string s(MOXView(bare));
    for (char16_t& c : s)
        if (CannotStandInFileName(c)) c = u'_';
    // Windows drops a final dot or blank, which would change the name.
    if (s.empty() || s.back() == u'.' || s.back() == u' ') s += u'_';
    if (IsDeviceName(std::u16string_view(s).substr(0, s.find(u'.')))) s.insert(0, 1, u'_');
    return MOXString(s);
}

tMOXLocalTempStorageHolder::tMOXLocalTempStorageHolder(const tZELString& name)
{
    // The local-name rules take normalised names; a relative one would find
    // no media.
    LocalName = MOXTryGetLocalName(MOXNormalizeStorageName(name));
    if (!LocalName.IsEmpty()) return;

    // The names as the file media spells them, so that the copy is found
    // where the storage system writes it.
    const tZELString folder = MOXNormalizeStorageName(MOXGetTemporaryName() + u"\\");
    const tZELString copyName =
            MOXNormalizeStorageName(folder + MakeLocalFileName(MOXExtractStorageName(name)));
    TempFolder = MOXTryGetLocalName(folder);
    LocalName = MOXTryGetLocalName(copyName);
    (void)MOXCreateFolders(TempFolder);
    DeleteFileOnRelease = DeleteFolderOnRelease = true;
    try {
        // Both streams close before the name is handed out.
        const std::unique_ptr<tZELBinaryStream> source(MOXCreateStream(name, MOX_BS_READ));
        const std::unique_ptr<tZELBinaryStream> copy(MOXCreateStream(copyName, MOX_BS_WRITE));
        std::vector<unsigned char> chunk(kCopyChunk);
        while (const zel_uint n = source->Read(chunk.data(), kCopyChunk))
            copy->WriteExact(chunk.data(), n);
    } catch (...) {
        RemoveCopy();
        throw;
    }
}

tMOXLocalTempStorageHolder::~tMOXLocalTempStorageHolder()
{
    RemoveCopy();
}

void tMOXLocalTempStorageHolder::RemoveCopy()
{
    if (DeleteFileOnRelease) (void)MOXDeleteLocalFile(LocalName);
    if (DeleteFolderOnRelease) (void)MOXRemoveLocalFolder(TempFolder);
    DeleteFileOnRelease = DeleteFolderOnRelease = false;
}

} // namespace MOX
