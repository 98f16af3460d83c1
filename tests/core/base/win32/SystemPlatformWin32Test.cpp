// System's platform members, Clipboard and Pad on the real system under
// Wine: registry values written by the test (and one by the system's "reg"
// command), a helper program run by System.system, the clipboard filled by
// the test in the ways other programs fill it, and pad windows.

#include "core/base/EventIntf.h"
#include "core/base/PadIntf.h"
#include "core/utils/win32/MOXUtilityWindow.h"
#include "forms/win32/MOXFormsSystemHooks.h"
#include "tests/core/MOXScriptHostTest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// Evaluates script expressions in the script host and compares the results with what direct
// Windows calls wrote or can see. The registry values are written once for the suite under this
// key, the reg command adds one more, and the whole tree is deleted at the end. Describe puts the
// type before the value, so void, an empty string and a number cannot be mistaken for each other.
// Each pad test gets its own script object, global.p, which is invalidated before the host is torn
// down.
const wchar_t kTestKey[] = L"Software\\PlavenoTest\\Reg";

// Backslashes doubled for a script string literal.
std::u16string Literal(const std::u16string& text)
{
    std::u16string out = u"'";
    for (char16_t c : text) {
        // Unescaped, a backslash would start an escape and a quote would end the literal: a\b'c
        // becomes 'a\\b\'c'.
        if (c == u'\\' || c == u'\'') out += u'\\';
        out += c;
    }
    return out + u"'";
}

std::u16string Utf16(const wchar_t* text)
{
    // On Windows wchar_t is a 16-bit unit like char16_t, so the cast changes the type and not the
    // text.
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// What a value looks like to the test: "void", "int:<n>" or "str:<text>".
std::string Describe(const tZELVariant& v)
{
    switch (v.Type()) {
    case vtVoid: return "void";
    case vtInteger: return "int:" + std::to_string(v.AsInteger());
    case vtString: {
        const tZELString s(v);
        std::string out = "str:";
        // Units from 0x80 up become '?', so two different wide texts can look alike here. Tests of
        // wide text compare inside the script instead.
        for (zel_int i = 0; i < s.GetLen(); ++i)
            out += s.c_str()[i] < 0x80 ? static_cast<char>(s.c_str()[i]) : '?';
        return out;
    }
    default: return "other";
    }
}

class tSystemWin32 : public tScriptHostTest
{
protected:
    static void SetUpTestSuite()
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Sizes are in bytes with the terminator: "hello" is 6 units, so 12. "abc" with 6 bytes
        // therefore has no terminator, and "xy" with 5 bytes ends in half of one. A null name sets
        // the key's default value.
        const auto set = [key](const wchar_t* name, DWORD type, const void* data, DWORD size) {
            ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
                      ERROR_SUCCESS);
        };
        set(L"Text", REG_SZ, L"hello", 12);
        set(nullptr, REG_SZ, L"default text", 26);
        // All bits set tells an unsigned reading, 4294967295, from a signed one, -1.
        const DWORD max = 0xFFFFFFFF;
        set(L"Max", REG_DWORD, &max, 4);
        // Read as big-endian these bytes are 0x12345678, which is 305419896; the binary value
        // reuses them.
        const BYTE big[] = {0x12, 0x34, 0x56, 0x78};
        set(L"Big", REG_DWORD_BIG_ENDIAN, big, 4);
        set(L"Bin", REG_BINARY, big, 4);
        set(L"Multi", REG_MULTI_SZ, L"a\0b\0", 10);
        set(L"Expand", REG_EXPAND_SZ, L"%WINDIR%x", 20);
        // Texts as other programs may leave them: no terminator, an odd size.
        set(L"Unterminated", REG_SZ, L"abc", 6);
        set(L"Odd", REG_SZ, L"xy", 5);
        RegCloseKey(key);
    }

    // Deletes the tree, so the value added by the reg command goes with the others.
    static void TearDownTestSuite() { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }

    std::string ReadReg(const std::u16string& path)
    {
        return Describe(Eval(u"System.readRegValue(" + Literal(path) + u")"));
    }
};

