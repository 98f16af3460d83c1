// Object tracking as the objects see it. While the debug object hash map is on
// (the host's "-debug" switch), the engine's objects tell it when they are
// made and freed, what type of object they are and when they start being
// deleted. The object hash map installs a tracker that receives these calls;
// while none is installed every call below costs one test of a pointer.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

// Flags of a tracked object.
inline constexpr zel_uint32 ZEL_OHMF_CREATED = 1;
inline constexpr zel_uint32 ZEL_OHMF_DELETING = 4;

class iZELObjectTracker
{
public:
    virtual void Add(void* object) = 0;
    virtual void Remove(void* object) = 0;
    virtual void SetTypeName(void* object, const tZELString& name) = 0;
    // Flags = (Flags & ~mask) | (mask & value).
    virtual void SetFlags(void* object, zel_uint32 mask, zel_uint32 value) = 0;

protected:
    ~iZELObjectTracker() = default;
};

// Installed by the object hash map while it exists or a log is attached; null
// otherwise.
extern iZELObjectTracker* ZELObjectTracker;

inline bool ZELObjectMapEnabled()
{
    return ZELObjectTracker != nullptr;
}

inline void ZELObjectMapAdd(void* object)
{
    if (ZELObjectTracker) ZELObjectTracker->Add(object);
}

inline void ZELObjectMapRemove(void* object)
{
    if (ZELObjectTracker) ZELObjectTracker->Remove(object);
}

inline void ZELObjectMapSetTypeName(void* object, const tZELString& name)
{
    if (ZELObjectTracker) ZELObjectTracker->SetTypeName(object, name);
}

inline void ZELObjectMapSetFlags(void* object, zel_uint32 mask, zel_uint32 value)
{
    if (ZELObjectTracker) ZELObjectTracker->SetFlags(object, mask, value);
}

} // namespace ZEL
