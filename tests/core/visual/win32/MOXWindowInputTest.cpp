// Window objects under Wine, the rest of their input and their closing:
// Window.postInputEvent, the close protocol with Window.close and the
// user's close, showModal on its own loop, and the input table (mouse
// keys, key trapping, plug-ins' message receivers, dropped files, two-byte
// key presses, the wheel in message mode, the mouse entering and leaving,
// pop-up windows hiding, the pop-up menu's shortcuts). Messages are sent or
// posted to the forms within the process.

#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXMainForm.h"
#include "tests/core/base/win32/MOXModalTestAnswer.h"
#include "tests/core/visual/win32/MOXWindowFormFixture.h"

#include "core/base/MOXStorageMediaManager.h"
#include "script/runtime/ZELCharUtils.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <shlobj.h>

namespace MOXTest {
namespace {

// A window whose every event writes a line prefixed with its tag.
constexpr char16_t kInputClass[] = uR"(
class TI extends Window {
    var tag;
    function TI(t) { super.Window(); tag = t; }
    function finalize() { super.finalize(); }
    function log(text) { Debug.message(tag + " " + text); }
    function onMouseDown(x, y, b, s) { log("down " + x + " " + y + " " + b + " " + s); }
    function onMouseUp(x, y, b, s) { log("up " + x + " " + y + " " + b + " " + s); }
    function onClick(x, y) { log("click " + x + " " + y); }
    function onKeyDown(k, s) { log("keydown " + k + " " + s); }
    function onKeyUp(k, s) { log("keyup " + k + " " + s); }
    function onKeyPress(k) { log("press " + k); }
    function onMouseWheel(s, d, x, y) { log("wheel " + s + " " + d + " " + x + " " + y); }
    function onMouseEnter() { log("enter"); }
    function onMouseLeave() { log("leave"); }
    function onPopupHide() { log("popuphide"); }
    function onFileDrop(files) { log("drop " + files.join("|")); }
    var answer = true;
    function onCloseQuery(canClose) { log("closequery"); super.onCloseQuery(answer); }
}
)";

class tWindowInput : public tWindowForms
{
protected:
    void SetUp() override
    {
        tWindowForms::SetUp();
        Exec(kInputClass);
    }
    // The script lines without the activations the focus brings and,
    // unless asked for, the mouse entering and leaving as the real mouse
    // goes.
    std::vector<std::string> Events(bool enterAndLeave = false)
    {
        std::vector<std::string> lines = Lines();
        std::erase_if(lines, [&](const std::string& l) {
            const auto endsWith = [&l](std::string_view end) {
                return l.size() >= end.size() &&
                       l.compare(l.size() - end.size(), end.size(), end) == 0;
            };
            return l.find("activate") != std::string::npos ||
                   (!enterAndLeave && (endsWith(" enter") || endsWith(" leave")));
        });
        return lines;
    }
};

using tLines = std::vector<std::string>;

// ----- postInputEvent

TEST_F(tWindowInput, PostInputEvent)
{
    Exec(u"var w = new TI('w'); w.visible = true;");
    Primary(u"w", 100, 100, 0xFF000000);
    Pump();
    Lines();
    const struct
    {
        const char16_t* Script;
        const char* Error;
    } kErrors[] = {
            {u"w.postInputEvent('onkeydown', %[key:65, shift:0]);",
             "イベント名 onkeydown は未知のイベント名です"},
            {u"w.postInputEvent('onKeyUp');", "イベント onKeyUp にはパラメータが必要です"},
            {u"w.postInputEvent('onKeyDown', %[key:65]);",
             "イベント onKeyDown にはパラメータ shift が必要です"},
            {u"w.postInputEvent('onKeyPress', %[]);",
             "イベント onKeyPress にはパラメータ key が必要です"},
    };
    for (const auto& c : kErrors)
        EXPECT_EQ(ErrorOf(c.Script), c.Error) << std::string(c.Script, c.Script + 20);

    // Keys are cut to 16 bits, characters to one byte; a key press needs no
    // shift.
    Exec(u"w.postInputEvent('onKeyDown', %[key:0x10041, shift:1]);"
         u"w.postInputEvent('onKeyUp', %[key:0x41, shift:4]);"
         u"w.postInputEvent('onKeyPress', %[key:0x161]);");
    Pump();
    EXPECT_EQ(Events(), (tLines{"w keydown 65 1", "w keyup 65 4", "w press a"}));

    // A posted key reaches the layer that has the focus.
    Exec(u"class TL extends Layer { function TL(w, p) { super.Layer(w, p); }"
         u"  function onKeyDown(k, s) { Debug.message('layer key ' + k + ' ' + s); } }"
         u"var l = new TL(w, w.primaryLayer); l.visible = true; l.focusable = true; l.focus();"
         u"w.postInputEvent('onKeyDown', %[key:0x42, shift:0]);");
    Pump();
    EXPECT_EQ(Events(), (tLines{"w keydown 66 0", "layer key 66 0"}));
    Exec(u"invalidate l;");
}

// ----- closing

TEST_F(tWindowInput, CloseProtocol)
{
    Exec(u"var w = new TI('w'); var w2 = new TI('w2'); w2.visible = true;");
    Pump();
    Lines();

    // Window.close answered no: nothing closes; yes frees a second window.
    Exec(u"w2.answer = false; w2.close();");
    EXPECT_EQ(Int(u"isvalid w2"), 1);
    EXPECT_EQ(GlobalInt(u"w2.visible"), 1);
    Exec(u"w2.answer = true;");

    // Two close clicks before delivery: two queries; close meanwhile does
    // nothing.
    HWND form = Form(1)->GetHandle();
    Exec(u"w2.answer = false;");
    SendMessageW(form, WM_CLOSE, 0, 0);
    SendMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Form(1)->GetClosePending());
    Exec(u"w2.close();");
    EXPECT_EQ(Int(u"isvalid w2"), 1);
    Pump();
    EXPECT_EQ(Events(), (tLines{"w2 closequery", "w2 closequery", "w2 closequery"}));
    EXPECT_FALSE(Form(1)->GetClosePending());
    EXPECT_EQ(GlobalInt(u"w2.visible"), 1);

