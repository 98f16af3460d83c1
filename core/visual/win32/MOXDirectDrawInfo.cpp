/*
 * Logs one line with the display driver's description, file and version, which it asks of the
 * DirectDraw 7 interface of the shared DirectDraw object. If a step fails, it returns without
 * logging.
 */
#include "core/visual/win32/MOXDirectDrawInfo.h"

#include "core/base/MOXLog.h"
#include "core/base/win32/MOXDirectDraw.h"
#include "script/runtime/ZELRef.h"

#include <windows.h>

#include <ddraw.h>

#include <cstdio>

namespace MOX {

using ZEL::tZELString;

namespace {

bool gDumped = false;

// IID_IDirectDraw7, the interface that identifies the driver.
constexpr GUID kIIDDirectDraw7 = {
        0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

} // namespace

void MOXDumpDirectDrawDriverInformation()
{
    IDirectDraw* object = MOXGetDirectDrawObjectNoAddRef();
    // A missing object leaves gDumped false, so a later call can still log; once there is an
    // object, even a failed query is not repeated.
    if (gDumped || !object) return;
    gDumped = true;
    void* seven = nullptr;
    if (FAILED(object->QueryInterface(kIIDDirectDraw7, &seven)) || !seven) return;
    bool identified = false;
    DDDEVICEIDENTIFIER2 id{};
    {
        const auto dd7 = ZEL::tZELRef<IDirectDraw7>::Adopt(static_cast<IDirectDraw7*>(seven));
        identified = SUCCEEDED(dd7->GetDeviceIdentifier(&id, 0));
    }
    if (!identified) return;
    char line[1024];
    // Each half of the version holds two 16-bit numbers: a HighPart of 0x0004000A prints as 4.10.
    // Text beyond the buffer is cut off.
    std::snprintf(line, sizeof line,
                  "(info) DirectDraw Driver Information : %s (%s) version %u.%u.%u.%u",
                  id.szDescription, id.szDriver, HIWORD(id.liDriverVersion.HighPart),
                  LOWORD(id.liDriverVersion.HighPart), HIWORD(id.liDriverVersion.LowPart),
                  LOWORD(id.liDriverVersion.LowPart));
    MOXAddImportantLog(tZELString(line));
}

} // namespace MOX
