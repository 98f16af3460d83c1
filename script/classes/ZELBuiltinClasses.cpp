// Installs the built-in classes into the engine's table of class factories.

#include "script/runtime/ZELBuiltinClasses.h"

namespace ZEL {

void ZELInstallBuiltinClasses(tZELBuiltinClassFactory* factories)
{
    // Each built-in class adds its factory here as it is written, e.g.
    // factories[ZELBuiltinRegExp] = ZELCreateRegExpClass;
    (void)factories;
}

} // namespace ZEL
