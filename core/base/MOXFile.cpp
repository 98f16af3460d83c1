#include "core/base/MOXFile.h"

namespace MOX {

using ZEL::tZELString;

namespace {

// The chain without a final delimiter: the parent first, then the folder.
bool CreateChain(const tZELString& path)
{
    const zel_int len = path.GetLen();
    if (len == 0 || MOXNativeFolderExists(path)) return true;
    if (path[len - 1] == u':') return true;
    // Back over a run of delimiters; one after a drive is its root.
    zel_int i = len - 1;
    while (i >= 0 && MOXIsPathDelimiter(path[i]))
        --i;
    if (i >= 0 && path[i] == u':') return true;
    // The parent ends at the nearest delimiter or drive colon before.
    while (i >= 0 && !MOXIsPathDelimiter(path[i]) && path[i] != u':')
        --i;
    if (!CreateChain(tZELString(path, i + 1))) return false;
    return MOXCreateNativeFolder(path);
}

} // namespace

bool MOXCreateNativeFolders(const tZELString& path)
{
    const zel_int len = path.GetLen();
    if (len == 0 || path[len - 1] == u':') return true;
    if (MOXIsPathDelimiter(path[len - 1])) return CreateChain(tZELString(path, len - 1));
    return CreateChain(path);
}

bool MOXReadWholeFile(const tZELString& path, std::string& content)
{
    content.clear();
    tMOXFile file;
    if (!file.Open(path, tMOXFile::fmRead)) return false;
    const zel_int64 size = file.GetSize();
    if (size < 0 || static_cast<zel_uint64>(size) > content.max_size()) return false;
    content.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < content.size()) {
        const size_t n = file.Read(content.data() + done, content.size() - done);
        if (n == 0) return false;
        done += n;
    }
    return true;
}

} // namespace MOX
