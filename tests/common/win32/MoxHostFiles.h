// Files of the host (Unix) side, read from a test program under Wine.

#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace MOXTest {

// Wine reaches the Unix file system through drive Z:.
inline std::wstring MOXHostPath(const char* unixPath)
{
    std::wstring out = L"Z:";
    for (const char* p = unixPath; *p; ++p)
        out += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
    return out;
}

// The whole file, or nothing when it cannot be opened.
inline std::vector<unsigned char> MOXReadWholeFile(const std::wstring& path)
{
    std::vector<unsigned char> data;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return data;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

} // namespace MOXTest
