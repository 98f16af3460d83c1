#include "core/base/MOXFile.h"

namespace MOX {

bool MOXReadWholeFile(const ZEL::tZELString& path, std::string& content)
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
