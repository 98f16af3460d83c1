// The built-in classes that the engine object puts into every global object
// it creates: "Array", "Dictionary", "Date", "Math" (holding
// "RandomGenerator"), "Exception" and "RegExp", in that order.
//
// The runtime reaches their code only through this table of factories, so
// that the engine object does not depend on the classes' sources and tests can
// put stand-ins in their place. The built-in classes fill the table in
// ZELInstallBuiltinClasses (defined beside them, script/classes); the table is
// filled on the first call of ZELGetBuiltinClassFactory. A factory returns a
// new class object with one reference, owned by the caller.

#pragma once

#include "script/runtime/ZELDispatchIntf.h"

namespace ZEL {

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

} // namespace ZEL
