// The script class "WaveFlags": the 16 loop flags of a wave buffer's loop
// manager as the properties "0" to "15", with "count" and reset(). A flags
// object reaches its buffer without holding a reference; once either is
// invalidated its flags read 0 and writes are ignored.

#include "core/sound/WaveFlagsClass.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXMemberTable.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/WaveIntf.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"

#include <iterator>

namespace MOX {

using namespace ZEL;

namespace {

// The unit that MOXInternalError names (the messages' own text, shared with
// the wave buffer's base), and its lines.
constexpr const zel_char* kWaveFlagsUnit = u"core/sound/WaveIntf";
constexpr zel_int kFlagsCreateLine = 468;
constexpr zel_int kFlagsBufferLine = 420;

class tZELNI_WaveFlags final : public tZELNativeInstance
{
public:
    zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2*) override
    {
        if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
        iZELDispatch2* object = params[0]->AsObjectNoAddRef();
        tZELNI_BaseWaveSoundBuffer* buffer = nullptr;
        if (!object || ZELGetNativeInstance(object, MOXGetWaveSoundBufferClassID(), buffer) < 0 ||
            !buffer)
            MOXThrowExceptionMessage(MOXInternalError, kWaveFlagsUnit, kFlagsBufferLine);
        Buffer = buffer;
        return ZEL_R_OK;
    }
    void Invalidate() override { Buffer = nullptr; }
    void Detach() { Buffer = nullptr; }

    tMOXWaveLoopManager* LoopManager() const { return Buffer ? Buffer->LoopManager : nullptr; }

private:
    // The buffer, no reference held; null once either is invalidated.
    tZELNI_BaseWaveSoundBuffer* Buffer = nullptr;
};

// The class's bodies; named apart from those of other classes built in one batch.
namespace WaveFlagsMembers {

zel_int32 gClassID = -1;

// The member's work on the loop manager of the object's buffer (null once
// either is invalidated); -1008 without a native instance.
template <typename Func>
zel_int With(iZELDispatch2* o, Func func)
{
    return ZELWithNativeInstance<tZELNI_WaveFlags>(o, gClassID, [&](tZELNI_WaveFlags* ni) {
        func(ni->LoopManager());
        return ZEL_R_OK;
    });
}

zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

// Argument 0 is the WaveSoundBuffer object.
zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELConstructNativeInstance(gClassID, n, p, o);
}

zel_int Reset(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tMOXWaveLoopManager* manager) {
        if (manager) manager->ResetFlags();
    });
}

zel_int GetCount(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tMOXWaveLoopManager*) {
        *r = static_cast<zel_int64>(tMOXWaveLoopManager::kFlagCount);
    });
}

// Flag N; 0 once the buffer is gone.
template <int N>
zel_int GetFlag(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tMOXWaveLoopManager* manager) {
        *r = static_cast<zel_int64>(manager ? manager->ReadFlag(N) : 0);
    });
}

// Writes to flag N are ignored once the buffer is gone.
template <int N>
zel_int SetFlag(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tMOXWaveLoopManager* manager) {
        if (manager) manager->WriteFlag(N, static_cast<zel_int32>(v->AsInteger()));
    });
}

constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", Finalize),
        MOXConstructor(u"WaveFlags", Construct, 1),
        MOXMethod(u"reset", Reset),
        MOXProperty(u"count", GetCount, nullptr),
        // The properties "0" to "15", in order.
        MOXProperty(u"0", GetFlag<0>, SetFlag<0>),
        MOXProperty(u"1", GetFlag<1>, SetFlag<1>),
        MOXProperty(u"2", GetFlag<2>, SetFlag<2>),
        MOXProperty(u"3", GetFlag<3>, SetFlag<3>),
        MOXProperty(u"4", GetFlag<4>, SetFlag<4>),
        MOXProperty(u"5", GetFlag<5>, SetFlag<5>),
        MOXProperty(u"6", GetFlag<6>, SetFlag<6>),
        MOXProperty(u"7", GetFlag<7>, SetFlag<7>),
        MOXProperty(u"8", GetFlag<8>, SetFlag<8>),
        MOXProperty(u"9", GetFlag<9>, SetFlag<9>),
        MOXProperty(u"10", GetFlag<10>, SetFlag<10>),
        MOXProperty(u"11", GetFlag<11>, SetFlag<11>),
        MOXProperty(u"12", GetFlag<12>, SetFlag<12>),
        MOXProperty(u"13", GetFlag<13>, SetFlag<13>),
        MOXProperty(u"14", GetFlag<14>, SetFlag<14>),
        MOXProperty(u"15", GetFlag<15>, SetFlag<15>),
};

// Four members before the flags, then one property per flag.
static_assert(std::size(kMembers) == 4 + tMOXWaveLoopManager::kFlagCount);

} // namespace WaveFlagsMembers

class tZELNC_WaveFlags final : public tZELNativeClass
{
public:
    tZELNC_WaveFlags() : tZELNativeClass(u"WaveFlags")
    {
        zel_int32& id = WaveFlagsMembers::gClassID;
        if (id < 0) id = ZELRegisterNativeClass(u"WaveFlags");
        SetClassID(id);
        MOXRegisterMembers(*this, WaveFlagsMembers::kMembers);
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_WaveFlags; }
};

// Made at the first flags object; released at exit, before the leak report
// counts the objects left. The holder itself is never destroyed: a static
// destructor would release the class after the engine has gone.
tZELRef<tZELNC_WaveFlags>& WaveFlagsClass()
{
    static auto* held = new tZELRef<tZELNC_WaveFlags>;
    return *held;
}

void ReleaseWaveFlagsClass()
{
    WaveFlagsClass().Reset();
}

} // namespace

void MOXMakeWaveFlagsClass()
{
    if (WaveFlagsClass()) return;
    WaveFlagsClass() = tZELRef<tZELNC_WaveFlags>::Adopt(new tZELNC_WaveFlags);
    MOXAddAtExitHandler(tMOXAtExitRow::WaveFlagsClass, ReleaseWaveFlagsClass);
}

iZELDispatch2* MOXGetWaveFlagsClass()
{
    MOXMakeWaveFlagsClass();
    return WaveFlagsClass().Get();
}

iZELDispatch2* MOXCreateWaveFlagsObject(iZELDispatch2* buffer)
{
    MOXMakeWaveFlagsClass();
    tZELVariant arg(buffer, buffer);
    tZELVariant* args[] = {&arg};
    iZELDispatch2* flags = nullptr;
    tZELNC_WaveFlags* cls = WaveFlagsClass().Get();
    if (cls->NewInstance(0, nullptr, nullptr, &flags, 1, args, cls) < 0 || !flags)
        MOXThrowExceptionMessage(MOXInternalError, kWaveFlagsUnit, kFlagsCreateLine);
    return flags;
}

void MOXDetachWaveFlagsObject(iZELDispatch2* flags)
{
    tZELNI_WaveFlags* ni = nullptr;
    if (WaveFlagsClass() && ZELGetNativeInstance(flags, WaveFlagsMembers::gClassID, ni) >= 0 && ni)
        ni->Detach();
}

} // namespace MOX
