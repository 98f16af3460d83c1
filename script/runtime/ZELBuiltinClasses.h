// The built-in classes that the engine object puts into every global object
// it creates: "Array", "Dictionary", "Date", "Math" (holding
// "RandomGenerator"), "Exception" and "RegExp", in that order.
//
// The runtime, the virtual machine and the compiler reach their code only
// through this table of factories and the few functions declared below, so
// that none of them depends on the classes' sources and tests can put
// stand-ins in the table. The built-in classes fill the table in
// ZELInstallBuiltinClasses and define the functions (script/classes); the
// table is filled on the first call of ZELGetBuiltinClassFactory. A factory
// returns a new class object with one reference, owned by the caller.

#pragma once

#include "script/runtime/ZELDispatchIntf.h"

namespace ZEL {

class tZELVariant;

enum tZELBuiltinClassIndex
{
    ZELBuiltinArray,
    ZELBuiltinDictionary,
    ZELBuiltinDate,
    ZELBuiltinMath,
    ZELBuiltinRandomGenerator, // a member of the Math class object
    ZELBuiltinException,
    ZELBuiltinRegExp,
    ZELBuiltinClassCount
};

using tZELBuiltinClassFactory = iZELDispatch2* (*)();

// The script name of a built-in class ("Array" ... "RegExp"); null outside the
// table.
const zel_char* ZELGetBuiltinClassName(tZELBuiltinClassIndex index);

// The factory of one built-in class; null while no class is installed there.
[[nodiscard]] tZELBuiltinClassFactory ZELGetBuiltinClassFactory(tZELBuiltinClassIndex index);

// Replaces a factory (tests install stand-ins; null removes the class).
// Answers the previous one.
tZELBuiltinClassFactory ZELSetBuiltinClassFactory(tZELBuiltinClassIndex index,
                                                  tZELBuiltinClassFactory factory);

// Fills the table (ZELBuiltinClassCount entries, all null) with the real
// classes; defined by the built-in classes.
void ZELInstallBuiltinClasses(tZELBuiltinClassFactory* factories);

// Drops what the built-in classes keep across scripts (such as the last
// regular-expression match); the engine calls it when it shuts down, while
// everything those values refer to still exists. Defined by the built-in
// classes.
void ZELShutdownBuiltinClasses();

// ----- Arrays and Dictionaries for native code (also offered to plug-ins)

// A new empty Array with one reference for the caller. The class object used
// is made on the first call and kept for the life of the process; when
// classOut is not null it receives that class object with a reference added.
iZELDispatch2* ZELCreateArrayObject(iZELDispatch2** classOut = nullptr);
// The item count; raises ZELSpecifyArray for an object that is no Array.
zel_int ZELGetArrayElementCount(iZELDispatch2* array);
// Copies the items from start on, at most count of them (a negative count:
// all), into dest[0], dest[1], ... (references shared); answers the number
// copied, 0 when start is not below the count. Raises ZELSpecifyArray for an
// object that is no Array.
zel_int ZELCopyArrayElementTo(iZELDispatch2* array, tZELVariant* dest, zel_uint start,
                              zel_int count);
// A new empty Dictionary with one reference for the caller; the class object
// used is made on the first call and kept for the life of the process. When
// classOut is not null it receives that class object with a reference added.
iZELDispatch2* ZELCreateDictionaryObject(iZELDispatch2** classOut = nullptr);

// ----- The run time's random words

// One step of the run time's 15-bit generator (0 to 32767), on the calling
// thread's state that Math.random shares; defined with Math
// (ZELMathCore.h). Native code draws its own pseudo-random words from it.
zel_int ZELRand15();

} // namespace ZEL
