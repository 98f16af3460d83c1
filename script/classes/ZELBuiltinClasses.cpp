// Installs the built-in classes into the engine's table of class factories.

#include "script/runtime/ZELBuiltinClasses.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/classes/ZELException.h"

namespace ZEL {

void ZELInstallBuiltinClasses(tZELBuiltinClassFactory* factories)
{
    // Each built-in class adds its factory here as it is written, e.g.
    // factories[ZELBuiltinRegExp] = ZELCreateRegExpClass;
    factories[ZELBuiltinArray] = ZELCreateArrayClass;
    factories[ZELBuiltinDictionary] = ZELCreateDictionaryClass;
    factories[ZELBuiltinException] = ZELCreateExceptionClass;
    (void)factories;
}

} // namespace ZEL
