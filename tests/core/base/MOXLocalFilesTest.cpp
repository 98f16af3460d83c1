// The file media and the local files under it, on temporary folders: the open
// modes of local file streams (natively through the Linux stand-in, under
// Wine through the system, where the sharing rule holds too), seeking,
// listing folders, making folder chains, temporary names, the CD search over
// drives of the test's own, the program's folder, and the storage names that
// the data path and the log show.

#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXFileMedia.h"
#include "core/base/MOXLocalFileStream.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#ifdef _WIN32
#include <windows.h>
// The engine's errors have a GetMessage of their own.
#undef GetMessage
#endif

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;
namespace fs = std::filesystem;

namespace {

// The local name of a place in a temporary folder; rel uses '\'.
tZELString Local(const tTempFolder& folder, std::string_view rel = {})
{
    tZELString name = MOXSystemPathToLocalName(folder.Native());
    if (!rel.empty()) name += u"\\" + Z8(rel);
    return name;
}

fs::path PathOf(const tTempFolder& folder, std::string_view rel)
{
    std::string p(rel);
    std::replace(p.begin(), p.end(), '\\', '/');
    return folder.Path() / fs::path(std::u8string(p.begin(), p.end()));
}

std::unique_ptr<ZEL::tZELBinaryStream> OpenLocal(const tZELString& local, zel_uint32 flags)
{
    return std::make_unique<tMOXLocalFileStream>(u"storage-name", local, flags);
}

std::string ReadAll(ZEL::tZELBinaryStream& s)
{
    s.SetPosition(0);
    std::string bytes(static_cast<size_t>(s.GetSize()), '\0');
    if (!bytes.empty()) s.ReadExact(bytes.data(), static_cast<zel_uint>(bytes.size()));
    return bytes;
}

// ----- open modes

TEST(MOXLocalFileStream, OpenModes)
{
    static const struct
    {
        const char* What;
        const char* Before; // the file's content, or null for no file
        bool FolderThere;   // whether the file's folder exists
        zel_uint32 Flags;
        const char* Written; // written right after opening
        bool Opens;
        zel_uint64 StartPosition;
        const char* After; // the file's content at the end, or null for no file
    } kCases[] = {
            {"read, missing file", nullptr, true, MOX_BS_READ, "", false, 0, nullptr},
            {"read", "abc", true, MOX_BS_READ, "", true, 0, "abc"},
            {"read cannot write", "abc", true, MOX_BS_READ, "zz", true, 0, "abc"},
            {"write, new file", nullptr, true, MOX_BS_WRITE, "new", true, 0, "new"},
            {"write empties the file", "old content", true, MOX_BS_WRITE, "x", true, 0, "x"},
            {"write into a missing chain", nullptr, false, MOX_BS_WRITE, "deep", true, 0, "deep"},
            {"append, no folder", nullptr, false, MOX_BS_APPEND, "", false, 0, nullptr},
            {"append, new file", nullptr, true, MOX_BS_APPEND, "one", true, 0, "one"},
            {"append keeps the content", "abc", true, MOX_BS_APPEND, "de", true, 3, "abcde"},
            {"update keeps the content", "hello", true, MOX_BS_UPDATE, "J", true, 0, "Jello"},
            {"update, missing file", nullptr, true, MOX_BS_UPDATE, "", false, 0, nullptr},
            {"higher bits are not the mode", "abc", true, MOX_BS_APPEND | 0x100, "d", true, 3,
             "abcd"},
            {"modes past update only read", "abc", true, 7, "zz", true, 0, "abc"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.What);
        tTempFolder folder;
        const std::string rel = "sub\\deeper\\f.txt";
        if (c.FolderThere) fs::create_directories(PathOf(folder, "sub\\deeper"));
        if (c.Before) WriteFile(PathOf(folder, rel), c.Before);

        // Through the file media, as storages are opened.
        tMOXStorageMediaManager m;
        const tZELString storage = m.NormalizeStorageName(Local(folder, rel));
        const tZELString mediaName = MOXString(MOXView(storage).substr(7));
        std::unique_ptr<ZEL::tZELBinaryStream> s;
        const std::string error = ErrorOf([&] { s.reset(m.Open(storage, c.Flags)); });
        if (!c.Opens) {
            EXPECT_EQ(error, U8(MOXFormatMessage(MOXCannotOpenStorage, mediaName)));
            EXPECT_FALSE(fs::exists(PathOf(folder, rel)));
            // Only writing makes folders.
            EXPECT_EQ(fs::exists(PathOf(folder, "sub")), c.FolderThere);
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(s->GetPosition(), c.StartPosition);
        const std::string written = c.Written;
        if (!written.empty()) s->Write(written.data(), static_cast<zel_uint>(written.size()));
        const zel_uint32 access = c.Flags & MOX_BS_ACCESS_MASK;
        if (access == MOX_BS_READ || access == MOX_BS_UPDATE) {
            EXPECT_EQ(ReadAll(*s), c.After);
        }
        EXPECT_EQ(s->GetSize(), std::string(c.After).size());
        s.reset();
        EXPECT_EQ(ReadFile(PathOf(folder, rel)), c.After);
    }
}

TEST(MOXLocalFileStream, ErrorsNameTheStorage)
{
    tTempFolder folder;
    EXPECT_EQ(ErrorOf([&] { OpenLocal(Local(folder, "missing.txt"), MOX_BS_READ); }),
              U8(MOXFormatMessage(MOXCannotOpenStorage, u"storage-name")));
    // A folder is not a file to open.
    fs::create_directory(PathOf(folder, "dir"));
    for (zel_uint32 mode : {MOX_BS_READ, MOX_BS_WRITE, MOX_BS_APPEND, MOX_BS_UPDATE}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(ErrorOf([&] { OpenLocal(Local(folder, "dir"), mode); }),
                  U8(MOXFormatMessage(MOXCannotOpenStorage, u"storage-name")));
    }
    // A write whose folder cannot be made: a file stands in the way.
    WriteFile(PathOf(folder, "file"), "x");
    EXPECT_EQ(ErrorOf([&] { OpenLocal(Local(folder, "file\\a.txt"), MOX_BS_WRITE); }),
              U8(MOXFormatMessage(MOXCannotOpenStorage, u"storage-name")));
}

TEST(MOXLocalFileStream, Seeking)
{
    tTempFolder folder;
    WriteFile(PathOf(folder, "f"), "0123456789");
    auto s = OpenLocal(Local(folder, "f"), MOX_BS_UPDATE);
    static const struct
    {
        zel_int64 Offset;
        zel_int Whence;
        zel_uint64 Result; // the new position, or all ones for a refusal
        zel_uint64 Position;
    } kSteps[] = {
            {4, 0, 4, 4},        {2, 1, 6, 6},
            {-1, 2, 9, 9},       {3, 3, 3, 3}, // an unknown whence counts as from the start
            {5, -1, 5, 5},                     // so does a negative one
            {-100, 0, ~0ull, 5}, {-6, 1, ~0ull, 5},
            {-11, 2, ~0ull, 5},  {20, 0, 20, 20}, // past the end is a place to write to
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(std::to_string(step.Offset) + " from " + std::to_string(step.Whence));
        EXPECT_EQ(s->Seek(step.Offset, step.Whence), step.Result);
        EXPECT_EQ(s->GetPosition(), step.Position);
    }
    char byte;
    EXPECT_EQ(s->Read(&byte, 1), 0u);
    EXPECT_EQ(s->GetSize(), 10u);
    // Exact reads raise the engine's read error for a short count.
    s->SetPosition(8);
    char three[3];
    EXPECT_NE(ErrorOf([&] { s->ReadExact(three, 3); }), "");
    s->SetPosition(5);
    s->Truncate();
    EXPECT_EQ(s->GetSize(), 5u);
    EXPECT_EQ(ReadAll(*s), "01234");
}

#ifdef _WIN32
// Whether another opener gets the file with the access it asks for, letting
// others read and write.
bool OthersCanOpen(const tZELString& local, DWORD access)
{
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(local.c_str()), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

TEST(MOXLocalFileStream, OthersMayReadButNotWrite)
{
    tTempFolder folder;
    WriteFile(PathOf(folder, "f"), "content");
    const tZELString local = Local(folder, "f");
    for (zel_uint32 mode : {MOX_BS_READ, MOX_BS_WRITE, MOX_BS_APPEND, MOX_BS_UPDATE}) {
        SCOPED_TRACE(mode);
        {
            auto s = OpenLocal(local, mode);
            EXPECT_TRUE(OthersCanOpen(local, GENERIC_READ));
            EXPECT_FALSE(OthersCanOpen(local, GENERIC_WRITE));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        EXPECT_TRUE(OthersCanOpen(local, GENERIC_WRITE));
    }
}
#endif

// ----- the file media's folders

TEST(MOXFileMedia, ListsFilesInLowerCase)
{
    tTempFolder folder;
    WriteFile(PathOf(folder, "Readme.TXT"), "r");
    WriteFile(PathOf(folder, "b.bin"), "b");
    WriteFile(PathOf(folder, "\xc3\x84.TXT"), "a");
    fs::create_directory(PathOf(folder, "Sub"));
    WriteFile(PathOf(folder, "Sub\\inner.txt"), "i");

    tMOXStorageMediaManager m;
    const tZELString storage = m.NormalizeStorageName(Local(folder)) + u"/";
    tMOXStorageNameLister lister;
    m.ListStorages(storage, &lister);
    std::vector<std::string> names;
    for (const tZELString& n : lister.Names)
        names.push_back(U8(n));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.bin", "readme.txt", "\xc3\x84.txt"}));

    // A folder that is not there lists nothing and raises nothing.
    tMOXStorageNameLister none;
    m.ListStorages(storage + u"nothing/", &none);
    EXPECT_TRUE(none.Names.empty());

    EXPECT_TRUE(m.CheckExistentStorage(storage + u"b.bin"));
    EXPECT_FALSE(m.CheckExistentStorage(storage + u"sub"));
    EXPECT_FALSE(m.CheckExistentStorage(storage + u"missing"));
}

TEST(MOXLocalFiles, CreateFolders)
{
    static const struct
    {
        const char* Name; // in the temporary folder, unless Plain
        bool Plain;       // the name as it stands
        bool Made;
        const char* Exists; // a folder there afterwards (in the temporary folder)
    } kCases[] = {
            {"a\\b\\", false, true, "a\\b"},   {"a\\b", false, true, "a\\b"},
            {"a/b/c", false, true, "a\\b\\c"}, {"there", false, true, "there"},
            {"there\\", false, true, "there"}, {"file\\x", false, false, nullptr},
            {"", true, true, nullptr},         {"c:", true, true, nullptr},
            {"c:\\", true, true, nullptr},     {"rel\\dir", true, true, "rel\\dir"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        tTempFolder folder;
        fs::create_directory(PathOf(folder, "there"));
        WriteFile(PathOf(folder, "file"), "x");
        // Relative names are made in the current folder.
        const fs::path cwd = fs::current_path();
        fs::current_path(folder.Path());
        const tZELString name = c.Plain ? Z8(c.Name) : Local(folder, c.Name);
        const bool made = MOXCreateFolders(name);
        fs::current_path(cwd);
        EXPECT_EQ(made, c.Made);
        if (c.Exists) {
            EXPECT_TRUE(fs::is_directory(PathOf(folder, c.Exists)));
        }
    }
}

TEST(MOXLocalFiles, FilesAndFolders)
{
    tTempFolder folder;
    WriteFile(PathOf(folder, "f.txt"), "x");
    fs::create_directory(PathOf(folder, "d"));
    WriteFile(PathOf(folder, "d\\inner"), "y");

    EXPECT_TRUE(MOXCheckExistentLocalFile(Local(folder, "f.txt")));
    EXPECT_FALSE(MOXCheckExistentLocalFile(Local(folder, "d")));
    EXPECT_FALSE(MOXCheckExistentLocalFile(Local(folder, "none")));
    EXPECT_TRUE(MOXCheckExistentLocalFolder(Local(folder, "d")));
    EXPECT_FALSE(MOXCheckExistentLocalFolder(Local(folder, "f.txt")));

    // A folder that is already there counts as made, as when another thread
    // made it meanwhile; one whose parent is missing is not.
    EXPECT_TRUE(MOXCreateNativeFolder(Local(folder, "d")));
    EXPECT_FALSE(MOXCreateNativeFolder(Local(folder, "no\\parent")));
    EXPECT_FALSE(MOXCreateNativeFolder(Local(folder, "f.txt")));

    EXPECT_FALSE(MOXRemoveLocalFolder(Local(folder, "d")));
    EXPECT_TRUE(MOXDeleteLocalFile(Local(folder, "d\\inner")));
    EXPECT_FALSE(MOXDeleteLocalFile(Local(folder, "d\\inner")));
    EXPECT_TRUE(MOXRemoveLocalFolder(Local(folder, "d")));
    EXPECT_FALSE(fs::exists(PathOf(folder, "d")));
}

// ----- temporary names

TEST(MOXLocalFiles, TemporaryNames)
{
    tZELString base = MOXGetNativeTemporaryFolder();
    if (base.GetLastChar() != u'\\') base += u"\\";
    const std::string pid = std::to_string(static_cast<zel_int>(MOXGetCurrentProcessId()));

    // folder "plvn_" 12 hex digits "_" counter "_" pid
    const auto counterOf = [&](const tZELString& name) -> std::optional<long long> {
        const std::string s = U8(name);
        const std::string prefix = U8(base) + "plvn_";
        if (!s.starts_with(prefix) || s.size() < prefix.size() + 13) return std::nullopt;
        const std::string hex = s.substr(prefix.size(), 12);
        if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
        std::string rest = s.substr(prefix.size() + 12);
        if (rest[0] != '_' || !rest.ends_with("_" + pid)) return std::nullopt;
        rest = rest.substr(1, rest.size() - 2 - pid.size());
        if (rest.empty() || rest.find_first_not_of("-0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(rest);
    };
    const tZELString first = MOXGetTemporaryName();
    const tZELString second = MOXGetTemporaryName();
    const auto a = counterOf(first), b = counterOf(second);
    ASSERT_TRUE(a) << U8(first);
    ASSERT_TRUE(b) << U8(second);
    // The counter is a 32-bit number shown signed; it may wrap between the two.
    EXPECT_EQ(static_cast<zel_uint32>(*b), static_cast<zel_uint32>(*a) + 1);
    EXPECT_NE(U8(first).substr(U8(base).size(), 17), U8(second).substr(U8(base).size(), 17));
    // The name is free: nothing was made.
    EXPECT_FALSE(MOXCheckExistentLocalFile(first));
    EXPECT_FALSE(MOXCheckExistentLocalFolder(first));
}

// ----- the CD search

class tFakeDrives : public iMOXDriveProbe
{
public:
    struct tDrive
    {
        bool Optical;
        std::optional<std::u16string> Label;
    };
    std::map<zel_char, tDrive> Drives;

    bool IsOpticalDrive(zel_char letter) override
    {
        auto it = Drives.find(letter);
        return it != Drives.end() && it->second.Optical;
    }
    bool GetVolumeLabel(zel_char letter, tZELString& label) override
    {
        auto it = Drives.find(letter);
        if (it == Drives.end() || !it->second.Label) return false;
        label = Z(*it->second.Label);
        return true;
    }
};

TEST(MOXLocalFiles, SearchCD)
{
    tFakeDrives drives;
    drives.Drives = {{u'C', {false, u"SYSTEM"}},    {u'D', {true, u"GAME_DISC1"}},
                     {u'E', {true, std::nullopt}},  {u'F', {false, u"GAME_DISC2"}},
                     {u'G', {true, u"Game_Disc2"}}, {u'H', {true, u"GAME_DISC2"}}};
    static const struct
    {
        const char16_t* Label;
        const char* Letter;
    } kCases[] = {
            {u"GAME_DISC1", "D"},
            {u"game_disc2", "G"},
            {u"SYSTEM", ""},
            {u"GAME_DISC3", ""},
            {u"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(U8(c.Label));
        EXPECT_EQ(U8(MOXSearchCD(c.Label, drives)), c.Letter);
    }
    // No machine of ours has an optical drive.
    EXPECT_EQ(U8(MOXSearchCD(u"GAME_DISC1")), "");
}

// ----- the program's folder, the data path and the log

TEST(MOXLocalFiles, AppPath)
{
    const tZELString exe = MOXSystemPathToLocalName(MOXGetExecutablePath());
    const std::string app = U8(MOXGetAppPath());
    EXPECT_EQ(app, U8(MOXExtractStoragePath(MOXNormalizeStorageName(exe))));
    EXPECT_TRUE(app.starts_with("file://./")) << app;
    EXPECT_TRUE(app.ends_with("/")) << app;
    // The file media folds case, which only a file system that ignores case
    // forgives; the Linux stand-in's does not.
#ifndef _WIN32
    const std::string path = U8(exe);
    if (std::any_of(path.begin(), path.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        GTEST_SKIP() << "the program's folder has capitals";
#endif
    tZELString local = MOXGetAppPath();
    MOXGetLocalName(local);
    EXPECT_TRUE(MOXCheckExistentLocalFolder(local)) << U8(local);
    EXPECT_TRUE(MOXCheckExistentLocalFile(local + MOXExtractFileName(exe)));
}

TEST(MOXStorageNameHooks, DataPathAndLogShowStorageNames)
{
    const tZELString native = MOXGetNativeDataPath();
    const tZELString storage = MOXNormalizeStorageName(MOXSystemPathToLocalName(native));
    EXPECT_TRUE(U8(storage).starts_with("file://./")) << U8(storage);
    EXPECT_TRUE(U8(storage).ends_with("/savedata/")) << U8(storage);
    EXPECT_EQ(U8(MOXGetDataPath()), U8(storage));
    EXPECT_NE(U8(MOXGetImportantLog()).find(" ! (info) Data path : " + U8(storage) + "\r\n"),
              std::string::npos)
            << U8(MOXGetImportantLog());
    EXPECT_EQ(U8(MOXGetLog().GetLogLocation()), U8(storage));
}

} // namespace
