/*
 * Puts small sound classes into the script engine so that tests can watch what fades, events and
 * filter chains do. The register function makes the class objects; each class's constructor
 * settles its class ID and then adds members whose lambdas look up the native instance by that ID.
 * SetVolume on the test buffers, calls to the filters and notes from scripts append to one static
 * text. Native tests get from a script object to its instance through two lookup functions, which
 * need the registration first, as the IDs are -1 until then.
 */
#include "tests/core/sound/MOXSoundTestClasses.h"

#include "core/base/MOXScriptManager.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "script/runtime/ZELRef.h"
#include "tests/core/MOXTestSupport.h"

namespace MOXTest {

using namespace MOX;
using namespace ZEL;

// A function-local static: one text for the whole process, kept from test to test, so whoever
// starts a new trace clears it.
std::string& SoundTrace()
{
    static std::string trace;
    return trace;
}

namespace {

// Adds a volume that is just a field to either buffer base. The value is kept unclamped, so the
// trace shows exactly what was passed in, even a fade target of -2147483648.
template <class tBase>
class tVolumeBuffer : public tBase
{
public:
    // This is how a fade's steps reach the trace; writing the Volume field directly leaves no
    // entry.
    void SetVolume(zel_int volume) override
    {
        Volume = volume;
        SoundTrace() += "v" + std::to_string(volume) + " ";
    }
    zel_int GetVolume() override { return Volume; }
    zel_int Volume = 0;
};

using tZELNI_TestSoundBuffer = tVolumeBuffer<tZELNI_SoundBuffer>;
using tZELNI_TestWaveBuffer = tVolumeBuffer<tZELNI_BaseWaveSoundBuffer>;

// The members both buffer classes have.
template <class tNC, class tNI>
void RegisterBufferMembers(tZELNativeClass& cls)
{
    cls.RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return ZELConstructNativeInstance(tNC::ClassID, n, p, o);
    });
    cls.RegisterMethod(u"finalize", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
        return ZEL_R_OK;
    });
    // Brings in the engine's own members, among them fade, stopFade and status, which the tests
    // call and which are not defined here.
    MOXRegisterSoundBufferMembers<tNC>(cls);
    cls.RegisterProperty(
            u"volume",
            [](tZELVariant* r, iZELDispatch2* o) {
                return ZELWithNativeInstance<tNI>(o, tNC::ClassID, [r](tNI* ni) {
                    *r = static_cast<zel_int64>(ni->Volume);
                    return ZEL_R_OK;
                });
            },
            [](const tZELVariant* v, iZELDispatch2* o) {
                return ZELWithNativeInstance<tNI>(o, tNC::ClassID, [v](tNI* ni) {
                    // Sets the field and does not call SetVolume, so a test can choose a starting
                    // volume without a v entry.
                    ni->Volume = static_cast<zel_int>(v->AsInteger());
                    return ZEL_R_OK;
                });
            });
    // The number is cast to the status as it is, which lets a test pass 7 and see it reported as
    // unknown. The event arrives before the call returns.
    cls.RegisterMethod(u"setStatus", [](tZELVariant*, zel_int, tZELVariant** p, iZELDispatch2* o) {
        return ZELWithNativeInstance<tNI>(o, tNC::ClassID, [p](tNI* ni) {
            ni->ChangeStatus(static_cast<tMOXSoundStatus>(p[0]->AsInteger()));
            return ZEL_R_OK;
        });
    });
    // Takes the same numbers, but the event waits in the queue until events are delivered.
    cls.RegisterMethod(
            u"setStatusQueued", [](tZELVariant*, zel_int, tZELVariant** p, iZELDispatch2* o) {
                return ZELWithNativeInstance<tNI>(o, tNC::ClassID, [p](tNI* ni) {
                    ni->ChangeStatusQueued(static_cast<tMOXSoundStatus>(p[0]->AsInteger()));
                    return ZEL_R_OK;
                });
            });
}

