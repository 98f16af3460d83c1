/*
 * Gives the hook its one definition, which starts as null.
 */
#include "script/runtime/ZELRandomBits.h"

namespace ZEL {

tZELRandomBits128Func ZELGetRandomBits128 = nullptr;

} // namespace ZEL
