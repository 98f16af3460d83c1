// The application object: the small class library that the program's forms
// stand on, over plain Win32. One exists per run (MOXGetApplication). It owns
// a hidden application window that owns every form and message box, the
// application's title, the main form and whether it is shown when the
// message loop starts, the message loop itself with its idle callback, the
// screen's cursor table and the display of an exception.
//
// Everything here runs on the GUI thread.

#pragma once

#include "core/base/win32/MOXWideText.h"
#include "script/runtime/ZELString.h"

#include <windows.h>

#include <functional>
#include <map>
#include <vector>

namespace MOX {

class TMOXForm;

class TMOXApplication
{
public:
    TMOXApplication();
    ~TMOXApplication();
    TMOXApplication(const TMOXApplication&) = delete;
    TMOXApplication& operator=(const TMOXApplication&) = delete;

    // Makes the application window; forms made before it have no owner.
    void Initialize();
    HWND GetHandle() const { return Handle; }
    HINSTANCE GetInstance() const { return Instance; }

    const ZEL::tZELString& GetTitle() const { return Title; }
    void SetTitle(const ZEL::tZELString& title);

    // The main form: closing it ends the message loop. The application owns
    // it from here on.
    void SetMainForm(TMOXForm* form);
    TMOXForm* GetMainForm() const { return MainForm; }
    // Whether Run shows the main form first (true until set otherwise).
    bool GetShowMainForm() const { return ShowMainForm; }
    void SetShowMainForm(bool show) { ShowMainForm = show; }

    // The message loop: shows the main form when asked to, then handles
    // messages until Terminate. Between messages, while the queue is empty,
    // the idle callback runs; it answers through done whether the loop may
    // wait for the next message (true) or must call it again at once.
    void Run();
    void Terminate();
    bool IsTerminated() const { return Terminated; }
    // Handles every message waiting in the queue, without waiting.
    void ProcessMessages();
    // One turn of the message loop: a waiting message, or else the idle
    // callback and, when it is done, a wait for the next message.
    void HandleMessage();
    // The form whose dialog keys (Tab, Enter, Esc) move between its controls
    // while it is shown modally; null for none. Answers the one before.
    HWND SetDialogWindow(HWND dialog);
    std::function<void(bool& done)> OnIdle;

    // Activation of the application as a whole (any of its windows gained
    // or lost the focus), and its minimising and restoring. The window of
    // the application gets WM_ACTIVATEAPP; the main form's minimise and
    // restore commands come here.
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;
    // Minimises the application: its main form goes to the task bar.
    void Minimize();
    void Restore();
    bool IsMinimized() const { return Minimized; }

    // An exception's message in the application's message box (the title as
    // caption, the error icon), through the modal seam.
    void ShowException(const ZEL::tZELString& message);

    // Hints: how long one stays up, and whether they show; kept for the
    // forms that will have hints.
    void SetHintHidePause(DWORD ms) { HintHidePause = ms; }
    void SetShowHint(bool show) { ShowHint = show; }

    // The screen's cursor table (the class library's numbering: crDefault 0
    // and the standard cursors crNone -1 to crSizeAll -22 are there without
    // being set; other numbers show the arrow until set).
    void SetCursor(int index, HCURSOR cursor) { Cursors[index] = cursor; }
    HCURSOR GetCursor(int index) const;

    // Forms free themselves through the application, after the message that
    // closed them has been handled.
    void ReleaseForm(TMOXForm* form);
    // Every form that exists; the application destroys those left at its end.
    void AddForm(TMOXForm* form);
    void RemoveForm(TMOXForm* form);
    // The form of a top-level window, or null.
    [[nodiscard]] TMOXForm* FindForm(HWND handle) const;

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    bool ProcessMessage();

    HINSTANCE Instance;
    HWND Handle = nullptr;
    ZEL::tZELString Title;
    TMOXForm* MainForm = nullptr;
    bool ShowMainForm = true;
    bool Terminated = false;
    bool Minimized = false;
    HWND DialogWindow = nullptr;
    DWORD HintHidePause = 2500;
    bool ShowHint = true;
    std::map<int, HCURSOR> Cursors;
    std::vector<TMOXForm*> Forms;
};

// A wake-up message to the application window (no handler of its own).
inline constexpr UINT MOXApplicationWakeUpMessage = 0x435;

// The run's application: made on first use, gone after MOXDestroyApplication.
TMOXApplication& MOXGetApplication();
bool MOXApplicationExists();
void MOXDestroyApplication();

} // namespace MOX
