// A module of ours loaded as a plug-in is: its V2Link gets the exporter,
// binds all 634 entries by their texts and calls some of them.

#include "core/plugins/MOXFunctionExporter.h"
#include "pixel/MOXPixelRoutines.h"

#include <gtest/gtest.h>
#include <windows.h>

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
    const auto link =
            reinterpret_cast<tLink>(reinterpret_cast<void*>(GetProcAddress(module, "V2Link")));
    const auto unlink =
            reinterpret_cast<tUnlink>(reinterpret_cast<void*>(GetProcAddress(module, "V2Unlink")));
    const auto found =
            reinterpret_cast<tProbe>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeFound")));
    const auto calls =
            reinterpret_cast<tProbe>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeCalls")));
    ASSERT_TRUE(link && unlink && found && calls);

    EXPECT_EQ(link(MOX::MOXGetFunctionExporter()), S_OK);
    EXPECT_EQ(found(), 634);
    EXPECT_EQ(calls(), 1 | 2 | 4 | 8);
    EXPECT_EQ(unlink(), S_OK);
    FreeLibrary(module);
}

} // namespace
