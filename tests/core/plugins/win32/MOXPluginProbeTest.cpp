// A module of ours loaded as a plug-in is: its V2Link gets the exporter,
// binds all 634 entries by their texts and calls some of them.

#include "core/plugins/MOXFunctionExporter.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/plugins/MOXExportedEntry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring BesideTheProgram(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

TEST(PluginProbe, BindsEveryEntryAndCallsThroughThem)
{
    MOX::MOXInitPixelRoutines();
    HMODULE module = LoadLibraryW(BesideTheProgram(L"mox_plugin_probe.dll").c_str());
    ASSERT_NE(module, nullptr);
    using tLink = HRESULT(__stdcall*)(MOX::iMOXFunctionExporter*);
    using tUnlink = HRESULT(__stdcall*)();
    using tProbe = int (*)();
    // The address goes through void* because compilers warn about a direct cast between unlike
    // function pointer types.
    const auto link =
            reinterpret_cast<tLink>(reinterpret_cast<void*>(GetProcAddress(module, "V2Link")));
    const auto unlink =
            reinterpret_cast<tUnlink>(reinterpret_cast<void*>(GetProcAddress(module, "V2Unlink")));
    const auto found =
            reinterpret_cast<tProbe>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeFound")));
    const auto calls =
            reinterpret_cast<tProbe>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeCalls")));
    // GetProcAddress gives null for a missing export, so the four are checked before the first one
    // is called.
    ASSERT_TRUE(link && unlink && found && calls);

    // Linking comes first: it hands the module the exporter, without which it has no entries to
    // count or call.
    EXPECT_EQ(link(MOX::MOXGetFunctionExporter()), S_OK);
    EXPECT_EQ(found(), 634);
    // The answer is a set of four bits, 15 together; a wrong value shows by its missing bit which
    // one failed.
    EXPECT_EQ(calls(), 1 | 2 | 4 | 8);
    EXPECT_EQ(unlink(), S_OK);
    // The module is unlinked before it is unloaded, while its code is still there to run.
    FreeLibrary(module);
}

// The exported version reader takes a narrow file name.
TEST(PluginProbe, FileVersionsThroughTheNarrowName)
{
    using tVersion = bool (*)(const char*, zel_int&, zel_int&, zel_int&, zel_int&);
    const auto version = MOXTest::ExportedEntry<tVersion>(
            "bool ::MOXGetFileVersionOf(const char *,zel_int &,zel_int &,zel_int &,zel_int &)");
    // Converts to the ANSI code page. The length -1 takes the terminator along, and the zeroed
    // buffer yields an empty string if the conversion fails.
    const auto narrow = [](const std::wstring& path) {
        char buffer[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
        return std::string(buffer);
    };
    // The 9s differ from each expected number, so a value that was not written is noticed.
    zel_int n[4] = {9, 9, 9, 9};
    EXPECT_TRUE(version(narrow(BesideTheProgram(L"mox_plugin_probe.dll")).c_str(), n[0], n[1], n[2],
                        n[3]));
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(n[1], 2);
    EXPECT_EQ(n[2], 3);
    EXPECT_EQ(n[3], 4);

    // A file without version information, and no file at all.
    const std::string plain = narrow(BesideTheProgram(L"plugin_probe_plain.txt"));
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("no version here", f);
    std::fclose(f);
    // The second path is never created, so it covers the missing file.
    for (const std::string& path : {plain, plain + ".missing"}) {
        SCOPED_TRACE(path);
        zel_int m[4] = {9, 9, 9, 9};
        EXPECT_FALSE(version(path.c_str(), m[0], m[1], m[2], m[3]));
        // The OR is 0 only if all four numbers are 0: on failure the reader clears them and does
        // not leave the 9s.
        EXPECT_EQ(m[0] | m[1] | m[2] | m[3], 0);
    }
    std::remove(plain.c_str());
}

} // namespace
