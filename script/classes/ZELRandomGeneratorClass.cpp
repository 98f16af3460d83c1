/*
 * Makes the generator core usable from scripts: a script object carries a native instance that
 * owns one core, and the registered methods fetch that instance before they seed, draw or save.
 * The constructor and `randomize` share one seeding path, which picks random bits, the clock, an
 * integer or a saved state by the count and type of the arguments. The four drawing methods share
 * one helper, so the core advances the same way in each. `serialize` builds a dictionary with the
 * three member names that the restoring path reads back.
 */
#include "script/classes/ZELRandomGeneratorClass.h"

#include "script/classes/ZELDictionary.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELMemberValue.h"
#include "script/runtime/ZELRandomBits.h"

#include <string_view>

namespace ZEL {

namespace {

template <typename FuncT>
zel_int WithGenerator(iZELDispatch2* objthis, FuncT&& func)
{
    return ZELWithNativeInstance<tZELNI_RandomGenerator>(objthis, tZELNC_RandomGenerator::ClassID,
                                                         func);
}

// A member of a saved state; one that is missing or cannot be read ends the
// restore.
tZELVariant ReadStateMember(const tZELHeldClosure& saved, const zel_char* name)
{
    tZELVariant value;
    const zel_int hr = saved.Object->GetMember(ZEL_F_EXISTING_ONLY, name, nullptr, &value,
                                               saved.This(saved.Object));
    if (hr < 0) ZELThrowError(ZELNotReconstructiveRandomizeData);
    return value;
}

// Reads all three members before it touches the generator, so an error halfway through leaves the
// old sequence running.
void Restore(tZELRandomGeneratorCore& generator, const tZELVariant& savedValue)
{
    const tZELHeldClosure saved(savedValue);
    if (!saved.Object) ZELThrowError(ZELNotReconstructiveRandomizeData);
    bool restored = false;
    try {
        const tZELString state(ReadStateMember(saved, u"state"));
        const zel_int64 left = ReadStateMember(saved, u"left").AsInteger();
        const zel_int64 next = ReadStateMember(saved, u"next").AsInteger();
        restored =
                generator.Restore({state.c_str(), static_cast<size_t>(state.GetLen())}, left, next);
    } catch (const eZEL&) {
        // Whatever went wrong, the one message below tells it.
    }
    if (!restored) ZELThrowError(ZELNotReconstructiveRandomizeData);
}

void SetDictionaryEntry(iZELDispatch2* dictionary, const zel_char* name, const tZELVariant& value)
{
    ZELThrowFromResultCode(dictionary->SetMember(ZEL_F_CREATE, name, nullptr, &value, dictionary),
                           name);
}

// An output method: the generator advances also when the result is
// discarded.
template <typename DrawT>
zel_int Draw(tZELVariant* r, iZELDispatch2* o, DrawT draw)
{
    return WithGenerator(o, [&](tZELNI_RandomGenerator* ni) {
        const tZELVariant value = draw(ni->Generator);
        if (r) *r = value;
        return ZEL_R_OK;
    });
}

} // namespace

void tZELNI_RandomGenerator::Randomize(zel_int numparams, tZELVariant** params)
{
    // Only an absent argument selects the hook or the clock. An explicit void argument counts as
    // one, is no object, and so seeds as the integer 0.
    if (numparams == 0) {
        if (ZELGetRandomBits128) {
            std::array<zel_uint8, 32> bits;
            // One call fills 16 bytes, so the second call starts at offset 16 to complete the 32.
            ZELGetRandomBits128(bits.data());
            ZELGetRandomBits128(bits.data() + 16);
            Generator.SeedWithRandomBits(bits);
        } else {
            Generator.SeedWithTime();
        }
    } else if (params[0]->Type() != vtObject) {
        Generator.SeedWithInteger(params[0]->AsInteger());
    } else {
        Restore(Generator, *params[0]);
    }
}

tZELNC_RandomGenerator::tZELNC_RandomGenerator() : tZELNativeClass(u"RandomGenerator")
{
    // The ID is static and registered once; a second class object reuses it, so that instances
    // made through either are found by the same ID.
    if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"RandomGenerator");
    SetClassID(ClassID);

    RegisterMethod(u"finalize",
                   [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; });
    RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        // The native instance must be attached first, because WithGenerator looks it up by
        // ClassID. The arguments are then used a second time, as the first seed.
        if (const zel_int hr = ZELConstructNativeInstance(ClassID, n, p, o); hr < 0) return hr;
        return WithGenerator(o, [&](tZELNI_RandomGenerator* ni) {
            ni->Randomize(n, p);
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"randomize", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithGenerator(o, [&](tZELNI_RandomGenerator* ni) {
            ni->Randomize(n, p);
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"random", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
        return Draw(r, o, [](tZELRandomGeneratorCore& g) {
            ZELMaskFPUExceptions();
            return tZELVariant(g.Random());
        });
    });
    RegisterMethod(u"random32", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
        return Draw(r, o, [](tZELRandomGeneratorCore& g) {
            return tZELVariant(static_cast<zel_int64>(g.Random32()));
        });
    });
    RegisterMethod(u"random63", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
        return Draw(r, o, [](tZELRandomGeneratorCore& g) {
            // Bit 63 is already clear, so the signed result is never negative.
            return tZELVariant(static_cast<zel_int64>(g.Random63()));
        });
    });
    RegisterMethod(u"random64", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
        return Draw(r, o, [](tZELRandomGeneratorCore& g) {
            // Scripts get the same 64 bits as a signed integer: an output with all bits set
            // arrives as -1.
            return tZELVariant(static_cast<zel_int64>(g.Random64()));
        });
    });
    RegisterMethod(u"serialize", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
        return WithGenerator(o, [&](tZELNI_RandomGenerator* ni) {
            // Saving draws nothing, so the whole step can be skipped when the result is not
            // wanted.
            if (!r) return ZEL_R_OK;
            tZELString state;
            zel_int32 left = 0, next = 0;
            // An object whose constructor never ran has nothing to save.
            if (!ni->Generator.Serialize(state, left, next)) return ZEL_R_OK;
            iZELDispatch2* dictionary = ZELCreateDictionaryObject();
            // The variant holds its own reference, so the one from creation is given up at once.
            // If storing an entry raises, the variant's destructor drops the dictionary.
            const tZELVariant value(dictionary, dictionary);
            dictionary->Release();
            SetDictionaryEntry(dictionary, u"state", state);
            SetDictionaryEntry(dictionary, u"left", left);
            SetDictionaryEntry(dictionary, u"next", next);
            *r = value;
            return ZEL_R_OK;
        });
    });
}

iZELDispatch2* ZELCreateRandomGeneratorClass()
{
    return new tZELNC_RandomGenerator;
}

} // namespace ZEL
