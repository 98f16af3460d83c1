/*
 * Keeps one factory for each built-in class in a table that is installed when a getter or setter
 * first needs it. Both go through Table(), so a factory set before the first lookup replaces the
 * real one and is not overwritten later.
 */
#include "script/runtime/ZELBuiltinClasses.h"

namespace ZEL {

namespace {

struct tFactoryTable
{
    tZELBuiltinClassFactory Factories[ZELBuiltinClassCount] = {};
    tFactoryTable() { ZELInstallBuiltinClasses(Factories); }
};

// Filled on first use, after every static object the classes may rely on.
tFactoryTable& Table()
{
    // The language runs this initialization once even if threads arrive together; later changes to
    // the entries take no lock.
    static tFactoryTable table;
    return table;
}

} // namespace

const zel_char* ZELGetBuiltinClassName(tZELBuiltinClassIndex index)
{
    // The order must follow the enumerators; a missing name would leave a null at the end without
    // a compile error.
    static const zel_char* const kNames[ZELBuiltinClassCount] = {
            u"Array", u"Dictionary", u"Date", u"Math", u"RandomGenerator", u"Exception", u"RegExp"};
    if (index < 0 || index >= ZELBuiltinClassCount) return nullptr;
    return kNames[index];
}

tZELBuiltinClassFactory ZELGetBuiltinClassFactory(tZELBuiltinClassIndex index)
{
    if (index < 0 || index >= ZELBuiltinClassCount) return nullptr;
    return Table().Factories[index];
}

tZELBuiltinClassFactory ZELSetBuiltinClassFactory(tZELBuiltinClassIndex index,
                                                  tZELBuiltinClassFactory factory)
{
    if (index < 0 || index >= ZELBuiltinClassCount) return nullptr;
    tZELBuiltinClassFactory old = Table().Factories[index];
    Table().Factories[index] = factory;
    return old;
}

} // namespace ZEL
