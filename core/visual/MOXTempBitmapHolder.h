// The temporary bitmaps of the layers, one holder for the process while any
// layer lives: the 32x32 transparent white bitmap (0x00FFFFFF) whose pixels
// every new layer image shares, and a pool of 32-bit bitmaps that composition
// borrows by nesting depth, so that steady drawing allocates no pixels.
//
// Every use holds a reference on the holder (tMOXTempBitmapHolderRef): the
// first makes it, the last destroys it with its pool. A pool bitmap is lent
// only through tMOXTempBitmapLender, which gives it back when it goes, an
// exception included; widths are made even and a lent bitmap never shrinks;
// the pool is trimmed only by compact events of level 10 or more.
//
// GUI thread only.

#pragma once

#include "core/base/MOXCompactHook.h"
#include "core/visual/MOXBaseBitmap.h"

#include <memory>
#include <vector>

namespace MOX {

class tMOXTempBitmapHolder final : public iMOXCompactEventCallback
{
public:
    const tMOXBaseBitmap& GetInitialBitmap() const { return InitialBitmap; }
    void OnCompact(zel_int level) override;

    // Inspection: whether a holder exists, how many pool bitmaps are lent,
    // and the pool's bitmaps.
    static bool Exists();
    static zel_int GetInUseCount();
    static zel_int GetPoolCount();
    static const tMOXBaseBitmap* GetPoolBitmap(zel_int index);

private:
    friend class tMOXTempBitmapHolderRef;
    friend class tMOXTempBitmapLender;

    tMOXTempBitmapHolder();
    ~tMOXTempBitmapHolder();

    tMOXBaseBitmap* Lend(zel_int width, zel_int height);
    tMOXBaseBitmap* LendExact(zel_int width, zel_int height);
    void GiveBack(bool exact);

    tMOXBaseBitmap InitialBitmap;
    std::vector<std::unique_ptr<tMOXBaseBitmap>> Pool;
    zel_int InUse = 0;
    // Bitmaps of exactly the size asked for, for borrowers that show their
    // size to others (transition handlers); by nesting depth as well.
    std::vector<std::unique_ptr<tMOXBaseBitmap>> ExactPool;
    zel_int ExactInUse = 0;
    bool CompactHookRegistered = false;
    zel_int RefCount = 1;
};

// One reference on the holder.
class tMOXTempBitmapHolderRef
{
public:
    tMOXTempBitmapHolderRef();
    ~tMOXTempBitmapHolderRef();
    tMOXTempBitmapHolderRef(const tMOXTempBitmapHolderRef&);
    tMOXTempBitmapHolderRef& operator=(const tMOXTempBitmapHolderRef&) = delete;

    tMOXTempBitmapHolder* operator->() const { return Holder; }
    tMOXTempBitmapHolder& operator*() const { return *Holder; }

private:
    tMOXTempBitmapHolder* Holder;
};

// The initial bitmap for a borrower (transitions) that may outlive every
// layer: the holder lives at least as long as the borrow.
class tMOXInitialBitmapBorrow
{
public:
    const tMOXBaseBitmap& Get() const { return Holder->GetInitialBitmap(); }

private:
    tMOXTempBitmapHolderRef Holder;
};

// A pool bitmap of at least width (made even) x height, lent for the
// lender's life; its pixels are undefined. An exact lender's bitmap has
// exactly the size (one of another size is resized without its pixels).
class tMOXTempBitmapLender
{
public:
    tMOXTempBitmapLender(zel_int width, zel_int height, bool exact = false);
    ~tMOXTempBitmapLender();
    tMOXTempBitmapLender(const tMOXTempBitmapLender&) = delete;
    tMOXTempBitmapLender& operator=(const tMOXTempBitmapLender&) = delete;

    tMOXBaseBitmap& Get() const { return *Bitmap; }

private:
    tMOXTempBitmapHolderRef Holder;
    bool Exact;
    tMOXBaseBitmap* Bitmap;
};

} // namespace MOX
