/*
 * Runs the program's message loop and keeps the list of its forms. One TMOXApplication, made by
 * the first MOXGetApplication and ended by MOXDestroyApplication, owns the listed forms and a
 * window without size. Run repeats HandleMessage, which takes one message through ProcessMessage
 * or, with none waiting, calls OnIdle and sleeps. A key is offered to the forms' shortcuts, then
 * to the current dialog, and only then dispatched. ReleaseForm puts off deleting a form by posting
 * a message to the application's window.
 */
#include "forms/win32/MOXApplication.h"

#include "core/base/win32/MOXModal.h"
#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXForm.h"

#include <algorithm>
#include <string>
#include <utility>

namespace MOX {

namespace {

constexpr wchar_t kWindowClass[] = L"TMOXApplication";
// Frees the form in lParam (posted by ReleaseForm).
constexpr UINT kReleaseFormMessage = WM_APP + 1;

// A plain pointer, not a smart one: while the application is destroyed its
// forms still reach it to leave its list.
TMOXApplication* gApplication = nullptr;

} // namespace

TMOXApplication::TMOXApplication() : Instance(GetModuleHandleW(nullptr))
{
    // The title is the program file's name until the program sets its own.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    // "C:\App\play.exe" becomes "play.exe" and then "play". Without a separator find_last_of gives
    // npos, and adding 1 wraps to 0, which keeps the whole name.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    Title = MOXFromWide(name.substr(0, name.rfind(L'.')).c_str());
}

TMOXApplication::~TMOXApplication()
{
    // The forms remove themselves as they go.
    while (!Forms.empty())
        delete Forms.back();
    // Only after the forms are gone: destroying an owner window also destroys the windows it owns.
    if (Handle) DestroyWindow(Handle);
}

void TMOXApplication::Initialize()
{
    if (Handle) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = Instance;
    wc.lpszClassName = kWindowClass;
    // The result is not checked: if an earlier application object has registered the class, this
    // call fails and the window is made from the existing class.
    RegisterClassW(&wc);
    // Visible but without size, like the class library's application window:
    // it stands for the program on the task bar and owns the forms.
    Handle = CreateWindowExW(0, kWindowClass, MOXWide(Title), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                             0, 0, 0, nullptr, nullptr, Instance, this);
}

void TMOXApplication::SetTitle(const ZEL::tZELString& title)
{
    Title = title;
    if (Handle) SetWindowTextW(Handle, MOXWide(Title));
}

void TMOXApplication::SetMainForm(TMOXForm* form)
{
    MainForm = form;
}

void TMOXApplication::Run()
{
    if (MainForm && ShowMainForm) MainForm->Show();
    while (!Terminated)
        HandleMessage();
}

// done starts as true, so without an OnIdle handler the thread sleeps until a message comes; a
// handler that sets it to false is called again at once. Terminated is tested again because OnIdle
// may itself process messages and take WM_QUIT, after which waiting could block for good.
void TMOXApplication::HandleMessage()
{
    if (ProcessMessage()) return;
    bool done = true;
    if (OnIdle) OnIdle(done);
    if (done && !Terminated) WaitMessage();
}

// Returns the previous window, so a nested dialog can put it back when it closes.
HWND TMOXApplication::SetDialogWindow(HWND dialog)
{
    return std::exchange(DialogWindow, dialog);
}

// Does not stop the loop at once: Terminated is set when ProcessMessage takes the WM_QUIT out of
// the queue.
void TMOXApplication::Terminate()
{
    PostQuitMessage(0);
}

void TMOXApplication::Minimize()
{
    if (Minimized) return;
    // Set before the window changes, so a call that comes back from ShowWindow or OnMinimize
    // returns at once.
    Minimized = true;
    if (MainForm && MainForm->GetVisible()) ShowWindow(MainForm->GetHandle(), SW_MINIMIZE);
    if (OnMinimize) OnMinimize();
}

void TMOXApplication::Restore()
{
    if (!Minimized) return;
    Minimized = false;
    if (MainForm && IsIconic(MainForm->GetHandle())) ShowWindow(MainForm->GetHandle(), SW_RESTORE);
    if (OnRestore) OnRestore();
}

void TMOXApplication::ProcessMessages()
{
    while (ProcessMessage()) {
    }
}

// True means that a message was taken, WM_QUIT included; false means the queue was empty.
bool TMOXApplication::ProcessMessage()
{
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        Terminated = true;
        return true;
    }
    // The shortcuts of the form the key is typed into come first, then the
    // main form's, whichever window has the focus.
    if (const tMOXShortCut shortCut = MOXShortCutOfMessage(msg)) {
        TMOXForm* form = FindForm(GetAncestor(msg.hwnd, GA_ROOT));
        // The main form is left out here so that it is asked only once, in the next step. A
        // shortcut that is taken is neither translated nor dispatched, so the focused control does
        // not see the key.
        if (form && form != MainForm && form->IsShortCut(shortCut)) return true;
        if (MainForm && MainForm->IsShortCut(shortCut)) return true;
    }
    // IsDialogMessageW translates and dispatches what it handles; passing the message on would
    // deliver it twice.
    if (DialogWindow && IsDialogMessageW(DialogWindow, &msg)) return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

void TMOXApplication::ShowException(const ZEL::tZELString& message)
{
    MOXMessageBox(Handle, message, Title, MB_OK | MB_ICONERROR);
}

HCURSOR TMOXApplication::GetCursor(int index) const
{
    // Looked up first, so a cursor in the table replaces a standard one of the same number.
    const auto found = Cursors.find(index);
    if (found != Cursors.end()) return found->second;
    // The standard cursors (crNone -1 shows none), the arrow for numbers
    // the table does not hold.
    static const struct
    {
        int Index;
        const wchar_t* Id;
    } standard[] = {
            {-2, IDC_ARROW},    {-3, IDC_CROSS},        {-4, IDC_IBEAM},    {-5, IDC_SIZEALL},
            {-6, IDC_SIZENESW}, {-7, IDC_SIZENS},       {-8, IDC_SIZENWSE}, {-9, IDC_SIZEWE},
            {-10, IDC_UPARROW}, {-11, IDC_WAIT},        {-12, IDC_ARROW},   {-13, IDC_NO},
            {-14, IDC_SIZEWE},  {-15, IDC_SIZENS},      {-16, IDC_ARROW},   {-17, IDC_WAIT},
            {-18, IDC_NO},      {-19, IDC_APPSTARTING}, {-20, IDC_HELP},    {-21, IDC_HAND},
            {-22, IDC_SIZEALL},
    };
    if (index == -1) return nullptr;
    for (const auto& entry : standard)
        if (entry.Index == index) return LoadCursorW(nullptr, entry.Id);
    return LoadCursorW(nullptr, IDC_ARROW);
}

// Deletion waits for a later message, so a form can release itself from one of its own handlers
// and still finish running it.
void TMOXApplication::ReleaseForm(TMOXForm* form)
{
    if (form->GetHandle()) ShowWindow(form->GetHandle(), SW_HIDE);
    if (Handle)
        PostMessageW(Handle, kReleaseFormMessage, 0, reinterpret_cast<LPARAM>(form));
    else
        delete form;
}

TMOXForm* TMOXApplication::FindForm(HWND handle) const
{
    if (!handle) return nullptr;
    for (TMOXForm* form : Forms)
        if (form->GetHandle() == handle) return form;
    return nullptr;
}

void TMOXApplication::AddForm(TMOXForm* form)
{
    Forms.push_back(form);
}

void TMOXApplication::RemoveForm(TMOXForm* form)
{
    std::erase(Forms, form);
    // Keeps Run, Minimize and the shortcut test from using a deleted form.
    if (MainForm == form) MainForm = nullptr;
}

LRESULT CALLBACK TMOXApplication::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kReleaseFormMessage) {
        // Only a form that still exists: the application may have freed it.
        auto* form = reinterpret_cast<TMOXForm*>(lp);
        if (MOXApplicationExists()) {
            // The pointer is only compared until it is found in the list, so a second release
            // message for a form already gone does nothing.
            std::vector<TMOXForm*>& forms = MOXGetApplication().Forms;
            if (std::find(forms.begin(), forms.end(), form) != forms.end()) delete form;
        }
        return 0;
    }
    // MOXGetApplication creates the object on demand; without this test a late message could bring
    // a new application into being.
    if (MOXApplicationExists()) {
        TMOXApplication& app = MOXGetApplication();
        switch (msg) {
        case WM_ACTIVATEAPP: {
            const std::function<void()>& handler = wp ? app.OnActivate : app.OnDeactivate;
            if (handler) handler();
            return 0;
        }
        case WM_SYSCOMMAND:
            // The system uses the low four bits itself: 0xF022 is still SC_MINIMIZE, 0xF020.
            // Returning 0 keeps the default handling from minimizing this window in place of the
            // main form.
            if ((wp & 0xFFF0) == SC_MINIMIZE) {
                app.Minimize();
                return 0;
            }
            if ((wp & 0xFFF0) == SC_RESTORE) {
                app.Restore();
                return 0;
            }
            break;
        // Needs no work of its own; its arrival ends WaitMessage, and the loop goes round again.
        case MOXApplicationWakeUpMessage: return 0;
        default: break;
        }
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

TMOXApplication& MOXGetApplication()
{
    if (!gApplication) gApplication = new TMOXApplication;
    return *gApplication;
}

bool MOXApplicationExists()
{
    return gApplication != nullptr;
}

void MOXDestroyApplication()
{
    // The pointer is cleared only afterwards; cleared earlier, a form that calls MOXGetApplication
    // while being deleted would create a second application.
    delete gApplication;
    gApplication = nullptr;
}

} // namespace MOX
