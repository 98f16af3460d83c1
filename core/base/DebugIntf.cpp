/*
 * Routes the engine's console text to the log and its dump text to a file, and builds the script
 * classes that control the log and two host windows. The dump path shares one file object: a start
 * call opens it, the dump gateway writes only while it is open, and an end call closes it. On the
 * script side, tables of member rows map names to small static functions that convert the
 * arguments and pass them on to the log or the host. The two window classes are made when first
 * asked for, kept in globals and released by an at-exit step.
 */
#include "core/base/DebugIntf.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXProgramVersion.h"
#include "core/msg/MOXMessages.h"
#include "script/runtime/ZELRef.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace MOX {

using namespace ZEL;

// ----- the two console outputs

namespace {

// Both calls add one log entry each, so text the engine writes in pieces through Write is not
// joined into one line.
class tMOXZEL2ConsoleOutputGateway final : public iZELConsoleOutput
{
public:
    void Write(const zel_char* text) override { MOXAddLog(text); }
    void WriteLine(const zel_char* line) override { MOXAddLog(line); }
};

// Whether this file is open is the only switch for dumping: the gateway and MOXEndDumpToFile both
// test it and keep no flag of their own.
tMOXFile gDumpFile;
tZELString gDumpFileName;

class tMOXZEL2DumpOutputGateway final : public iZELConsoleOutput
{
public:
    // Ends the text with a line break too, so a partial write takes up a whole line of the dump.
    void Write(const zel_char* text) override { WriteLine(text); }
    void WriteLine(const zel_char* line) override
    {
        if (!gDumpFile.IsOpen()) return;
        std::vector<zel_uint8> bytes;
        // Low byte first, whatever the byte order of the machine: u'A' (0x0041) goes out as 41 00.
        const auto put = [&bytes](zel_char c) {
            bytes.push_back(static_cast<zel_uint8>(c & 0xFF));
            bytes.push_back(static_cast<zel_uint8>(c >> 8));
        };
        // A null line skips the loop and still gives an empty line in the file.
        for (const zel_char* p = line; p && *p; ++p)
            put(*p);
        put(u'\r');
        put(u'\n');
        (void)gDumpFile.Write(bytes.data(), bytes.size());
    }
};

// Static objects that hold no data; the getters below lend out their addresses, so a caller must
// not delete them.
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
    // A dump still running is ended here without the "Dumped to" message, since only
    // MOXEndDumpToFile logs it.
    gDumpFile.Close();
    gDumpFileName = fileName;
    // After a failed open the name is already replaced, but it is never logged, because
    // MOXEndDumpToFile returns early when the file is not open.
    if (!gDumpFile.Open(fileName, tMOXFile::fmTruncate)) return;
    static const zel_uint8 kMark[] = {0xFF, 0xFE};
    (void)gDumpFile.Write(kMark, sizeof kMark);
}

void MOXEndDumpToFile()
{
    if (!gDumpFile.IsOpen()) return;
    gDumpFile.Close();
    // Logged after the close, so the file is already complete when the message appears; the name
    // is kept apart from the file object for this.
    MOXAddLog(u"Dumped to " + gDumpFileName);
}

// ----- Controller and Console

