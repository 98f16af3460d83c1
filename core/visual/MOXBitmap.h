// The pixel buffer of bitmaps: a guarded block of pixels (MOXBitmapMemory.h)
// with its system header, shared by every bitmap that holds it until one of
// them writes. Pixels are 32-bit ARGB words (alpha in the top byte) or 8-bit
// grey or index bytes. Rows are stored bottom-up: row 0, the top row, is the
// last in memory, and the pointer to the pixels is that of the bottom row.
// A 32-bit row is padded to a multiple of 4 pixels, an 8-bit row to a
// multiple of 16 bytes, so every row starts on a 16-byte boundary.
//
// Buffers belong to the GUI thread; the draw-thread pool writes rows that
// the GUI thread handed it, never the counts.

#pragma once

#include "core/visual/MOXPlatformTypes.h"

#include <memory>

namespace MOX {

// What the bitmaps need of subsystems built on them, in one record: the host
// fills it at start-up, tests may put in their own (tMOXOverrideScope); a
// null member does nothing.
struct tMOXBitmapHooks
{
    // Before a buffer is made: reads the window options once.
    void (*InitWindowOptions)() = nullptr;
};
// Installs a record and answers the one it replaces.
tMOXBitmapHooks MOXExchangeOverrides(tMOXBitmapHooks hooks);
// Sets record to the one in force.
void MOXGetOverrides(tMOXBitmapHooks& record);

class tMOXBitmap
{
public:
    // A buffer of the size and depth (8, or 32 for any other value); its
    // pixels are not cleared. Raises MOXCannotAllocateBitmapBits.
    tMOXBitmap(zel_int width, zel_int height, zel_int bpp);
    // A private copy of the other's header and pixels.
    tMOXBitmap(const tMOXBitmap& other);
    tMOXBitmap& operator=(const tMOXBitmap&) = delete;

    // Plain counts: one per bitmap that holds the buffer; 1 when made.
    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0) delete this;
    }
    zel_int GetRefCount() const { return RefCount; }

    zel_int GetWidth() const { return Width; }
    zel_int GetHeight() const { return Height; }
    zel_int GetBPP() const { return BitmapInfo->bmiHeader.biBitCount; }
    zel_int GetPitchBytes() const { return PitchBytes; }
    zel_int GetPitchStep() const { return PitchStep; }
    // The bottom row: the start of the pixels (null without pixels).
    void* GetBits() const { return Bits; }
    // The header (and for 8 bits the grey palette after it).
    const tMOXBitmapInfo& GetBitmapInfo() const { return *BitmapInfo; }
    zel_int GetBitmapInfoSize() const { return BitmapInfoSize; }

    // The row counted from the top; a row outside 0 to the height - 1 raises
    // MOXScanLineRangeOver.
    void* GetScanLine(zel_int row) const;

private:
    struct tGlobalFree
    {
        void operator()(tMOXBitmapInfo* info) const;
    };

    // A destructor that meets a damaged guard leaves the error for the next
    // bitmap operation (MOXRaisePendingBitmapGuardError).
    ~tMOXBitmap();
    void Allocate(zel_int width, zel_int height, zel_int bpp);

    zel_int RefCount = 1;
    void* Bits = nullptr;
    std::unique_ptr<tMOXBitmapInfo, tGlobalFree> BitmapInfo;
    zel_int BitmapInfoSize = 0;
    zel_int PitchBytes = 0;
    zel_int PitchStep = 0;
    zel_int Width = 0;
    zel_int Height = 0;
};

} // namespace MOX
