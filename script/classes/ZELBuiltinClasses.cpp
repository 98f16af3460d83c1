// Installs the built-in classes into the engine's table of class factories.

#include "script/runtime/ZELBuiltinClasses.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDateClass.h"
#include "script/classes/ZELDictionary.h"
#include "script/classes/ZELException.h"
#include "script/classes/ZELMathClass.h"
#include "script/classes/ZELRandomGeneratorClass.h"
#include "script/classes/ZELRegExpClass.h"

namespace ZEL {

// The table is indexed by the built-in class enumerators, so it must reach the largest one used
// here. Only function addresses are stored; no class object exists until a factory is called.
void ZELInstallBuiltinClasses(tZELBuiltinClassFactory* factories)
{
    factories[ZELBuiltinArray] = ZELCreateArrayClass;
    factories[ZELBuiltinDictionary] = ZELCreateDictionaryClass;
    factories[ZELBuiltinDate] = ZELCreateDateClass;
    factories[ZELBuiltinMath] = ZELCreateMathClass;
    factories[ZELBuiltinRandomGenerator] = ZELCreateRandomGeneratorClass;
    factories[ZELBuiltinException] = ZELCreateExceptionClass;
    factories[ZELBuiltinRegExp] = ZELCreateRegExpClass;
}

void ZELShutdownBuiltinClasses()
{
    // The factory table is left filled, so this call is the whole of the shutdown.
    ZELRegExpClearLast();
}

} // namespace ZEL