class tZELNC_TestSoundBuffer final : public tZELNativeClass
{
public:
    tZELNC_TestSoundBuffer() : tZELNativeClass(u"TestSoundBuffer")
    {
        // The ID is static, while a new class object is made at each registration: the first one
        // gets an ID, later ones find it set and reuse it.
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"TestSoundBuffer");
        SetClassID(ClassID);
        RegisterBufferMembers<tZELNC_TestSoundBuffer, tZELNI_TestSoundBuffer>(*this);
        // Static, so it is called on the class and needs no buffer; the owner's action in the
        // tests relies on that. Without an argument it adds nothing and still succeeds.
        RegisterMethod(
                u"note",
                [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*) {
                    if (n >= 1) SoundTrace() += U8(tZELString(*p[0])) + " ";
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
    }
    static inline zel_int32 ClassID = -1;

protected:
    // Must make the type given to RegisterBufferMembers, since the lambdas there fetch the
    // instance as that type.
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_TestSoundBuffer; }
};

class tZELNC_TestWaveBuffer final : public tZELNativeClass
{
public:
    tZELNC_TestWaveBuffer() : tZELNativeClass(u"TestWaveBuffer")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"TestWaveBuffer");
        SetClassID(ClassID);
        RegisterBufferMembers<tZELNC_TestWaveBuffer, tZELNI_TestWaveBuffer>(*this);
        RegisterProperty(
                u"filters",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return ZELWithNativeInstance<tZELNI_TestWaveBuffer>(
                            o, ClassID, [r](tZELNI_TestWaveBuffer* ni) {
                                iZELDispatch2* a = ni->GetFiltersArray();
                                *r = tZELVariant(a, a);
                                return ZEL_R_OK;
                            });
                },
                nullptr);
        RegisterProperty(
                u"labels",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return ZELWithNativeInstance<tZELNI_TestWaveBuffer>(
                            o, ClassID, [r](tZELNI_TestWaveBuffer* ni) {
                                iZELDispatch2* d = ni->GetWaveLabelsObject();
                                *r = tZELVariant(d, d);
                                return ZEL_R_OK;
                            });
                },
                nullptr);
    }
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_TestWaveBuffer; }
};

// A filter that passes the samples of its source on and says what it is
// told; like the engine's filters it serves one chain at a time, and
// Connect raises while it is attached.
class tZELNI_TestFilter final : public tZELNativeInstance,
                                public iMOXBasicWaveFilter,
                                public tMOXSampleAndLabelSource
{
public:
    // The name is optional; without one the trace entries start with the colon. Registering yields
    // the number that stands for this filter until the destructor takes it back.
    zel_int Construct(zel_int n, tZELVariant** p, iZELDispatch2*) override
    {
        if (n >= 1) Name = U8(tZELString(*p[0]));
        Handle = MOXRegisterWaveFilter(this);
        return ZEL_R_OK;
    }
    ~tZELNI_TestFilter() override { MOXUnregisterWaveFilter(Handle); }

    // Traces first and then checks, so a refused call leaves an entry too but keeps the old
    // Upstream. A filter B behind A notes B:connect<A. Returns itself as the source for whatever
    // comes next in the chain.
    tMOXSampleAndLabelSource* Connect(tMOXSampleAndLabelSource* source) override
    {
        // Null for a source that is not a test filter, which is then called loop.
        const auto* from = dynamic_cast<tZELNI_TestFilter*>(source);
        SoundTrace() += Name + ":connect<" + (from ? from->Name : "loop") + " ";
        if (Upstream) MOXThrowExceptionMessage(MOXCannotConnectMultipleWaveSoundBufferAtOnce);
        Upstream = source;
        return this;
    }
    // Lets go of the source, after which Connect is accepted again; it may also come without a
    // Connect before it.
    void Clear() override
    {
        SoundTrace() += Name + ":clear ";
        Upstream = nullptr;
    }
    void Update() override { SoundTrace() += Name + ":update "; }
    void Reset() override { SoundTrace() += Name + ":reset "; }
    // Belongs between Connect and Clear, while Upstream is set. Samples and segments come from the
    // source unchanged, and nothing is traced.
    void Decode(void* dest, zel_uint wanted, zel_uint& written,
                tMOXWaveSegmentQueue& segments) override
    {
        Upstream->Decode(dest, wanted, written, segments);
    }
    const tMOXWaveFormat& GetFormat() override { return Upstream->GetFormat(); }

    std::string Name;
    zel_int64 Handle = 0;
    // Not owned; null means the filter is free to be connected.
    tMOXSampleAndLabelSource* Upstream = nullptr;
};

