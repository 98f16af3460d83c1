// The script class `RegExp`: the class object, the native instance around
// the expression core (ZELRegExpCore.h), and what other parts reach of it.
//
// `RegExp.last` names the object of the last `test` or `exec` in the whole
// process and holds a counted reference to it. That object belongs to an
// engine, so the value must be dropped while the engine still exists: the
// engine calls ZELRegExpClearLast on its shut-down path. It is never released
// by static destruction (the engine is gone by then), so a process that does
// not shut its engine down leaves it to the operating system.
//
// Results of the library's search-effort limit become `eZELError` with the
// library's text here, with the match state unchanged.

#pragma once

#include "script/classes/ZELRegExpCore.h"
#include "script/runtime/ZELNativeClass.h"

namespace ZEL {

class tZELNI_RegExp : public tZELNativeInstance
{
public:
    tZELRegExpCore Core;
    // The Array of the last `test` or `exec` (object and this both the Array).
    tZELVariant Array;

    // Splits text into the elements 0, 1, 2... of array (created with the
    // flag ZEL_F_CREATE); a null array is made first and handed out through
    // the same pointer with one reference for the caller. `Array.split` by a
    // `RegExp` passes its own (emptied) Array.
    void Split(iZELDispatch2*& array, const tZELString& text, bool dropEmpty) const;
};

class tZELNC_RegExp : public tZELNativeClass
{
public:
    tZELNC_RegExp();

    // The class ID of "RegExp", registered by the first class object.
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_RegExp; }
};

// A new class object with one reference for the caller (the engine makes it
// the global "RegExp").
iZELDispatch2* ZELCreateRegExpClass();

// The `RegExp` native instance of a value's object, or null when the value
// holds no object or one that is no `RegExp` (`Array.split`'s test of its
// first argument).
[[nodiscard]] tZELNI_RegExp* ZELGetRegExpInstance(const tZELVariant& value);

// Drops `RegExp.last`; the engine calls it when it shuts down.
void ZELRegExpClearLast();

} // namespace ZEL
