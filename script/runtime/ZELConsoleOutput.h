// The receiver of the engine's console lines and dumps, implemented by the
// host (a log gateway, a dump file) or by tests.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

class iZELConsoleOutput
{
public:
    virtual void Write(const zel_char* text) = 0;
    virtual void WriteLine(const zel_char* line) = 0;

protected:
    ~iZELConsoleOutput() = default;
};

} // namespace ZEL