TEST_F(tSystemWin32, ReadRegValue)
{
    const std::u16string key = Utf16(kTestKey);
    // The part after the last backslash is the value's name, and an empty name reads the default
    // value. A path without a root is looked up under HKEY_CURRENT_USER. Expandable text comes
    // back unexpanded, while binary and multi-string values, missing names and missing keys give
    // void.
    struct tRow
    {
        std::u16string Path;
        const char* Expected;
    } rows[] = {
            {u"HKEY_CURRENT_USER\\" + key + u"\\Text", "str:hello"},
            {key + u"\\Text", "str:hello"},
            {u"HKEY_CURRENT_USER\\" + key + u"\\", "str:default text"},
            {u"HKEY_CURRENT_USER\\" + key + u"\\Max", "int:4294967295"},
            {key + u"\\Big", "int:305419896"},
            {key + u"\\Bin", "void"},
            {key + u"\\Multi", "void"},
            {key + u"\\Expand", "str:%WINDIR%x"},
            {key + u"\\Unterminated", "str:abc"},
            {key + u"\\Odd", "str:xy"},
            {key + u"\\Missing", "void"},
            {u"Software\\PlavenoNoSuchKey\\Text", "void"},
            {u"hkey_current_user\\" + key + u"\\Text", "void"}, // the prefix is case-sensitive
            {u"", "void"},
    };
    for (const tRow& row : rows)
        EXPECT_EQ(ReadReg(row.Path), row.Expected) << Describe(tZELString(row.Path.c_str()));
}

TEST_F(tSystemWin32, ReadsWhatTheRegCommandWrote)
{
    // Four backslashes here are two in the script literal and one on the command line. The /f
    // switch makes reg overwrite without asking; a prompt would leave the test waiting.
    Exec(u"global.status = System.system('reg add HKCU\\\\Software\\\\PlavenoTest\\\\Reg"
         u" /v FromReg /t REG_DWORD /d 4294967295 /f');");
    EXPECT_EQ(GlobalInt(u"status"), 0);
    EXPECT_EQ(ReadReg(Utf16(kTestKey) + u"\\FromReg"), "int:4294967295");
}

// Keeps the levels in the order of the calls, so a test can check both the value and how often the
// event came. The object lives on the test's stack, so its hook must be removed before the test
// returns.
class tCompactLevel final : public iMOXCompactEventCallback
{
public:
    void OnCompact(zel_int level) override { Levels.push_back(level); }
    std::vector<zel_int> Levels;
};

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Keeps the final separator, so a file name can be appended directly. Without any separator
    // npos + 1 is 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

TEST_F(tSystemWin32, SystemRunsTheCommandAndCompacts)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out = std::wstring(temp) + L"plaveno-system-helper.txt";
    // A file left by an earlier run would hide a helper that never started.
    DeleteFileW(out.c_str());
    tCompactLevel compact;
    MOXAddCompactEventHook(&compact);
    const std::wstring command = ProgramFolder() + L"mox_system_helper.exe " + out + L" 7";
    Exec(u"global.status = System.system(" + Literal(Utf16(command.c_str())) + u");");
    MOXRemoveCompactEventHook(&compact);
    // The helper ends with its second argument as status, so 7 shows that the command's own exit
    // code reaches the script.
    EXPECT_EQ(GlobalInt(u"status"), 7);
    // Exactly one event of level 100 is expected for the command.
    EXPECT_EQ(compact.Levels, std::vector<zel_int>{100});
    FILE* f = _wfopen(out.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    // The buffer is zeroed and at most 15 bytes are read, so the text stays terminated.
    char text[16] = {};
    std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_STREQ(text, "ran");
    DeleteFileW(out.c_str());
}

TEST_F(tSystemWin32, ShellExecuteStartsTheProgram)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out = std::wstring(temp) + L"plaveno-shell-helper.txt";
    DeleteFileW(out.c_str());
    const std::wstring helper = ProgramFolder() + L"mox_system_helper.exe";
    // The program and its parameters are separate arguments; the script joins the file name and '
    // 0' into one parameter string. The result 1 says only that the program was started.
    EXPECT_EQ(Eval(u"System.shellExecute(" + Literal(Utf16(helper.c_str())) + u", " +
                   Literal(Utf16(out.c_str())) + u" + ' 0')")
                      .AsInteger(),
              1);
    // The program runs on its own: wait for its file.
    for (int i = 0; i < 200 && GetFileAttributesW(out.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    // The wait gives up after 200 rounds of 50 ms, about ten seconds, so this check tells a
    // finished wait from a timeout.
    EXPECT_NE(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(out.c_str());
    // A program that cannot be started gives 0 and not a script error.
    EXPECT_EQ(Eval(u"System.shellExecute('Z:\\no\\such\\program.exe')").AsInteger(), 0);
}

TEST_F(tSystemWin32, AppLockIsAMutexOfTheGivenName)
{
    // The first call creates the mutex and keeps it open, so the second finds the name taken and
    // gives 0. Opening the same name directly then shows that it reaches the system unchanged.
    EXPECT_EQ(GlobalInt(u"System.createAppLock('plaveno-win32-lock')"), 1);
    EXPECT_EQ(GlobalInt(u"System.createAppLock('plaveno-win32-lock')"), 0);
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"plaveno-win32-lock");
    EXPECT_NE(mutex, nullptr);
    if (mutex) CloseHandle(mutex);
}

// ----- Clipboard

HWND TestWindow()
{
    // Made on first use and kept for the later clipboard tests. A real window is needed: after
    // opening with a null one, EmptyClipboard leaves no owner and SetClipboardData fails.
    static const HWND wnd = MOXAllocateHWnd(
            [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); });
    return wnd;
}