    Exec(u"w2.answer = true; w2.close();");
    EXPECT_EQ(Int(u"isvalid w2"), 0);
    EXPECT_EQ(MOXGetWindowCount(), 1);
}

TEST_F(tWindowInput, ShowModalEndsWhenItsCloseIsAgreed)
{
    // The test answer of modal boxes does not reach a window's own loop.
    const tModalTestAnswer answer(L"ok");
    TMOXApplication& app = MOXGetApplication();
    // The tests' pump posts no wake-up message: the loop keeps turning.
    app.OnIdle = [](bool& done) {
        MOXDeliverEvents();
        Sleep(1);
        done = false;
    };
    Exec(u"var w = new TI('w'); w.visible = true; var w2 = new TI('w2');"
         u"var t = new Timer(function { t.enabled = false; w2.close(); }, '');"
         u"t.interval = 30; t.enabled = true;");
    Pump();
    Lines();
    Exec(u"w2.showModal();");
    app.OnIdle = nullptr;
    EXPECT_EQ(Events(), (tLines{"w2 closequery"}));
    EXPECT_EQ(Int(u"isvalid w2"), 1);
    EXPECT_EQ(GlobalInt(u"w2.visible"), 0);
    EXPECT_FALSE(Form(1)->GetInModal());
    // The other windows work again.
    EXPECT_TRUE(IsWindowEnabled(Form(0)->GetHandle()));
    Exec(u"invalidate t;");
}

// ----- the input table

// What the receivers saw: user data and message, one line each.
std::vector<std::string> gReceived;
bool gReceiverHandles = false;

bool WINAPI Receiver(void* userdata, tMOXWindowMessage* message)
{
    gReceived.push_back(std::to_string(reinterpret_cast<intptr_t>(userdata)) + " " +
                        std::to_string(message->Msg) + " " + std::to_string(message->WParam));
    if (gReceiverHandles && message->Msg == WM_USER + 7) {
        message->Result = 77;
        return true;
    }
    return false;
}

