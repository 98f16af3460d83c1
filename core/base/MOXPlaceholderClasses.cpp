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

tZELNativeClass* MOXCreateNativeClass_Layer()
{
    return MOXCreatePlaceholderClass(u"Layer");
}

tZELNativeClass* MOXCreateNativeClass_CDDASoundBuffer()
{
    return MOXCreatePlaceholderClass(u"CDDASoundBuffer");
}

tZELNativeClass* MOXCreateNativeClass_MIDISoundBuffer()
{
    return MOXCreatePlaceholderClass(u"MIDISoundBuffer");
}

tZELNativeClass* MOXCreateNativeClass_Timer()
{
    return MOXCreatePlaceholderClass(u"Timer");
}

tZELNativeClass* MOXCreateNativeClass_AsyncTrigger()
{
    return MOXCreatePlaceholderClass(u"AsyncTrigger");
}

tZELNativeClass* MOXCreateNativeClassSystem()
{
    return MOXCreatePlaceholderClass(u"System");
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

tZELNativeClass* MOXCreateNativeClass_Pad()
{
    return MOXCreatePlaceholderClass(u"Pad");
}

tZELNativeClass* MOXCreateNativeClass_Clipboard()
{
    return MOXCreatePlaceholderClass(u"Clipboard");
}

tZELNativeClass* MOXCreateNativeClass_NOVParser()
{
    return MOXCreatePlaceholderClass(u"NOVParser");
}

tZELNativeClass* MOXCreateNativeClass_WaveSoundBuffer()
{
    return MOXCreatePlaceholderClass(u"WaveSoundBuffer");
}

tZELNativeClass* MOXCreateNativeClass_PhaseVocoder()
{
    return MOXCreatePlaceholderClass(u"PhaseVocoder");
}

tZELNativeClass* MOXCreateNativeClass_Window()
{
    return MOXCreatePlaceholderClass(u"Window");
}

tZELNativeClass* MOXCreateNativeClass_PassThroughDrawDevice()
{
    return MOXCreatePlaceholderClass(u"PassThroughDrawDevice");
}

// ----- services

zel_int MOXGetWindowCount()
{
    return 0;
}

bool MOXGetExitOnNoWindowStartup()
{
    return true;
}

bool MOXGetExitOnWindowClose()
{
    return true;
}

} // namespace MOX
