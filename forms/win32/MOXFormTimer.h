// A form's timer: calls its handler every interval on the GUI thread through
// the message loop, while enabled. The timer's messages come to a hidden
// window of its own. An interval of 0 never ticks.

#pragma once

#include <windows.h>

#include <functional>

namespace MOX {

class TMOXTimer
{
public:
    TMOXTimer(UINT intervalMs, std::function<void()> onTimer);
    ~TMOXTimer();
    TMOXTimer(const TMOXTimer&) = delete;
    TMOXTimer& operator=(const TMOXTimer&) = delete;

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return Enabled; }
    // A running timer starts its new interval now.
    void SetInterval(UINT intervalMs);
    UINT GetInterval() const { return Interval; }

private:
    HWND Window = nullptr;
    UINT Interval;
    bool Enabled = false;
    std::function<void()> OnTimer;
};

} // namespace MOX
