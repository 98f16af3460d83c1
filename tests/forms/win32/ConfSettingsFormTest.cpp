// The settings dialog under Wine, in the test's process, on copies of the
// program beside the test: the tree of its options, choosing and typing
// values, restoring a default, OK writing the user's option file and
// キャンセル writing nothing, an option area that is missing or carries
// options, plug-in modules, a data folder that cannot be written. Its boxes
// are answered through the modal seam. Then the description exchange with
// modules of the tests' own and with a program that never answers.

#include "forms/win32/ConfSettingsForm.h"
#include "core/base/MOXEmbedArea.h"
#include "core/base/win32/MOXWideText.h"
#include "forms/win32/ConfOptionsDesc.h"
#include "forms/win32/MOXApplication.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

namespace fs = std::filesystem;

// A file beside the test program.
fs::path Beside(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path() / name;
}

std::string Marker()
{
    std::string marker = " --has-option--)";
    marker[0] = '(';
    return marker;
}

// A copy of one of the tests' modules with the has-option marker written
// into its header's padding at the offset given.
void PlaceModule(const wchar_t* module, const fs::path& to, size_t markerAt)
{
    std::string bytes = ReadFile(Beside(module));
    ASSERT_GE(bytes.size(), 4096u);
    ASSERT_EQ(bytes.substr(2000, 2096), std::string(2096, '\0')) << "no padding to write into";
    bytes.replace(markerAt, 16, Marker());
    fs::create_directories(to.parent_path());
    WriteFile(to, bytes);
}

std::string Text(HWND wnd)
{
    wchar_t text[1024] = {};
    GetWindowTextW(wnd, text, 1024);
    return U8(MOXFromWide(text));
}

// A copy of the program, "game.exe", in a folder of its own.
class Settings : public ::testing::Test
{
protected:
    tTempFolder Folder;
    tLogCapture Log;
    std::unique_ptr<TConfSettingsForm> Form;

    void SetUp() override
    {
        _putenv("MOX_TEST_MODAL=ok");
        MOXGetApplication().Initialize();
        fs::copy_file(Beside(L"..\\..\\moxwin32.exe"), Folder.Path() / "game.exe");
    }
    void TearDown() override
    {
        Form.reset();
        MOXDestroyApplication();
    }
    fs::path UserFile() const { return Folder.Path() / "savedata" / "game.cfu"; }
    // The texts of the copy's option area.
    void SetArea(const std::string& options, const std::string& hidden)
    {
        const zel_uint64 at = MOXFindEmbedArea(Exe());
        std::string bytes = ReadFile(Folder.Path() / "game.exe");
        const std::string texts = options + '\0' + hidden + '\0';
        bytes.replace(static_cast<size_t>(at) + 20, texts.size(), texts);
        WriteFile(Folder.Path() / "game.exe", bytes);
    }
    tZELString Exe() const { return Folder.Native("game.exe"); }
    TConfSettingsForm& Open(bool dataFolder = true)
    {
        if (dataFolder) fs::create_directories(Folder.Path() / "savedata");
        Form = std::make_unique<TConfSettingsForm>(true);
        EXPECT_TRUE(Form->InitializeConfig(Exe()));
        Form->Show();
        Pump();
        return *Form;
    }
    static void Pump()
    {
        for (int i = 0; i < 3; ++i) {
            MOXGetApplication().ProcessMessages();
            Sleep(5);
        }
    }
    TConfMainFrame& Frame() { return Form->GetFrame(); }
    // The tree item of the option with the key.
    HTREEITEM Item(std::u16string_view key)
    {
        for (HTREEITEM item : Frame().GetTreeView().GetItems())
            if (const tMOXConfNode* node = Frame().NodeOf(item))
                if (node->Data && node->Data->Key == key) return item;
        return nullptr;
    }
    std::string ItemText(std::u16string_view key)
    {
        return U8(Frame().GetTreeView().GetText(Item(key)));
    }
    void Select(std::u16string_view key)
    {
        HTREEITEM item = Item(key);
        ASSERT_NE(item, nullptr);
        Frame().GetTreeView().Select(item);
        Pump();
    }
    // Chooses the combo box's item as a user does.
    void Choose(int index)
    {
        HWND combo = Frame().GetComboBox();
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        Pump();
    }
    void Click(HWND button)
    {
        SendMessageW(button, BM_CLICK, 0, 0);
        Pump();
    }
    std::string ComboText()
    {
        HWND combo = Frame().GetComboBox();
        const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (index < 0) return "";
        wchar_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text));
        return U8(MOXFromWide(text));
    }
};

