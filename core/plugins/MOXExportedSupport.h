// The functions of the exported table that exist for plug-ins alone: a try
// block through which a module learns of engine errors without catching the
// engine's exceptions itself, objects put on the script's global object, the
// report of a missing engine function, the application's window and message
// loop, the count of modules loaded at start-up, and native script classes
// defined by a module. MD5, zlib and file versions are the engine's own
// (the table's rows call them directly).
//
// Engine errors are C++ exceptions of this toolchain: they cross the frames
// of modules built with the same compiler and run time only; a module of
// another compiler must call its code through MOXDoTryBlock.

#pragma once

#include "core/base/MOXMD5.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELString.h"

namespace MOX {

// What a module's catch function learns of an exception: its type ("eZEL"
// for engine errors, "unknown" for anything else) and its message.
struct tMOXExceptionDesc
{
    ZEL::tZELString type;
    ZEL::tZELString message;
};

// A module's functions, called in the C convention.
using tMOXTryBlockFunction = void (*)(void* data);
using tMOXCatchBlockFunction = bool (*)(void* data, const tMOXExceptionDesc& desc);
using tMOXFinallyBlockFunction = void (*)(void* data);

// The MD5 state as modules allocate it.
using MOX_md5_state_t = tMOXMD5State;

// Runs tryFunc(data). When it returns, the finally function runs (when
// given). When it raises, the finally function runs first, then the catch
// function with the exception's description; its true raises the same
// exception again, its false returns normally. A null catch function counts
// as one answering true: the exception goes on to the caller.
void MOXDoTryBlock(tMOXTryBlockFunction tryFunc, tMOXCatchBlockFunction catchFunc,
                   tMOXFinallyBlockFunction finallyFunc, void* data);

// Sets the member of the script's global object (created when absent) to
// the object, bound to no other; a null object stores a value holding no
// object. False when the member cannot be set or there is no engine.
bool MOXRegisterGlobalObject(const zel_char* name, ZEL::iZELDispatch2* object);
// Deletes the member; false when it is not there or there is no engine.
bool MOXRemoveGlobalObject(const zel_char* name);

// Raise MOXPluginUnboundFunctionError with the name.
[[noreturn]] void MOXThrowPluginUnboundFunctionError(const char* name);
[[noreturn]] void MOXThrowPluginUnboundFunctionError(const zel_char* name);

// The application's hidden window, its pending messages handled until none
// is left, and one turn of its message loop (MOXHostUI.h).
void* MOXGetApplicationWindowHandle();
void MOXProcessApplicationMessages();
void MOXHandleApplicationMessage();

// The number of modules the start-up search found; the plug-in loader sets
// it before it loads them.
zel_int MOXGetAutoLoadPluginCount();
void MOXSetAutoLoadPluginCount(zel_int count);

// A module's own native instances.
using tZELCreateNativeInstance = ZEL::iZELNativeInstance* (*)();

// A native script class defined by a module: the base class with the
// module's callback making each new instance's native part.
class tZELNativeClassForPlugin final : public ZEL::tZELNativeClass
{
public:
    tZELNativeClassForPlugin(const ZEL::tZELString& name, tZELCreateNativeInstance create)
        : tZELNativeClass(name), Create(create)
    {}
    ZEL::iZELNativeInstance* CreateNativeInstance() override { return Create ? Create() : nullptr; }

private:
    tZELCreateNativeInstance Create;
};

// A new class object with one reference for the caller.
tZELNativeClassForPlugin* ZELCreateNativeClassForPlugin(const ZEL::tZELString& name,
                                                        tZELCreateNativeInstance create);

} // namespace MOX