std::u16string Address(const void* p)
{
    const std::string text = std::to_string(reinterpret_cast<intptr_t>(p));
    return std::u16string(text.begin(), text.end());
}

// Holds a key down in the thread's key state for a scope.
class tHeldKey
{
public:
    explicit tHeldKey(BYTE key) : Key(key)
    {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[Key] = 0x80;
        SetKeyboardState(state);
    }
    ~tHeldKey()
    {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[Key] = 0;
        SetKeyboardState(state);
    }
    tHeldKey(const tHeldKey&) = delete;
    tHeldKey& operator=(const tHeldKey&) = delete;

private:
    BYTE Key;
};

TEST_F(tWindowInput, MouseKeysAndTrappedKeys)
{
    Exec(u"var w = new TI('w'); w.visible = true; w.useMouseKey = true;");
    Primary(u"w", 200, 100, 0xFF000000);
    Pump();
    Lines();
    HWND form = Form()->GetHandle();
    RECT box{};
    GetWindowRect(Box(), &box);
    const POINT inBox = [&] {
        POINT p{box.left + 40, box.top + 30};
        SetCursorPos(p.x, p.y);
        GetCursorPos(&p);
        ScreenToClient(Box(), &p);
        return p;
    }();
    const std::string at = std::to_string(inBox.x) + " " + std::to_string(inBox.y);

    // Enter: a press, a click and a release where the cursor is; no keys.
    SendMessageW(form, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    SendMessageW(form, WM_CHAR, 0x0D, 0x001C0001);
    SendMessageW(form, WM_KEYUP, VK_RETURN, 0xC01C0001);
    Pump();
    EXPECT_EQ(Events(), (tLines{"w down " + at + " 0 0", "w click " + at, "w up " + at + " 0 0"}));

    // An arrow moves the cursor a step and gives no key-down; its key-up
    // still comes.
    POINT before{};
    GetCursorPos(&before);
    SendMessageW(form, WM_KEYDOWN, VK_RIGHT, 0x014D0001);
    SendMessageW(form, WM_KEYUP, VK_RIGHT, 0xC14D0001);
    Pump();
    POINT after{};
    GetCursorPos(&after);
    EXPECT_EQ(after.x - before.x, 1);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(Events(), (tLines{"w keyup 39 0"}));
    {
        // With Shift at once 20 pixels.
        const tHeldKey shift(VK_SHIFT);
        Form()->StepMouseKey(false, true, false, false);
    }
    GetCursorPos(&before);
    EXPECT_EQ(before.x - after.x, 20);
    Exec(u"w.useMouseKey = false;");

    // A window that traps keys takes those typed into another; a key-up
    // before any key-down is swallowed.
    Exec(u"var w2 = new TI('w2'); w2.visible = true; w2.trapKey = true;");
    Pump();
    Lines();
    SendMessageW(form, WM_KEYUP, 'A', 0xC01E0001);
    SendMessageW(form, WM_KEYDOWN, 'B', 0x00300001);
    SendMessageW(form, WM_KEYUP, 'B', 0xC0300001);
    Pump();
    EXPECT_EQ(Events(), (tLines{"w2 keydown 66 0", "w2 keyup 66 0"}));
    Exec(u"w2.trapKey = false;");
    SendMessageW(form, WM_KEYDOWN, 'C', 0x002E0001);
    Pump();
    EXPECT_EQ(Events(), (tLines{"w keydown 67 0"}));
}

TEST_F(tWindowInput, MessageReceivers)
{
    gReceived.clear();
    Exec(u"var w = new TI('w'); w.visible = true;");
    Pump();
    HWND form = Form()->GetHandle();
    const std::u16string proc = Address(reinterpret_cast<const void*>(&Receiver));
    Exec(u"w.registerMessageReceiver(0, " + proc +
         u", 5);"
         u"w.registerMessageReceiver(0, " +
         proc + u", 6);");
    EXPECT_EQ(Form()->GetMessageReceiverCount(), 1);
    SendMessageW(form, WM_USER + 9, 3, 0);
    EXPECT_EQ(gReceived, (tLines{"5 1033 3"}));

    // A receiver that handles a message answers it for the form.
    gReceiverHandles = true;
    EXPECT_EQ(SendMessageW(form, WM_USER + 7, 0, 0), 77);
    gReceiverHandles = false;

    // The handle goes and comes back around a change of style.
    gReceived.clear();
    Exec(u"w.stayOnTop = true;");
    std::erase_if(gReceived, [](const std::string& l) {
        return l.rfind("5 1130 ", 0) != 0 && l.rfind("5 1131 ", 0) != 0;
    });
    EXPECT_EQ(gReceived, (tLines{"5 1130 0", "5 1131 0"}));

    // Removed whatever the user data.
    Exec(u"w.registerMessageReceiver(1, " + proc + u", 0);");
    EXPECT_EQ(Form()->GetMessageReceiverCount(), 0);
    gReceived.clear();
    SendMessageW(form, WM_USER + 9, 3, 0);
    EXPECT_TRUE(gReceived.empty());
    EXPECT_EQ(ErrorOf(u"w.registerMessageReceiver(0, 1);"), "引数の数が不正です");
}

// A drop of files as the shell hands it over (wide names).
HGLOBAL DropOf(const std::vector<std::wstring>& names)
{
    std::wstring list;
    for (const std::wstring& name : names)
        list += name + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
           list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

TEST_F(tWindowInput, DropsWheelsPressesAndPopups)
{
    Exec(u"var w = new TI('w'); w.visible = true;");
    Primary(u"w", 200, 100, 0xFF000000);
    Pump();
    Lines();
    HWND form = Form()->GetHandle();

    // Three files dropped, the second gone: the other two, last first.
    tTempFolder folder;
    for (const char* name : {"a.txt", "c.txt"})
        std::ofstream(folder.Path() / name) << "x";
    SendMessageW(form, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropOf({folder.Path() / "a.txt", folder.Path() / "b.txt",
                                                  folder.Path() / "c.txt"})),
                 0);
    Pump();
    const auto storage = [&](const char* name) {
        const ZEL::tZELString n = MOXNormalizeStorageName(folder.Native(name));
        return ZELTest::ToUTF8(std::u16string_view(n.c_str(), n.length()));
    };
    EXPECT_EQ(Events(), (tLines{"w drop " + storage("c.txt") + "|" + storage("a.txt")}));

    // A two-byte character waits for its second byte (code page 932); a
    // second byte that makes none is dropped with its lead byte.
    ZEL::ZELSetNarrowCodePage(932);
    Exec(u"w.postInputEvent('onKeyPress', %[key:0x82]);"
         u"w.postInputEvent('onKeyPress', %[key:0xA0]);"
         u"w.postInputEvent('onKeyPress', %[key:0x82]);"
         u"w.postInputEvent('onKeyPress', %[key:0x0A]);"
         u"w.postInputEvent('onKeyPress', %[key:0x62]);");
    ZEL::ZELSetNarrowCodePage(0);
    Pump();
    EXPECT_EQ(Events(), (tLines{"w press あ", "w press b"}));

    // The mouse entering and leaving the window (from outside, wherever the
    // real cursor is).
    SendMessageW(Box(), WM_MOUSELEAVE, 0, 0);
    Pump();
    Lines();
    SendMessageW(Box(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    SendMessageW(Box(), WM_MOUSELEAVE, 0, 0);
    Pump();
    EXPECT_EQ(Events(true), (tLines{"w enter", "w leave"}));

    // Pop-up windows hide when another window is pressed.
    Exec(u"var p = new TI('p'); p.focusable = false; p.stayOnTop = true; p.visible = true;");
    Pump();
    Lines();
    SendMessageW(Box(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(Box(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    Pump();
    const tLines lines = Events();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "p popuphide");
    Exec(u"invalidate p;");
}

TEST_F(tWindowInput, TheWheelByMessagesCarriesScreenPoints)
{
    {
        SetOption(u"-wheel", u"message");
        const tMOXOverrideScope reread(tMOXWindowOptionsState{});
        Exec(u"var w = new TI('w'); w.visible = true;");
        Pump();
        Lines();
        SendMessageW(Form()->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120),
                     MAKELPARAM(300, 200));
        Pump();
        EXPECT_EQ(Events(), (tLines{"w wheel 4 -120 300 200"}));
        SetOption(u"-wheel", u"");
    }
    const tMOXOverrideScope reread(tMOXWindowOptionsState{});
    Exec(u"invalidate w;");
    // Without the option the wheel's messages give nothing (the wheel
    // device reads it).
    Exec(u"var w = new TI('w'); w.visible = true;");
    Pump();
    Lines();
    SendMessageW(Form()->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(300, 200));
    Pump();
    EXPECT_TRUE(Events().empty());
}

TEST_F(tWindowInput, ShortCuts)
{
    std::unique_ptr<TMOXMainForm> controller(new TMOXMainForm);
    RouteTestPump(&MOXGetFormsHostUI());
    Exec(u"var w = new TI('w'); w.visible = true;");
    Primary(u"w", 200, 100, 0xFF000000);
    Pump();
    Lines();
    TMOXWindowForm* form = Form();

    // Shift+F1 shows the controller, Shift+F12 dumps the layers.
    EXPECT_FALSE(controller->GetVisible());
    EXPECT_TRUE(form->IsShortCut(MOXShortCutShift | VK_F1));
    EXPECT_TRUE(controller->GetVisible());
    Log.Lines.clear();
    {
        // Through the message loop: the key typed into the window.
        const tHeldKey shift(VK_SHIFT);
        PostMessageW(form->GetHandle(), WM_KEYDOWN, VK_F12, 0x00580001);
        MOXGetApplication().ProcessMessages();
    }
    EXPECT_TRUE(Log.HasPrefix("<noname> (object 0x"));

    // Shift+Tab moves the focus back.
    Exec(u"class TF extends Layer { var n; function TF(w, p, n) { super.Layer(w, p); this.n = n;"
         u"  visible = true; focusable = true; }"
         u"  function onFocus() { Debug.message('focus ' + n); } }"
         u"var a = new TF(w, w.primaryLayer, 'a'); var b = new TF(w, w.primaryLayer, 'b');"
         u"b.focus();");
    Pump();
    Lines();
    EXPECT_TRUE(form->IsShortCut(MOXShortCutShift | VK_TAB));
    Pump();
    EXPECT_EQ(Events(), (tLines{"w keydown 9 1", "focus a"}));
    Exec(u"invalidate a; invalidate b;");
}

// ----- the IME

std::vector<std::string> gImeCalls;
HWND gImeForm = nullptr;

std::string ImeWindow(HWND window)
{
    return window == gImeForm ? "form" : "box";
}

TEST_F(tWindowInput, TheImeIsControlledUnlessTheOptionSaysNo)
{
    const tMOXImeCalls recording = {
            [](HWND w) { gImeCalls.push_back("reset " + ImeWindow(w)); },
            [](HWND w, tMOXImeMode m) {
                gImeCalls.push_back("mode " + ImeWindow(w) + " " + std::to_string(m));
            },
            [](HWND w, const POINT* p, const LOGFONTW*) {
                gImeCalls.push_back("place " + ImeWindow(w) + (p ? " at" : " default"));
            }};
    const tMOXOverrideScope ime(recording);
    for (const bool control : {true, false}) {
        SetOption(u"-controlime", control ? u"" : u"no");
        const tMOXOverrideScope reread(tMOXWindowOptionsState{});
        Exec(u"var w = new TI('w'); w.visible = true;");
        Pump();
        gImeForm = Form()->GetHandle();
        SetForegroundWindow(gImeForm);
        SetFocus(gImeForm);
        Pump();
        gImeCalls.clear();
        SendMessageW(gImeForm, MOXWindowFormImeMessage, 0, 0);
        if (control)
            EXPECT_EQ(gImeCalls, (tLines{"reset form", "mode form 0", "reset box", "mode box 0",
                                         "place form default", "place box default"}));
        else
            EXPECT_EQ(gImeCalls, (tLines{"place form default", "place box default"}));
        Exec(u"invalidate w;");
        Pump();
    }
    SetOption(u"-controlime", u"");
}

// A placement as "place <window> at x,y <face in UTF-8> <height>", or
// "place <window> default".
void RecordPlacement(HWND window, const POINT* point, const LOGFONTW* font)
{
    std::string line = "place " + ImeWindow(window);
    if (point) {
        char face[LF_FACESIZE * 3] = "";
        if (font)
            WideCharToMultiByte(CP_UTF8, 0, font->lfFaceName, -1, face, sizeof face, nullptr,
                                nullptr);
        line += " at " + std::to_string(point->x) + "," + std::to_string(point->y) + " " + face +
                " " + std::to_string(font ? font->lfHeight : 0);
    } else {
        line += " default";
    }
    gImeCalls.push_back(line);
}

TEST_F(tWindowInput, TheAttentionPointPlacesTheCompositionWindowInTheLayersFont)
{
    const tMOXImeCalls recording = {[](HWND) {}, [](HWND, tMOXImeMode) {}, RecordPlacement};
    const tMOXOverrideScope ime(recording);
    Exec(u"var w = new TI('w'); w.innerSunken = false;"
         u"var p = new Layer(w, null); p.setImageSize(200, 100); p.setSizeToImageSize();"
         u"w.setInnerSize(200, 100); w.add(p);"
         u"var c = new Layer(w, p); c.setPos(30, 40, 50, 20); c.visible = true; w.add(c);"
         u"c.focusable = true; c.useAttention = true; c.setAttentionPos(5, 6);"
         u"w.visible = true;");
    Pump();
    gImeForm = Form()->GetHandle();
    SetForegroundWindow(gImeForm);
    SetFocus(gImeForm);
    Pump();
    gImeCalls.clear();
    // Focused, the layer's point in the window and the font its image drew
    // with: the default face at 12 pixels.
    Exec(u"c.focus();");
    const std::string font = " \xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7"
                             "\xE3\x83\x83\xE3\x82\xAF -12"; // "ＭＳ Ｐゴシック", UTF-8
    EXPECT_EQ(gImeCalls, (tLines{"place box at 35,46" + font, "place form at 35,46" + font}));
    // A new point is applied at once.
    gImeCalls.clear();
    Exec(u"c.setAttentionPos(7, 8);");
    EXPECT_EQ(gImeCalls, (tLines{"place box at 37,48" + font, "place form at 37,48" + font}));
    // Switched off, the next application puts the system's placement back.
    Exec(u"c.useAttention = false;");
    gImeCalls.clear();
    SendMessageW(gImeForm, MOXWindowFormImeMessage, 0, 0);
    EXPECT_EQ(gImeCalls, (tLines{"place form default", "place box default"}));
    Exec(u"invalidate w;");
    Pump();
}

// ----- system commands and private messages

TEST_F(tWindowInput, TheMainWindowMinimisesTheApplication)
{
    Exec(u"var w = new TI('w'); w.visible = true; var w2 = new TI('w2');");
    Pump();
    TMOXApplication& app = MOXGetApplication();
    ASSERT_FALSE(app.IsMinimized());
    // Another window's commands are its own.
    SendMessageW(Form(1)->GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(app.IsMinimized());
    SendMessageW(Form()->GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(app.IsMinimized());
    SendMessageW(Form()->GetHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(app.IsMinimized());

    // 0x402 shows a form, 0x403 puts a shown one on top.
    SendMessageW(Form(1)->GetHandle(), MOXWindowFormShowMessage, 0, 0);
    EXPECT_EQ(GlobalInt(u"w2.visible"), 1);
    SendMessageW(Form(1)->GetHandle(), MOXWindowFormTopMessage, 1, 0);
    EXPECT_NE(GetWindowLongPtrW(Form(1)->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

} // namespace
} // namespace MOXTest