// The program's own options: 45 in 5 categories; a choice changes the node's
// text and OK writes it.
TEST_F(Settings, ChooseAValueAndOK)
{
    TConfSettingsForm& form = Open();
    EXPECT_EQ(U8(form.GetCaption()), "設定");
    RECT outer;
    GetWindowRect(form.GetHandle(), &outer);
    EXPECT_EQ(outer.right - outer.left, 607);
    EXPECT_EQ(outer.bottom - outer.top, 406);
    EXPECT_TRUE(IsWindowEnabled(Frame().GetOptionsGroupBox()));
    EXPECT_EQ(Text(Frame().GetOptionsGroupBox()), "オプション(&O)");
    EXPECT_FALSE(IsWindowEnabled(Frame().GetComboBox()));

    int categories = 0, options = 0;
    for (HTREEITEM item : Frame().GetTreeView().GetItems())
        ++(Frame().NodeOf(item)->Data ? options : categories);
    EXPECT_EQ(categories, 5);
    EXPECT_EQ(options, 45);
    EXPECT_EQ(ItemText(u"contfreq"), "処理ウェイト : ウェイトをかけない");
    EXPECT_EQ(Item(u"datapath"), nullptr);

    Select(u"contfreq");
    EXPECT_EQ(Text(Frame().GetMemo()).rfind("-contfreq\r\n", 0), 0u);
    EXPECT_TRUE(IsWindowEnabled(Frame().GetComboBox()));
    EXPECT_TRUE(IsWindowVisible(Frame().GetComboBox()));
    EXPECT_FALSE(IsWindowVisible(Frame().GetEdit()));
    EXPECT_TRUE(IsWindowEnabled(Frame().GetRestoreDefaultButton()));
    EXPECT_EQ(ComboText(), "ウェイトをかけない / 0");
    EXPECT_EQ(SendMessageW(Frame().GetComboBox(), CB_GETCOUNT, 0, 0), 17);
    Choose(7);
    EXPECT_EQ(ItemText(u"contfreq"), "* 処理ウェイト : 60Hz");

    // A category shows no editor.
    Frame().GetTreeView().Select(Frame().GetTreeView().GetItems().front());
    Pump();
    EXPECT_FALSE(IsWindowEnabled(Frame().GetComboBox()));
    EXPECT_FALSE(IsWindowEnabled(Frame().GetRestoreDefaultButton()));

    Click(form.GetOKButton());
    EXPECT_TRUE(Log.Has("(modal) 設定 : 設定を保存しました => ok"));
    const std::string written = ReadFile(UserFile());
    ASSERT_GE(written.size(), 649u);
    EXPECT_EQ(written.substr(649), "contfreq=\"\\x36\\x30\"\r\n");
}

// キャンセル after changes writes nothing.
TEST_F(Settings, CancelWritesNothing)
{
    TConfSettingsForm& form = Open();
    Select(u"contfreq");
    Choose(3);
    EXPECT_EQ(ItemText(u"contfreq"), "* 処理ウェイト : 25Hz");
    Click(form.GetCancelButton());
    EXPECT_FALSE(FileExists(UserFile()));
    EXPECT_FALSE(Log.HasPrefix("(modal) 設定 : 設定を保存しました"));
}

