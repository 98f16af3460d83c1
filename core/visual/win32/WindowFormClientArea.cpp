// The window form's client area as scripts see it: the inner size, which
// leaves out the border of a sunken scroll box, and the scroll bars.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/visual/win32/WindowFormInternal.h"

namespace MOX {

void TMOXWindowForm::SetInnerWidth(zel_int w)
{
    const zel_int value = GetInnerSunken() ? w + 2 * kMOXWindowFormSunkenBorder : w;
    SetClientWidth(value);
    InnerWidth = w;
    // A menu bar that wrapped changes the client area once more.
    if (GetClientWidth() != value) SetClientWidth(value);
}

void TMOXWindowForm::SetInnerHeight(zel_int h)
{
    const zel_int value = GetInnerSunken() ? h + 2 * kMOXWindowFormSunkenBorder : h;
    SetClientHeight(value);
    InnerHeight = h;
    if (GetClientHeight() != value) SetClientHeight(value);
}

void TMOXWindowForm::SetInnerSize(zel_int w, zel_int h)
{
    const zel_int border = GetInnerSunken() ? 2 * kMOXWindowFormSunkenBorder : 0;
    const zel_int vw = w + border, vh = h + border;
    SetClientWidth(vw);
    SetClientHeight(vh);
    InnerWidth = w;
    InnerHeight = h;
    if (GetClientWidth() != vw || GetClientHeight() != vh) SetClientSize(vw, vh);
}

zel_int TMOXWindowForm::GetInnerWidth() const
{
    return GetClientWidth() - (GetInnerSunken() ? 2 * kMOXWindowFormSunkenBorder : 0);
}

zel_int TMOXWindowForm::GetInnerHeight() const
{
    return GetClientHeight() - (GetInnerSunken() ? 2 * kMOXWindowFormSunkenBorder : 0);
}

void TMOXWindowForm::SetInnerSunken(bool sunken)
{
    ScrollBox->SetBorderSingle(sunken);
}

bool TMOXWindowForm::GetInnerSunken() const
{
    return ScrollBox->GetBorderSingle();
}

void TMOXWindowForm::SetShowScrollBars(bool show)
{
    ScrollBox->SetScrollBarsVisible(show);
    ScrollBox->SetColor(RGB(0, 0, 0), show);
}

bool TMOXWindowForm::GetShowScrollBars() const
{
    return ScrollBox->GetHorzScrollBarVisible() || ScrollBox->GetVertScrollBarVisible();
}

} // namespace MOX