// Fills the clipboard with one block of the format, as another program may.
void PutOnClipboard(UINT format, const void* bytes, size_t size)
{
    ASSERT_TRUE(OpenClipboard(TestWindow()));
    EmptyClipboard();
    // The clipboard takes movable memory, which has to be unlocked before it is handed over. Once
    // SetClipboardData succeeds the system owns the block, so it is not freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    EXPECT_NE(SetClipboardData(format, block), nullptr);
    CloseClipboard();
}

TEST_F(tSystemWin32, ClipboardRoundTripKeepsWideText)
{
    const std::u16string text = u"日本語 ünï \u0416 end";
    Exec(u"Clipboard.asText = " + Literal(text) + u";");
    // Compared inside the script, because Describe would turn these letters into '?'.
    EXPECT_EQ(Eval(u"Clipboard.asText == " + Literal(text)).AsInteger(), 1);
    EXPECT_EQ(GlobalInt(u"Clipboard.hasFormat(cbfText)"), 1);
    // Format numbers other than cbfText answer 0 even while text is there.
    EXPECT_EQ(GlobalInt(u"Clipboard.hasFormat(2)"), 0);
    EXPECT_EQ(GlobalInt(u"Clipboard.hasFormat(13)"), 0);
}

TEST_F(tSystemWin32, ClipboardWithAnImageOnlyHasNoText)
{
    ASSERT_TRUE(OpenClipboard(TestWindow()));
    EmptyClipboard();
    const DWORD pixel = 0xFF0000;
    // The bitmap belongs to the system after this call and must not be deleted here.
    SetClipboardData(CF_BITMAP, CreateBitmap(1, 1, 1, 32, &pixel));
    CloseClipboard();
    // No text reads as void, which a script can tell from an empty string.
    EXPECT_EQ(Describe(Eval(u"Clipboard.asText")), "void");
    EXPECT_EQ(GlobalInt(u"Clipboard.hasFormat(cbfText)"), 0);
}

TEST_F(tSystemWin32, NarrowClipboardTextIsConverted)
{
    const char narrow[] = "caf\xE9 narrow";
    PutOnClipboard(CF_TEXT, narrow, sizeof narrow);
    wchar_t expected[32] = {};
    // What byte E9 means depends on the system's code page, so the expected text comes from the
    // same conversion and is not written out.
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, expected, 32);
    EXPECT_EQ(Eval(u"Clipboard.asText == " + Literal(Utf16(expected))).AsInteger(), 1);
}

TEST_F(tSystemWin32, ClipboardTextWithoutTerminatorIsReadWithinItsBlock)
{
    // Four units and no terminator, 8 bytes in all: a reader that looks for a zero would run past
    // the block.
    const wchar_t text[] = {L'A', L'B', L'C', L'D'};
    PutOnClipboard(CF_UNICODETEXT, text, sizeof text);
    // Some systems put a terminator into the block's last unit themselves;
    // either way nothing from beyond the block is read.
    const std::string read = Describe(Eval(u"Clipboard.asText"));
    EXPECT_TRUE(read == "str:ABCD" || read == "str:ABC") << read;
}

TEST_F(tSystemWin32, ClipboardInstancesCarryNothing)
{
    EXPECT_EQ(ErrorOf(u"var c = new Clipboard(); invalidate c;"), "no error");
}

// ----- Pad

class tPadWin32 : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        // Set before the first new Pad(), so the pads of these tests are real windows.
        Screen.MakePad = MOXCreatePadFormWindow;
        tScriptHostTest::SetUp();
        Exec(u"global.p = new Pad();");
    }
    void TearDown() override
    {
        // The pad goes while the host can still run scripts, so the base teardown comes last.
        Exec(u"invalidate global.p; global.p = void;");
        tScriptHostTest::TearDown();
    }
};