// The options of the area's text 0 are shown as values, and are not written
// again; hidden names come from its text 1.
TEST_F(Settings, OptionsOfTheArea)
{
    SetArea("contfreq=60\r\n", "datapath");
    TConfSettingsForm& form = Open();
    EXPECT_EQ(ItemText(u"contfreq"), "* 処理ウェイト : 60Hz");
    // Only datapath is hidden now: the debugging options show.
    EXPECT_EQ(Item(u"datapath"), nullptr);
    EXPECT_NE(Item(u"hkabout"), nullptr);
    Click(form.GetOKButton());
    EXPECT_EQ(ReadFile(UserFile()).size(), 649u);
}

// A file without an option area is no program: the box, and nothing loaded.
TEST_F(Settings, AFileWithoutAnArea)
{
    WriteFile(Folder.Path() / "game.exe", std::string(600000, 'x'));
    Form = std::make_unique<TConfSettingsForm>(true);
    EXPECT_FALSE(Form->InitializeConfig(Exe()));
    EXPECT_TRUE(Log.Has(
            "(modal) 設定 : 指定されたファイルはPlaveno実行可能ファイルではありません => ok"));
    EXPECT_TRUE(Frame().GetTreeView().GetItems().empty());
    EXPECT_FALSE(IsWindowEnabled(Frame().GetOptionsGroupBox()));
}

// Plug-in modules beside the program and in its "plugin" folder: the ones
// whose marker ends within their first 2048 bytes add their options. A
// string option's edit takes at most its length; restoring the default; a
// type the dialog does not know.
TEST_F(Settings, PluginOptions)
{
    PlaceModule(L"conf_module_options.dll", Folder.Path() / "plugin" / "options.mpx", 2032);
    // Its marker would end behind byte 2048.
    PlaceModule(L"conf_module_tail.dll", Folder.Path() / "tail.dll", 2040);
    TConfSettingsForm& form = Open();
    EXPECT_EQ(U8(Z(form.GetModel().CountOptions().back().first)), "テスト");
    EXPECT_EQ(form.GetModel().CountOptions().back().second, 3);
    EXPECT_EQ(Item(u"testtail"), nullptr);
    EXPECT_EQ(ItemText(u"testname"), "名前 : abc");

    Select(u"testname");
    HWND edit = Frame().GetEdit();
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_FALSE(IsWindowVisible(Frame().GetComboBox()));
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_EQ(Text(Frame().GetMemo()), "-testname\r\n名前の説明");
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (int i = 0; i < 40; ++i)
        SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(L'a' + i % 26), 1);
    Pump();
    const std::string typed = "abcdefghijklmnopqrstuvwxyzabcd";
    EXPECT_EQ(Text(edit), typed);
    EXPECT_EQ(ItemText(u"testname"), "* 名前 : " + typed);

    Click(Frame().GetRestoreDefaultButton());
    EXPECT_EQ(Text(edit), "abc");
    EXPECT_EQ(ItemText(u"testname"), "名前 : abc");

    Select(u"testmode");
    EXPECT_EQ(ComboText(), "エー / a");
    Choose(1);
    EXPECT_EQ(ItemText(u"testmode"), "* モード : ビー");

    Select(u"testnumber");
    EXPECT_TRUE(Log.Has("(modal) 設定 : Options parse error => ok"));

    Click(form.GetOKButton());
    EXPECT_EQ(ReadFile(UserFile()).substr(649), "testmode=\"\\x62\"\r\n");
}

// A data folder that cannot be written: the error, the dialog stays open and
// OK can be pressed again once it can.
TEST_F(Settings, AnUnwritableDataFolder)
{
    TConfSettingsForm& form = Open(false);
    Select(u"contfreq");
    Choose(7);
    Click(form.GetOKButton());
    EXPECT_FALSE(Log.HasPrefix("(modal) 設定 : 設定を保存しました"));
    ASSERT_FALSE(Log.Lines.empty());
    EXPECT_EQ(Log.Lines.back().rfind("(modal) 設定 : ", 0), 0u);
    EXPECT_TRUE(form.GetVisible());
    EXPECT_FALSE(FileExists(UserFile()));
    fs::create_directories(Folder.Path() / "savedata");
    Click(form.GetOKButton());
    EXPECT_TRUE(Log.Has("(modal) 設定 : 設定を保存しました => ok"));
    EXPECT_EQ(ReadFile(UserFile()).substr(649), "contfreq=\"\\x36\\x30\"\r\n");
}

