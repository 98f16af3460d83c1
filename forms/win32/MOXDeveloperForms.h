// The developer forms beside the script pad, as far as the controller needs
// them: the console and the watch form keep their place in the developer
// tools' profile (read when made, written when closed) and tell the
// controller when they are hidden. Their content comes with the developer
// tools.
//
// Also the profile's keys of a form's place, which every developer form and
// the controller share.

#pragma once

#include "forms/win32/MOXForm.h"

namespace MOX {

// "left", "top" (and "width", "height" with size) and "stayontop" of a
// section. A left or top of -1 (or absent) leaves the form where the system
// put it; a form beyond the screen's right or bottom edge is moved back so
// that its edge meets the screen's.
void MOXReadFormPlace(TMOXForm& form, const char* section, bool withSize);
void MOXWriteFormPlace(TMOXForm& form, const char* section, bool withSize);
[[nodiscard]] bool MOXGetFormStayOnTop(const TMOXForm& form);
void MOXSetFormStayOnTop(TMOXForm& form, bool onTop);

class TMOXConsoleForm : public TMOXForm
{
public:
    TMOXConsoleForm();
    ~TMOXConsoleForm() override;

protected:
    void FormClose(tMOXCloseAction& action) override;
};

class TMOXWatchForm : public TMOXForm
{
public:
    TMOXWatchForm();
    ~TMOXWatchForm() override;

protected:
    void FormClose(tMOXCloseAction& action) override;
};

} // namespace MOX
