// A plain modal form that shows a read-only text above a row of buttons:
// the frame of the version form and of the settings dialog until those get
// their own controls.

#pragma once

#include "forms/win32/MOXForm.h"

#include <vector>

namespace MOX {

// The control id of the first button; the others follow.
inline constexpr int kMOXTextFormFirstButton = 100;

class TMOXTextForm : public TMOXForm
{
public:
    struct tButton
    {
        ZEL::tZELString Caption;
        int Result; // the modal result the button closes the form with
    };

    TMOXTextForm(const ZEL::tZELString& caption, int clientWidth, int clientHeight,
                 std::vector<tButton> buttons);

    // Lines end with CR LF, LF or CR.
    void SetText(const ZEL::tZELString& text);

protected:
    void OnCommand(int id, int code, HWND control) override;
    void OnResize(int clientWidth, int clientHeight) override;
    // The text's first line.
    ZEL::tZELString DescribeForTest() const override;

private:
    std::vector<tButton> Buttons;
    std::vector<HWND> ButtonWindows;
    HWND Memo = nullptr;
    ZEL::tZELString Text;
};

} // namespace MOX
