#include "core/base/DebugIntf.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXProgramVersion.h"
#include "core/msg/MOXMessages.h"
#include "script/runtime/ZELRef.h"

#include <utility>
#include <vector>

namespace MOX {

using namespace ZEL;

// ----- the two console outputs

namespace {

class tMOXZEL2ConsoleOutputGateway final : public iZELConsoleOutput
{
public:
    void Write(const zel_char* text) override { MOXAddLog(text); }
    void WriteLine(const zel_char* line) override { MOXAddLog(line); }
};

tMOXFile gDumpFile;
tZELString gDumpFileName;

class tMOXZEL2DumpOutputGateway final : public iZELConsoleOutput
{
public:
    void Write(const zel_char* text) override { WriteLine(text); }
    void WriteLine(const zel_char* line) override
    {
        if (!gDumpFile.IsOpen()) return;
        std::vector<zel_uint8> bytes;
        const auto put = [&bytes](zel_char c) {
            bytes.push_back(static_cast<zel_uint8>(c & 0xFF));
            bytes.push_back(static_cast<zel_uint8>(c >> 8));
        };
        for (const zel_char* p = line; p && *p; ++p)
            put(*p);
        put(u'\r');
        put(u'\n');
        (void)gDumpFile.Write(bytes.data(), bytes.size());
    }
};

tMOXZEL2ConsoleOutputGateway gConsoleGateway;
tMOXZEL2DumpOutputGateway gDumpGateway;

} // namespace

iZELConsoleOutput* MOXGetConsoleOutput()
{
    return &gConsoleGateway;
}

iZELConsoleOutput* MOXGetDumpOutput()
{
    return &gDumpGateway;
}

tZELString MOXGetDumpFileName()
{
    return MOXGetExecutablePath() + u".dump.txt";
}

void MOXStartDumpToFile()
{
    MOXStartDumpToFile(MOXGetDumpFileName());
}

void MOXStartDumpToFile(const tZELString& fileName)
{
    gDumpFile.Close();
    gDumpFileName = fileName;
    if (!gDumpFile.Open(fileName, tMOXFile::fmTruncate)) return;
    static const zel_uint8 kMark[] = {0xFF, 0xFE};
    (void)gDumpFile.Write(kMark, sizeof kMark);
}

void MOXEndDumpToFile()
{
    if (!gDumpFile.IsOpen()) return;
    gDumpFile.Close();
    MOXAddLog(u"Dumped to " + gDumpFileName);
}

// ----- Controller and Console

namespace {

zel_int DoNothing(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

// A class whose one member is the static property "visible", read and
// written through the host's screen.
template <bool (iMOXHostUI::*Get)(), void (iMOXHostUI::*Set)(bool)>
class tZELNC_VisibilitySwitch final : public tZELNativeClass
{
public:
    explicit tZELNC_VisibilitySwitch(const zel_char* name) : tZELNativeClass(name)
    {
        SetClassID(ZELRegisterNativeClass(name));
        RegisterMethod(u"finalize", DoNothing);
        RegisterConstructor(DoNothing);
        RegisterProperty(
                u"visible",
                [](tZELVariant* result, iZELDispatch2*) {
                    if (result) *result = (MOXGetHostUI().*Get)();
                    return ZEL_R_OK;
                },
                [](const tZELVariant* value, iZELDispatch2*) {
                    (MOXGetHostUI().*Set)(static_cast<bool>(*value));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
    }
};

tZELNativeClass* CreateControllerClass()
{
    return new tZELNC_VisibilitySwitch<&iMOXHostUI::GetControllerVisible,
                                       &iMOXHostUI::SetControllerVisible>(u"Controller");
}

tZELNativeClass* CreateConsoleClass()
{
    return new tZELNC_VisibilitySwitch<&iMOXHostUI::GetConsoleVisible,
                                       &iMOXHostUI::SetConsoleVisible>(u"Console");
}

tZELNativeClass* gControllerClass = nullptr;
tZELNativeClass* gConsoleClass = nullptr;

// The class object (made on the first call) as a value bound to itself.
zel_int GetHeldClass(tZELNativeClass*& held, tZELNativeClass* (*create)(), tZELVariant* result)
{
    if (!held) {
        held = create();
        MOXAddAtExitHandler(tMOXAtExitRow::DebugClassObjects, MOXReleaseDebugClassObjects);
    }
    if (result) result->SetObject(held, held);
    return ZEL_R_OK;
}

} // namespace

void MOXReleaseDebugClassObjects()
{
    for (tZELNativeClass** held : {&gControllerClass, &gConsoleClass})
        tZELRef<tZELNativeClass>::Adopt(std::exchange(*held, nullptr)).Reset();
}

// ----- Debug

namespace {

// The arguments' string forms joined by ", ".
tZELString JoinArguments(zel_int count, tZELVariant** params)
{
    if (count == 1) return tZELString(*params[0]);
    tZELString text;
    for (zel_int i = 0; i < count; ++i) {
        if (i > 0) text += u", ";
        text += tZELString(*params[i]);
    }
    return text;
}

zel_int LogArguments(zel_int count, tZELVariant** params, bool important)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString text = JoinArguments(count, params);
    if (important)
        MOXAddImportantLog(text);
    else
        MOXAddLog(text);
    return ZEL_R_OK;
}

class tZELNC_Debug final : public tZELNativeClass
{
public:
    tZELNC_Debug() : tZELNativeClass(u"Debug")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Debug");
        SetClassID(ClassID);

        RegisterMethod(u"finalize", DoNothing);
        RegisterConstructor(DoNothing);
        RegisterMethod(
                u"message",
                [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*) {
                    return LogArguments(n, p, false);
                },
                ZEL_F_STATIC);
        RegisterMethod(
                u"notice",
                [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*) {
                    return LogArguments(n, p, true);
                },
                ZEL_F_STATIC);
        RegisterMethod(
                u"startLogToFile",
                [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*) {
                    MOXStartLogToFile(n >= 1 && static_cast<bool>(*p[0]));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
        RegisterMethod(
                u"logAsError",
                [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
                    MOXOnError();
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
        RegisterProperty(
                u"logLocation",
                [](tZELVariant* result, iZELDispatch2*) {
                    if (result) *result = MOXGetLog().GetLogLocation();
                    return ZEL_R_OK;
                },
                [](const tZELVariant* value, iZELDispatch2*) {
                    MOXSetLogLocation(tZELString(*value));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
        RegisterProperty(
                u"logToFileOnError",
                [](tZELVariant* result, iZELDispatch2*) {
                    if (result) *result = MOXGetLog().GetLogToFileOnError();
                    return ZEL_R_OK;
                },
                [](const tZELVariant* value, iZELDispatch2*) {
                    MOXGetLog().SetLogToFileOnError(static_cast<bool>(*value));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
        RegisterProperty(
                u"clearLogFileOnError",
                [](tZELVariant* result, iZELDispatch2*) {
                    if (result) *result = MOXGetLog().GetClearLogFileOnError();
                    return ZEL_R_OK;
                },
                [](const tZELVariant* value, iZELDispatch2*) {
                    MOXGetLog().SetClearLogFileOnError(static_cast<bool>(*value));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);

        MOXAddImportantLog(MOXGetVersionInformation());
        MOXAddImportantLog(tZELString(MOXVersionInformation2));

        RegisterProperty(
                u"controller",
                [](tZELVariant* result, iZELDispatch2*) {
                    return GetHeldClass(gControllerClass, CreateControllerClass, result);
                },
                nullptr, ZEL_F_STATIC);
        RegisterProperty(
                u"console",
                [](tZELVariant* result, iZELDispatch2*) {
                    return GetHeldClass(gConsoleClass, CreateConsoleClass, result);
                },
                nullptr, ZEL_F_STATIC);
    }

    static inline zel_int32 ClassID = -1;
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_Debug()
{
    return new tZELNC_Debug;
}

} // namespace MOX
