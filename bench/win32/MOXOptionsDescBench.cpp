// The settings dialog's description exchange: the whole exchange with the
// program beside the same exchange with a minimal helper that answers at
// once (a bare process start under this Wine), as exchanges per second.
//   bench_options_desc [runs, default 10]

#include "core/base/win32/MOXWideText.h"
#include "forms/win32/ConfOptionsDesc.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace MOX;

namespace {

double Rate(const ZEL::tZELString& program, int runs, size_t& units)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        units = MOXReadExecutableOptionsDesc(program, nullptr).size();
    const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return runs / seconds;
}

ZEL::tZELString Beside(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    p.resize(p.find_last_of(L'\\') + 1);
    p += name;
    return ZEL::tZELString(reinterpret_cast<const zel_char*>(p.c_str()));
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    size_t ownUnits = 0, helperUnits = 0;
    try {
        const double own = Rate(Beside(L"..\\..\\moxwin32.exe"), runs, ownUnits);
        const double helper = Rate(Beside(L"mox_options_desc_reply.exe"), runs, helperUnits);
        std::printf("| exchange | per second | reply units |\n|---|---|---|\n");
        std::printf("| moxwin32.exe -@cmddesc | %.2f | %zu |\n", own, ownUnits);
        std::printf("| minimal helper | %.2f | %zu |\n", helper, helperUnits);
        std::printf("ratio %.2f (target >= 0.5)\n", own / helper);
    } catch (...) {
        std::printf("the exchange failed\n");
        return 1;
    }
    return 0;
}
