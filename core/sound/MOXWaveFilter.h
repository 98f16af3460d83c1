// Wave filters: objects that a script puts into a wave buffer's "filters"
// array to transform its sound while it is decoded. A filter reads from the
// source before it and is a source for the next stage; the buffer connects
// its filters behind its loop manager when it opens a sound.
//
// A filter object tells the buffer its interface through its member
// "interface", an integer. That integer is a handle of the registry below,
// never an address taken from a script: a buffer takes only handles that a
// live filter registered and skips any other value like an unreadable
// "interface". Handles are never 0 and never reused, and are alike in the
// 32-bit and 64-bit programs. Filter classes that plug-in modules make pass
// the address of their interface instead; the plug-in host admits those
// objects under their addresses (MOXAdmitWaveFilter).

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

class tMOXSampleAndLabelSource;

// The virtual slots, in this order, are what plug-in filters implement.
class iMOXBasicWaveFilter
{
public:
    // Attaches the filter behind source; answers the source the next stage
    // reads. Raises an error when the filter cannot be attached.
    virtual tMOXSampleAndLabelSource* Connect(tMOXSampleAndLabelSource* source) = 0;
    // Detaches the filter and drops what it buffered.
    virtual void Clear() = 0;
    // Applies the parameters changed since the last call.
    virtual void Update() = 0;
    // Drops buffered samples and labels; stays attached.
    virtual void Reset() = 0;

protected:
    ~iMOXBasicWaveFilter() = default;
};

// A new handle for a live filter (the filter's "interface").
[[nodiscard]] zel_int64 MOXRegisterWaveFilter(iMOXBasicWaveFilter* filter);
// The filter under its own address as handle; false when that value is
// taken.
[[nodiscard]] bool MOXAdmitWaveFilter(iMOXBasicWaveFilter* filter);
// Forgets the handle (the filter is going away); unknown handles are ignored.
void MOXUnregisterWaveFilter(zel_int64 handle);
// The filter of a handle; null for one that no live filter holds.
iMOXBasicWaveFilter* MOXFindWaveFilter(zel_int64 handle);

} // namespace MOX
