#include "script/runtime/ZELTextStream.h"

namespace ZEL {

tZELTextReadStreamHook ZELTextReadStreamHook = nullptr;
tZELTextWriteStreamHook ZELTextWriteStreamHook = nullptr;

} // namespace ZEL