TEST_F(tPadWin32, Properties)
{
    // The rows run in order on one pad and build on each other. Bold switched off still reads
    // "0,1" because italic was set one row before. The text row leaves three letters, each with CR
    // LF, so the later row expects a length of 9. Flags set to 2 read back as 1, and 0xFF654321
    // loses its top byte to give 6636321.
    struct tRow
    {
        const char16_t* Set; // a statement, or empty
        const char16_t* Read;
        const char* Expected;
    } rows[] = {
            // The designed defaults.
            {u"", u"p.visible", "int:0"},
            {u"", u"p.title", "str:Pad"},
            {u"", u"p.color", "int:128"},
            {u"", u"p.fontColor", "int:16777215"},
            {u"", u"p.fontHeight", "int:12"},
            {u"", u"p.wordWrap", "int:0"},
            {u"", u"p.showScrollBars", "int:3"},
            {u"", u"p.readOnly", "int:0"},
            {u"", u"p.showStatusBar", "int:1"},
            {u"", u"p.borderStyle", "int:2"},
            // Heights and sizes as absolute values.
            {u"p.fontHeight = 12;", u"p.fontHeight", "int:12"},
            {u"p.fontHeight = -12;", u"p.fontHeight", "int:12"},
            {u"p.fontSize = -9;", u"p.fontSize", "int:9"},
            // Colours as 0xRRGGBB; the top byte goes.
            {u"p.color = 0x123456;", u"p.color", "int:1193046"},
            {u"p.fontColor = 0xFF654321;", u"p.fontColor", "int:6636321"},
            {u"p.opacity = 100;", u"p.opacity", "int:255"},
            // Bare line feeds become CR LF.
            {u"p.text = 'a\\nb\\r\\nc\\n';", u"p.text", "str:a\r\nb\r\nc\r\n"},
            // Styles apart.
            {u"p.fontBold = 1; p.fontItalic = 1;", u"p.fontBold + ',' + p.fontItalic", "str:1,1"},
            {u"p.fontBold = 0;", u"p.fontBold + ',' + p.fontItalic", "str:0,1"},
            {u"p.fontUnderline = 2; p.fontStrikeOut = 1;",
             u"[p.fontUnderline, p.fontStrikeOut, p.fontItalic].join(',')", "str:1,1,1"},
            {u"p.fontFace = 'Courier New';", u"p.fontFace", "str:Courier New"},
            // Editor styles made anew keep the text.
            {u"p.wordWrap = 2; p.showScrollBars = ssVertical; p.readOnly = 1;",
             u"[p.wordWrap, p.showScrollBars, p.readOnly, p.text.length].join(',')", "str:1,2,1,9"},
            {u"p.statusText = 'status'; p.fileName = 'out.txt';",
             u"p.statusText + ',' + p.fileName", "str:status,out.txt"},
            {u"p.showStatusBar = 0; p.borderStyle = bsToolWindow;",
             u"p.showStatusBar + ',' + p.borderStyle", "str:0,4"},
            {u"p.left = 30; p.top = 40; p.width = 300; p.height = 200;",
             u"[p.left, p.top, p.width, p.height].join(',')", "str:30,40,300,200"},
            {u"p.title = 'Script pad';", u"p.title", "str:Script pad"},
            {u"p.visible = 1;", u"p.visible", "int:1"},
    };
    for (const tRow& row : rows) {
        // An empty statement means the row only reads, which is how the defaults are checked
        // before anything is set.
        if (*row.Set) Exec(row.Set);
        EXPECT_EQ(Describe(Eval(row.Read)), row.Expected) << Describe(tZELString(row.Read));
    }
}

TEST_F(tPadWin32, KeepsWideText)
{
    const std::u16string text = u"日本語\u0416";
    Exec(u"p.text = " + Literal(text) + u";");
    EXPECT_EQ(Eval(u"p.text == " + Literal(text)).AsInteger(), 1);
}

TEST_F(tPadWin32, ForeignObjectsAndInvalidatedPads)
{
    // Read on the class itself there is no pad behind the property, so an error must come.
    EXPECT_NE(ErrorOf(u"Pad.text;"), "no error");
    // The variable still refers to the object after invalidation; setting its text must raise an
    // error and not reach for a window that is gone.
    Exec(u"global.q = new Pad(); invalidate q;");
    EXPECT_NE(ErrorOf(u"q.text = 'x';"), "no error");
    Exec(u"global.q = void;");
}

} // namespace