// In a test run the seam's answer presses OK or キャンセル, and the test's
// line names each category with its number of options.
TEST_F(Settings, TheSeamPressesOKOrCancel)
{
    fs::create_directories(Folder.Path() / "savedata");
    {
        TConfSettingsForm form(true);
        ASSERT_TRUE(form.InitializeConfig(Exe()));
        EXPECT_EQ(form.ShowSettingsModal(), IDOK);
    }
    EXPECT_TRUE(Log.Has("(modal) 設定 : システム全般 5, 入力 5, サウンド 15, グラフィック 13, "
                        "CPU 機能 7 => ok"));
    EXPECT_TRUE(FileExists(UserFile()));
    fs::remove(UserFile());
    _putenv("MOX_TEST_MODAL=cancel");
    {
        TConfSettingsForm form(true);
        ASSERT_TRUE(form.InitializeConfig(Exe()));
        EXPECT_EQ(form.ShowSettingsModal(), IDCANCEL);
    }
    _putenv("MOX_TEST_MODAL=ok");
    EXPECT_FALSE(FileExists(UserFile()));
}

// ----- the exchange

// The marker wholly within the first 2048 bytes: at 2032 it is found, at
// 2040 it is not; a module without GetOptionDesc adds nothing.
TEST(tConfModules, TheMarkerAndTheExport)
{
    tTempFolder folder;
    PlaceModule(L"conf_module_options.dll", folder.Path() / "at2032.dll", 2032);
    PlaceModule(L"conf_module_options.dll", folder.Path() / "at2040.dll", 2040);
    PlaceModule(L"conf_module_plain.dll", folder.Path() / "plain.dll", 2032);
    const std::u16string desc = MOXGetPluginOptionDesc(folder.Native("at2032.dll"));
    EXPECT_EQ(U8(Z(desc)).rfind("テスト:名前;名前の説明|testname|string(30),*abc\n", 0), 0u);
    EXPECT_TRUE(MOXGetPluginOptionDesc(folder.Native("at2040.dll")).empty());
    EXPECT_TRUE(MOXGetPluginOptionDesc(folder.Native("plain.dll")).empty());
}

// A text without its last line break runs into the next module's first line;
// ".dll" modules come before ".mpx" ones.
TEST(tConfModules, ATextWithoutItsLastLineBreak)
{
    tTempFolder folder;
    PlaceModule(L"conf_module_tail.dll", folder.Path() / "tail.dll", 2032);
    PlaceModule(L"conf_module_options.dll", folder.Path() / "options.mpx", 2032);
    const std::u16string path = Units(folder.Native()) + u"\\";
    const std::string joined =
            U8(Z(MOXGetPluginOptionDescs(path, u".dll") + MOXGetPluginOptionDescs(path, u".mpx")));
    EXPECT_EQ(joined.rfind("テスト:末尾;改行なし|testtail|select,*x;エックステスト:名前;", 0), 0u);
}

// A program that never answers: the dialog allows it 10000 ms (here a wait
// of the test's own stands for them) and then reports it.
TEST(tConfExchange, AProgramThatNeverAnswers)
{
    DWORD allowed = 0;
    tMOXOptionsDescOverrides overrides;
    overrides.Wait = [&](HANDLE event, DWORD ms) {
        allowed = ms;
        return WaitForSingleObject(event, 300);
    };
    const tMOXOverrideScope held(overrides);
    const tZELString exe = ToZEL(Beside(L"conf_silent.exe"));
    const std::string error = ErrorOf([&] { (void)MOXReadExecutableOptionsDesc(exe, nullptr); });
    EXPECT_EQ(allowed, 10000u);
    EXPECT_EQ(error, "The program \"" + U8(exe) + "\" did not reply!");
}

} // namespace