namespace {

// Serves as finalize and as constructor for all three classes here, whose objects have no native
// state to set up or free.
zel_int DoNothing(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

// The host method is a template argument, so each property gets a plain function of its own that
// fits a member row. The result pointer may be null, and then the host is not asked.
template <bool (iMOXHostUI::*Get)()>
zel_int GetVisible(tZELVariant* result, iZELDispatch2*)
{
    if (result) *result = (MOXGetHostUI().*Get)();
    return ZEL_R_OK;
}

template <void (iMOXHostUI::*Set)(bool)>
zel_int SetVisible(const tZELVariant* value, iZELDispatch2*)
{
    (MOXGetHostUI().*Set)(static_cast<bool>(*value));
    return ZEL_R_OK;
}

// Controller and Console: each class's one member is the static property
// "visible", read and written through the host's screen.
constexpr tMOXMemberRow kControllerMembers[] = {
        MOXMethod(u"finalize", DoNothing),
        MOXConstructor(u"Controller", DoNothing),
        MOXProperty(u"visible", GetVisible<&iMOXHostUI::GetControllerVisible>,
                    SetVisible<&iMOXHostUI::SetControllerVisible>, ZEL_F_STATIC),
};

constexpr tMOXMemberRow kConsoleMembers[] = {
        MOXMethod(u"finalize", DoNothing),
        MOXConstructor(u"Console", DoNothing),
        MOXProperty(u"visible", GetVisible<&iMOXHostUI::GetConsoleVisible>,
                    SetVisible<&iMOXHostUI::SetConsoleVisible>, ZEL_F_STATIC),
};

// One type for both window classes, which differ only in name and member table. The table is taken
// by reference to keep its length N for the registration.
class tZELNC_VisibilitySwitch final : public tZELNativeClass
{
public:
    template <std::size_t N>
    tZELNC_VisibilitySwitch(const zel_char* name, const tMOXMemberRow (&members)[N])
        : tZELNativeClass(name)
    {
        SetClassID(ZELRegisterNativeClass(name));
        MOXRegisterMembers(*this, members);
    }
};

tZELNativeClass* CreateControllerClass()
{
    return new tZELNC_VisibilitySwitch(u"Controller", kControllerMembers);
}

tZELNativeClass* CreateConsoleClass()
{
    return new tZELNC_VisibilitySwitch(u"Console", kConsoleMembers);
}

// Null until the first read; afterwards each holds a reference that MOXReleaseDebugClassObjects
// gives up.
tZELNativeClass* gControllerClass = nullptr;
tZELNativeClass* gConsoleClass = nullptr;

// The class object (made on the first call) as a value bound to itself.
zel_int GetHeldClass(tZELNativeClass*& held, tZELNativeClass* (*create)(), tZELVariant* result)
{
    if (!held) {
        held = create();
        // Reached once for each class made, so the same release function may be registered for
        // both; running it again is harmless, as it leaves null pointers behind.
        MOXAddAtExitHandler(tMOXAtExitRow::DebugClassObjects, MOXReleaseDebugClassObjects);
    }
    if (result) result->SetObject(held, held);
    return ZEL_R_OK;
}

} // namespace

void MOXReleaseDebugClassObjects()
{
    // The global is set to null before its reference is released, so code run by the release never
    // sees a dying object there.
    for (tZELNativeClass** held : {&gControllerClass, &gConsoleClass})
        tZELRef<tZELNativeClass>::Adopt(std::exchange(*held, nullptr)).Reset();
}

// ----- Debug

namespace {

// Negative until the first Debug class object registers the name; later ones reuse the number.
zel_int32 gClassID = -1;

// The arguments' string forms joined by ", ".
tZELString JoinArguments(zel_int count, tZELVariant** params)
{
    // Gives the same text as the loop would, without the appending. With the two arguments 1 and
    // "a" the loop gives "1, a".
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
    // Checked before joining, so a call without arguments reports an error to the script and adds
    // no empty line to the log.
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString text = JoinArguments(count, params);
    if (important)
        MOXAddImportantLog(text);
    else
        MOXAddLog(text);
    return ZEL_R_OK;
}

zel_int Message(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    return LogArguments(n, p, false);
}

zel_int Notice(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    return LogArguments(n, p, true);
}

zel_int StartLogToFile(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    // The argument is optional: the count is tested before p[0] is read, and a missing argument
    // counts as false.
    MOXStartLogToFile(n >= 1 && static_cast<bool>(*p[0]));
    return ZEL_R_OK;
}

zel_int LogAsError(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    MOXOnError();
    return ZEL_R_OK;
}

zel_int GetLogLocation(tZELVariant* result, iZELDispatch2*)
{
    // The log object holds the settings; these accessors keep no copy, so a script reads the
    // current value even after native code has changed it.
    if (result) *result = MOXGetLog().GetLogLocation();
    return ZEL_R_OK;
}

zel_int SetLogLocation(const tZELVariant* value, iZELDispatch2*)
{
    MOXSetLogLocation(tZELString(*value));
    return ZEL_R_OK;
}

zel_int GetLogToFileOnError(tZELVariant* result, iZELDispatch2*)
{
    if (result) *result = MOXGetLog().GetLogToFileOnError();
    return ZEL_R_OK;
}

zel_int SetLogToFileOnError(const tZELVariant* value, iZELDispatch2*)
{
    MOXGetLog().SetLogToFileOnError(static_cast<bool>(*value));
    return ZEL_R_OK;
}

zel_int GetClearLogFileOnError(tZELVariant* result, iZELDispatch2*)
{
    if (result) *result = MOXGetLog().GetClearLogFileOnError();
    return ZEL_R_OK;
}

zel_int SetClearLogFileOnError(const tZELVariant* value, iZELDispatch2*)
{
    MOXGetLog().SetClearLogFileOnError(static_cast<bool>(*value));
    return ZEL_R_OK;
}

zel_int GetController(tZELVariant* result, iZELDispatch2*)
{
    return GetHeldClass(gControllerClass, CreateControllerClass, result);
}

zel_int GetConsole(tZELVariant* result, iZELDispatch2*)
{
    return GetHeldClass(gConsoleClass, CreateConsoleClass, result);
}

// The null setters leave controller and console without a write function. Their getters create the
// class object on demand, so a script that never reads them never makes it.
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", DoNothing),
        MOXConstructor(u"Debug", DoNothing),
        MOXMethod(u"message", Message, ZEL_F_STATIC, 1),
        MOXMethod(u"notice", Notice, ZEL_F_STATIC, 1),
        MOXMethod(u"startLogToFile", StartLogToFile, ZEL_F_STATIC),
        MOXMethod(u"logAsError", LogAsError, ZEL_F_STATIC),
        MOXProperty(u"logLocation", GetLogLocation, SetLogLocation, ZEL_F_STATIC),
        MOXProperty(u"logToFileOnError", GetLogToFileOnError, SetLogToFileOnError, ZEL_F_STATIC),
        MOXProperty(u"clearLogFileOnError", GetClearLogFileOnError, SetClearLogFileOnError,
                    ZEL_F_STATIC),
        MOXProperty(u"controller", GetController, nullptr, ZEL_F_STATIC),
        MOXProperty(u"console", GetConsole, nullptr, ZEL_F_STATIC),
};

class tZELNC_Debug final : public tZELNativeClass
{
public:
    tZELNC_Debug() : tZELNativeClass(u"Debug")
    {
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"Debug");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);

        // Runs in the constructor, so each further Debug class object would log both lines again.
        MOXAddImportantLog(MOXGetVersionInformation());
        MOXAddImportantLog(tZELString(MOXVersionInformation2));
    }
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_Debug()
{
    // Makes a new object at each call and keeps no pointer to it, unlike the Controller and
    // Console classes, so the release step above does not cover it.
    return new tZELNC_Debug;
}

} // namespace MOX
