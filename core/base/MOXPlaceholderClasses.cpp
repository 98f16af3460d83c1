// The classes and services of subsystems not built yet, as the script manager
// and its neighbours need them now. Each subsystem that arrives takes its
// entries out of this file.

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXPlaceholders.h"

namespace MOX {

using namespace ZEL;

namespace {

class tZELNC_Placeholder final : public tZELNativeClass
{
public:
    explicit tZELNC_Placeholder(const zel_char* name) : tZELNativeClass(name)
    {
        SetClassID(ZELRegisterNativeClass(name));
    }
};

} // namespace

tZELNativeClass* MOXCreatePlaceholderClass(const zel_char* name)
{
    return new tZELNC_Placeholder(name);
}

// ----- class objects

tZELNativeClass* MOXCreateNativeClass_CDDASoundBuffer()
{
    return MOXCreatePlaceholderClass(u"CDDASoundBuffer");
}

tZELNativeClass* MOXCreateNativeClass_MIDISoundBuffer()
{
    return MOXCreatePlaceholderClass(u"MIDISoundBuffer");
}

tZELNativeClass* MOXCreateNativeClass_Plugins()
{
    return MOXCreatePlaceholderClass(u"Plugins");
}

tZELNativeClass* MOXCreateNativeClass_MenuItem()
{
    return MOXCreatePlaceholderClass(u"MenuItem");
}

tZELNativeClass* MOXCreateNativeClass_VideoOverlay()
{
    return MOXCreatePlaceholderClass(u"VideoOverlay");
}

// ----- services

void MOXRestoreFullScreenAtActivation() {}
void MOXRestoreWindowFormsAtActivation() {}
void MOXHideWindowFormsAtInactivation() {}
void MOXMinimizeFullScreenAtInactivation() {}

bool MOXGetPadKeyState(zel_uint, bool)
{
    return false;
}

bool MOXIsAnyWindowFullScreen()
{
    return false;
}

} // namespace MOX