class tZELNC_TestFilter final : public tZELNativeClass
{
public:
    tZELNC_TestFilter() : tZELNativeClass(u"TestFilter")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"TestFilter");
        SetClassID(ClassID);
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID, n, p, o);
        });
        // Gives the registered handle as a plain number. Writing is denied, so it stays the one
        // Construct received.
        RegisterProperty(
                u"interface",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return ZELWithNativeInstance<tZELNI_TestFilter>(o, ClassID,
                                                                    [r](tZELNI_TestFilter* ni) {
                                                                        *r = ni->Handle;
                                                                        return ZEL_R_OK;
                                                                    });
                },
                ZELNativeClassDenyWrite);
    }
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_TestFilter; }
};

// The engine's wave buffer with the members every sound buffer has; the
// tests drive it natively.
class tZELNC_TestEngineBuffer final : public tZELNativeClass
{
public:
    // Registers its members one by one, because RegisterBufferMembers reaches into the Volume
    // field that tVolumeBuffer adds.
    tZELNC_TestEngineBuffer() : tZELNativeClass(u"TestEngineBuffer")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"TestEngineBuffer");
        SetClassID(ClassID);
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID, n, p, o);
        });
        RegisterMethod(u"finalize", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
            return ZEL_R_OK;
        });
        MOXRegisterSoundBufferMembers<tZELNC_TestEngineBuffer>(*this);
        RegisterProperty(
                u"filters",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return ZELWithNativeInstance<tZELNI_WaveSoundBuffer>(
                            o, ClassID, [r](tZELNI_WaveSoundBuffer* ni) {
                                iZELDispatch2* a = ni->GetFiltersArray();
                                *r = tZELVariant(a, a);
                                return ZEL_R_OK;
                            });
                },
                nullptr);
        RegisterMethod(u"play", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return ZELWithNativeInstance<tZELNI_WaveSoundBuffer>(o, ClassID,
                                                                 [](tZELNI_WaveSoundBuffer* ni) {
                                                                     ni->Play();
                                                                     return ZEL_R_OK;
                                                                 });
        });
        RegisterMethod(u"stop", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return ZELWithNativeInstance<tZELNI_WaveSoundBuffer>(o, ClassID,
                                                                 [](tZELNI_WaveSoundBuffer* ni) {
                                                                     ni->Stop();
                                                                     return ZEL_R_OK;
                                                                 });
        });
    }
    static inline zel_int32 ClassID = -1;

protected:
    // The engine's class itself and not a tVolumeBuffer, so its volume changes leave no v entries.
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_WaveSoundBuffer; }
};

// Takes over the reference that came with new. The variant must hold the class before that
// reference is released, or nothing would keep it alive. ZEL_F_CREATE adds the member if the
// global object lacks it.
void SetGlobal(iZELDispatch2* global, const zel_char* name, tZELNativeClass* cls)
{
    tZELVariant value(static_cast<iZELDispatch2*>(cls));
    cls->Release();
    (void)global->SetMember(ZEL_F_CREATE, name, nullptr, &value, global);
}

} // namespace

void MOXRegisterSoundTestClasses()
{
    // Adopt takes over the reference the call returns, which is then released at the end of the
    // function.
    const tZELRef<iZELDispatch2> global = tZELRef<iZELDispatch2>::Adopt(MOXGetScriptDispatch());
    SetGlobal(global.Get(), u"TestSoundBuffer", new tZELNC_TestSoundBuffer);
    SetGlobal(global.Get(), u"TestWaveBuffer", new tZELNC_TestWaveBuffer);
    SetGlobal(global.Get(), u"TestFilter", new tZELNC_TestFilter);
    SetGlobal(global.Get(), u"TestEngineBuffer", new tZELNC_TestEngineBuffer);
    SoundTrace().clear();
}

// Gives null for an object of another class, which the lookup reports by a negative result. The
// pointer is borrowed and is good for as long as the script object keeps its instance.
tZELNI_BaseWaveSoundBuffer* TestWaveBufferOf(iZELDispatch2* object)
{
    tZELNI_TestWaveBuffer* ni = nullptr;
    if (ZELGetNativeInstance(object, tZELNC_TestWaveBuffer::ClassID, ni) < 0) return nullptr;
    return ni;
}

// Looks for the class ID of TestEngineBuffer, so a TestWaveBuffer object gives null here.
tZELNI_WaveSoundBuffer* EngineBufferOf(iZELDispatch2* object)
{
    tZELNI_WaveSoundBuffer* ni = nullptr;
    if (ZELGetNativeInstance(object, tZELNC_TestEngineBuffer::ClassID, ni) < 0) return nullptr;
    return ni;
}

} // namespace MOXTest
