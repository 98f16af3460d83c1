/*
 * Support functions that plugins and the host share: running callbacks under C++ exception
 * handling, putting objects into the script's global object and taking them out, raising the error
 * for an unknown function, reaching the host's window and message loop, and creating native
 * classes. Most are thin and pass the call on to the script dispatch, the host UI or the message
 * throwers. The one piece of state kept here is the count of automatically loaded plugins.
 */
#include "core/plugins/MOXExportedSupport.h"

#include "core/base/MOXHostUI.h"
#include "core/base/MOXScriptManager.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELVariant.h"

#include <atomic>
#include <exception>

using namespace ZEL;

namespace MOX {

namespace {

// Atomic, so that it can be read and set from different threads without a lock. It is zero until
// MOXSetAutoLoadPluginCount is called.
std::atomic<zel_int> gAutoLoadPluginCount{0};

// Holds the global object's reference for the length of one call.
struct tGlobalObject
{
    tGlobalObject() : Object(MOXGetScriptDispatch()) {}
    ~tGlobalObject()
    {
        // The pointer is null when there is no global object to be had, so there is nothing to
        // give back. Callers test Object for the same reason before using it.
        if (Object) Object->Release();
    }
    // Copying is forbidden because two copies would each release the one reference that was
    // obtained.
    tGlobalObject(const tGlobalObject&) = delete;
    tGlobalObject& operator=(const tGlobalObject&) = delete;
    iZELDispatch2* Object;
};

} // namespace

// Runs tryFunc and turns a C++ exception from it into a call of catchFunc with a description. The
// same data pointer goes to all the callbacks. catchFunc and finallyFunc may be null, but tryFunc
// is called without a test and must be given. After an exception finallyFunc comes before
// catchFunc, the reverse of the usual order in languages with a finally block, so catchFunc must
// not rely on anything finallyFunc has released.
void MOXDoTryBlock(tMOXTryBlockFunction tryFunc, tMOXCatchBlockFunction catchFunc,
                   tMOXFinallyBlockFunction finallyFunc, void* data)
{
    tMOXExceptionDesc desc;
    try {
        tryFunc(data);
        if (finallyFunc) finallyFunc(data);
        return;
    } catch (const eZEL& e) {
        if (finallyFunc) finallyFunc(data);
        desc.type = u"eZEL";
        desc.message = e.GetMessage();
        // The result of catchFunc decides: true sends the exception on, false ends it here and the
        // function returns normally. With no catchFunc it is always sent on. The bare throw passes
        // on the original object, so an outer handler still sees its full type, not just the eZEL
        // part.
        if (!catchFunc || catchFunc(data, desc)) throw;
    } catch (...) {
        if (finallyFunc) finallyFunc(data);
        desc.type = u"unknown";
        if (!catchFunc || catchFunc(data, desc)) throw;
    }
}

bool MOXRegisterGlobalObject(const zel_char* name, iZELDispatch2* object)
{
    tZELVariant value(object, nullptr);
    tGlobalObject global;
    // Failure is reported by the result, not by an exception from here: false means either that
    // there is no global object or that setting the member gave a negative code. Zero and positive
    // codes count as success.
    if (!global.Object) return false;
    const zel_int hr = global.Object->SetMember(ZEL_F_CREATE, name, nullptr, &value, global.Object);
    return hr >= 0;
}

bool MOXRemoveGlobalObject(const zel_char* name)
{
    tGlobalObject global;
    if (!global.Object) return false;
    // Asks the global object to drop the member called name. A negative code, whatever the cause,
    // becomes false, so the caller cannot tell the reasons apart.
    const zel_int hr = global.Object->DeleteMember(0, name, nullptr, global.Object);
    return hr >= 0;
}

void MOXThrowPluginUnboundFunctionError(const char* name)
{
    // The narrow name is converted to a script string and takes the place of %1 in the message.
    // The call ends in a throw and does not return to the caller. The overload below does the same
    // for a UTF-16 name.
    MOXThrowExceptionMessage(MOXPluginUnboundFunctionError, tZELString(name));
}

void MOXThrowPluginUnboundFunctionError(const zel_char* name)
{
    MOXThrowExceptionMessage(MOXPluginUnboundFunctionError, tZELString(name));
}

void* MOXGetApplicationWindowHandle()
{
    return MOXGetHostUI().GetApplicationWindowHandle();
}

void MOXProcessApplicationMessages()
{
    MOXGetHostUI().ProcessMessages();
}

void MOXHandleApplicationMessage()
{
    MOXGetHostUI().HandleApplicationMessage();
}

zel_int MOXGetAutoLoadPluginCount()
{
    return gAutoLoadPluginCount.load();
}

void MOXSetAutoLoadPluginCount(zel_int count)
{
    // Replaces the count and does not add to it, so the caller passes the full total.
    gAutoLoadPluginCount.store(count);
}

tZELNativeClassForPlugin* ZELCreateNativeClassForPlugin(const tZELString& name,
                                                        tZELCreateNativeInstance create)
{
    // The new object is handed to the caller as a plain pointer; nothing here keeps it or deletes
    // it later.
    return new tZELNativeClassForPlugin(name, create);
}

} // namespace MOX
