// The wide-character functions of the system, taken at start-up on the NT
// family only, so that file names and texts outside the system's code page
// work there. Each user calls the function of its slot when the slot is
// filled and otherwise converts its texts to the system's code page and calls
// the narrow function of the same name (without the final W). Only modules
// already loaded at start-up are asked: none is loaded for this table.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

namespace MOX {

// Slot, module, in the order of the table.
#define MOX_WIDE_API_FUNCTIONS(X)                                                                  \
    X(GetGlyphOutlineW, "GDI32.DLL")                                                               \
    X(GetTextExtentPoint32W, "GDI32.DLL")                                                          \
    X(GetTextExtentPointW, "GDI32.DLL")                                                            \
    X(TextOutW, "GDI32.DLL")                                                                       \
    X(GetFileAttributesW, "KERNEL32.DLL")                                                          \
    X(CreateDirectoryW, "KERNEL32.DLL")                                                            \
    X(CreateFileW, "KERNEL32.DLL")                                                                 \
    X(GetTempPathW, "KERNEL32.DLL")                                                                \
    X(DeleteFileW, "KERNEL32.DLL")                                                                 \
    X(RemoveDirectoryW, "KERNEL32.DLL")                                                            \
    X(CreateMutexW, "KERNEL32.DLL")                                                                \
    X(FindFirstFileW, "KERNEL32.DLL")                                                              \
    X(FindNextFileW, "KERNEL32.DLL")                                                               \
    X(LoadCursorFromFileW, "USER32.DLL")                                                           \
    X(ShellExecuteW, "SHELL32.DLL")                                                                \
    X(RegQueryValueExW, "ADVAPI32.DLL")                                                            \
    X(RegOpenKeyExW, "ADVAPI32.DLL")                                                               \
    X(SHGetSpecialFolderPathW, "shell32.dll")

struct tMOXWideAPI
{
#define MOX_WIDE_SLOT(name, module) decltype(&::name) name = nullptr;
    MOX_WIDE_API_FUNCTIONS(MOX_WIDE_SLOT)
#undef MOX_WIDE_SLOT
};

// The program's table: empty at start, filled by MOXInitWideAPITable.
extern tMOXWideAPI MOXWideAPI;

// Fills the table for a system of the platform identifier given (2: the NT
// family; any other leaves every slot empty) from the modules loaded now.
void MOXFillWideAPITable(tMOXWideAPI& table, zel_uint32 platformId);
// The start-up record (order 64, after the engine's modules): fills the
// program's table for the running system.
void MOXInitWideAPITable();

} // namespace MOX
