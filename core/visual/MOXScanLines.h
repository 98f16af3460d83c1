// The rows of a bitmap as the code that works on whole bitmaps reaches them:
// the bitmap class implements this, and so do the tests' stand-ins.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

class iMOXScanLines
{
public:
    virtual zel_int GetWidth() const = 0;
    virtual zel_int GetHeight() const = 0;
    // The address of the first pixel of a row, for reading. A row outside 0
    // to the height - 1 raises MOXScanLineRangeOver: row numbers reach here
    // from image readers and plug-ins.
    virtual const void* GetScanLine(zel_int row) const = 0;
    // The same for writing: a buffer the bitmap shares with others becomes
    // its own first.
    virtual void* GetScanLineForWrite(zel_int row) = 0;
    // The signed distance in bytes from one row's address to the next's
    // (negative for rows stored bottom-up).
    virtual zel_int GetPitch() const = 0;

protected:
    ~iMOXScanLines() = default;
};

} // namespace MOX
