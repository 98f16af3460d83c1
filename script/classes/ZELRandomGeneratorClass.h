// The script class `RandomGenerator` (reached by scripts as
// `Math.RandomGenerator`): one MT19937 generator per object, seeded from the
// engine's random-bits hook (ZELRandomBits.h), from a number or from a state
// saved by `serialize` (see ZELMersenneTwister.h for the saved form and the
// states accepted back).

#pragma once

#include "script/classes/ZELMersenneTwister.h"
#include "script/runtime/ZELNativeClass.h"

namespace ZEL {

class tZELNI_RandomGenerator : public tZELNativeInstance
{
public:
    tZELRandomGeneratorCore Generator;

    // `randomize` and the constructor: no argument seeds from the random-bits
    // hook (the clock while it is not set), a value that is no object from
    // its 64-bit integer, an object restores the state it holds (raising
    // ZELNotReconstructiveRandomizeData, generator unchanged, when it cannot).
    void Randomize(zel_int numparams, tZELVariant** params);
};

class tZELNC_RandomGenerator : public tZELNativeClass
{
public:
    tZELNC_RandomGenerator();

    // The class ID of "RandomGenerator", registered by the first class object.
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_RandomGenerator; }
};

// A new class object with one reference for the caller (the engine stores it
// in the Math class object as "RandomGenerator").
iZELDispatch2* ZELCreateRandomGeneratorClass();

} // namespace ZEL
