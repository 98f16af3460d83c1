// The halt warning: shown by the controller's watch timer while a window's
// close request stays unanswered by the event delivery (the script is busy or
// events are switched off), and removed by the next delivery round.
//
// For now a form without a window that records its showing, so that the
// controller's timing can be seen; the warning's own form replaces it.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

class TMOXHaltWarnForm
{
public:
    TMOXHaltWarnForm();
    ~TMOXHaltWarnForm();
    TMOXHaltWarnForm(const TMOXHaltWarnForm&) = delete;
    TMOXHaltWarnForm& operator=(const TMOXHaltWarnForm&) = delete;

    void Show() { Visible = true; }
    bool GetVisible() const { return Visible; }

    // How many warnings were made in this run.
    static zel_int GetCreatedCount();

private:
    bool Visible = false;
};

// The warning while it exists, else null.
extern TMOXHaltWarnForm* MOXHaltWarnForm;

} // namespace MOX
