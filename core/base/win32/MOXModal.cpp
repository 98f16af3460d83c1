/*
 * Lets a modal box run unattended: the environment is read afresh on each call, and only without a
 * test setting is the caller's show function run. The message box adds a choice of result codes to
 * match its buttons.
 */
#include "core/base/win32/MOXModal.h"

#include "core/base/MOXLog.h"

#include <iterator>

namespace MOX {

using ZEL::tZELString;

tMOXModalTestAnswer MOXGetModalTestAnswer()
{
    wchar_t value[16];
    const DWORD length = GetEnvironmentVariableW(L"MOX_TEST_MODAL", value, std::size(value));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return tMOXModalTestAnswer::None;
    // A value of 16 or more characters does not fit with its terminator; the call then returns the
    // size needed, so the buffer is not compared and the answer is Ok.
    if (length < std::size(value) && lstrcmpiW(value, L"cancel") == 0)
        return tMOXModalTestAnswer::Cancel;
    return tMOXModalTestAnswer::Ok;
}

int MOXRunModal(const tZELString& caption, const tZELString& text, int okResult, int cancelResult,
                const std::function<int()>& show)
{
    const tMOXModalTestAnswer answer = MOXGetModalTestAnswer();
    if (answer == tMOXModalTestAnswer::None) return show();
    const bool ok = answer == tMOXModalTestAnswer::Ok;
    MOXAddLog(u"(modal) " + caption + u" : " + text + (ok ? u" => ok" : u" => cancel"));
    return ok ? okResult : cancelResult;
}

namespace {

struct tButtons
{
    int Ok;
    int Cancel;
};

tButtons ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDRETRY, IDABORT};
    case MB_YESNOCANCEL: return {IDYES, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCONTINUE, IDCANCEL};
    // A box with OK alone has nothing to cancel, so even a "cancel" run gets IDOK.
    default: return {IDOK, IDOK};
    }
}

} // namespace

int MOXMessageBox(HWND owner, const tZELString& text, const tZELString& caption, UINT type)
{
    const tButtons buttons = ButtonsOf(type);
    return MOXRunModal(caption, text, buttons.Ok, buttons.Cancel, [&] {
        return MessageBoxW(owner, reinterpret_cast<const wchar_t*>(text.c_str()),
                           reinterpret_cast<const wchar_t*>(caption.c_str()), type);
    });
}

} // namespace MOX
