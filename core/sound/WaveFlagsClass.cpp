// The script class "WaveFlags": the 16 loop flags of a wave buffer's loop
// manager as the properties "0" to "15", with "count" and reset(). A flags
// object reaches its buffer without holding a reference; once either is
// invalidated its flags read 0 and writes are ignored.

#include "core/sound/WaveFlagsClass.h"

#include "core/base/MOXAtExit.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/WaveIntf.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"

#include <string>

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

class tZELNC_WaveFlags final : public tZELNativeClass
{
public:
    tZELNC_WaveFlags() : tZELNativeClass(u"WaveFlags")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"WaveFlags");
        SetClassID(ClassID);
        RegisterMethod(u"finalize", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
            return ZEL_R_OK;
        });
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID, n, p, o);
        });
        RegisterMethod(u"reset", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tMOXWaveLoopManager* manager) {
                if (manager) manager->ResetFlags();
            });
        });
        RegisterProperty(
                u"count",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return With(o, [r](tMOXWaveLoopManager*) {
                        *r = static_cast<zel_int64>(tMOXWaveLoopManager::kFlagCount);
                    });
                },
                ZELNativeClassDenyWrite);
        RegisterFlag<0>();
    }
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_WaveFlags; }

private:
    template <typename Func>
    static zel_int With(iZELDispatch2* o, Func func)
    {
        return ZELWithNativeInstance<tZELNI_WaveFlags>(o, ClassID, [&](tZELNI_WaveFlags* ni) {
            func(ni->LoopManager());
            return ZEL_R_OK;
        });
    }

    // The properties "0" to "15", in order.
    template <int N>
    void RegisterFlag()
    {
        static const std::u16string name = [] {
            std::u16string n;
            for (const char c : std::to_string(N))
                n += static_cast<char16_t>(c);
            return n;
        }();
        RegisterProperty(
                name.c_str(),
                [](tZELVariant* r, iZELDispatch2* o) {
                    return With(o, [r](tMOXWaveLoopManager* manager) {
                        *r = static_cast<zel_int64>(manager ? manager->ReadFlag(N) : 0);
                    });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return With(o, [v](tMOXWaveLoopManager* manager) {
                        if (manager) manager->WriteFlag(N, static_cast<zel_int32>(v->AsInteger()));
                    });
                });
        if constexpr (N + 1 < tMOXWaveLoopManager::kFlagCount) RegisterFlag<N + 1>();
    }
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
    if (WaveFlagsClass() && ZELGetNativeInstance(flags, tZELNC_WaveFlags::ClassID, ni) >= 0 && ni)
        ni->Detach();
}

} // namespace MOX
