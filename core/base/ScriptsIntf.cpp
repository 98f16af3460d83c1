/*
 * Lets scripts run further text and storages, dump engine state and inspect objects, and shows
 * errors that reach the top unhandled. The kMembers table binds script names to callbacks, which
 * check the argument count and convert the arguments; the run and evaluate pairs share one helper
 * each and differ only in a flag. The two display functions both start with PrepareErrorDisplay,
 * which switches events off before a window opens, and go on only if it answers true. The class ID
 * is kept for the process and reused by later class objects.
 */
#include "core/base/ScriptsIntf.h"

#include "core/base/DebugIntf.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXHardwareException.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXScriptManager.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELScriptTrace.h"
#include "script/runtime/ZELVariantString.h"

namespace MOX {

using namespace ZEL;

namespace {

// The unit that MOXInternalError names, and the line it has always named.
constexpr const zel_char* kScriptsIntfUnit = u"core/base/ScriptsIntf";
constexpr zel_int kRunTextLine = 42;

// An optional string argument: empty when absent or void.
tZELString OptionalString(zel_int count, tZELVariant** params, zel_int index)
{
    // Void counts as absent, so exec(text, void, 10) passes an empty name and still gives a line
    // offset of 10.
    if (count <= index || params[index]->Type() == vtVoid) return {};
    return tZELString(*params[index]);
}

// Runs any text it is given, as scripts are the game's own code: nothing here
// restricts what a script may run.
zel_int RunText(tZELVariant* result, zel_int count, tZELVariant** params, bool isExpression)
{
    // Nothing is caught in this helper, so an error raised by the text goes on to whoever called
    // exec or eval.
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString text(*params[0]);
    const tZELString name = OptionalString(count, params, 1);
    const zel_int lineOffset = count >= 3 ? static_cast<zel_int>(params[2]->AsInteger()) : 0;
    tZEL& engine = MOXRequireScriptEngine(kScriptsIntfUnit, kRunTextLine);
    // Unlike MOXExecuteExpression, the console stays attached.
    if (isExpression)
        engine.ExecuteExpression(text, result, nullptr, &name, lineOffset);
    else
        engine.ExecuteScript(text, result, nullptr, &name, lineOffset);
    return ZEL_R_OK;
}

zel_int RunStorage(tZELVariant* result, zel_int count, tZELVariant** params, bool isExpression)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString name(*params[0]);
    const tZELString mode = OptionalString(count, params, 1);
    // The mode string has to outlive this call, as only a pointer to its characters is passed.
    MOXExecuteStorage(name, result, isExpression, mode.c_str());
    return ZEL_R_OK;
}

// The string heap's strings, one per line, into "string.txt" beside the program.
void DumpStringHeap()
{
    const tZELString program = MOXGetExecutablePath();
    // The separator is taken from the program's own path: for "C:\game\app.exe" the folder
    // "C:\game" has 7 characters, and character 7 is the backslash that goes before the file name.
    const tZELString folder = MOXExtractFileDir(program);
    MOXStartDumpToFile(folder + program[static_cast<zel_uint>(folder.GetLen())] + u"string.txt");
    // Starting the dump lies before this point, so a start that raises is not paired with an end;
    // after it, both ways out must end the dump.
    try {
        (void)ZELDumpStringHeap(MOXGetDumpOutput());
    } catch (...) {
        MOXEndDumpToFile();
        throw;
    }
    MOXEndDumpToFile();
}

// Negative until the class name is first registered.
zel_int32 gClassID = -1;

// Serves both finalize and the constructor row, which have nothing to do.
zel_int DoNothingScripts(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int ExecStorage(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    return RunStorage(r, n, p, false);
}

zel_int EvalStorage(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    return RunStorage(r, n, p, true);
}

zel_int Exec(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    return RunText(r, n, p, false);
}

zel_int Eval(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    return RunText(r, n, p, true);
}

zel_int Dump(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    MOXDumpScriptEngine();
    return ZEL_R_OK;
}

zel_int GetTraceString(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    // A missing or void limit is passed as 0. The argument is converted even when the trace itself
    // is not wanted.
    const zel_int limit =
            n >= 1 && p[0]->Type() != vtVoid ? static_cast<zel_int>(p[0]->AsInteger()) : 0;
    if (r) *r = ZELGetScriptTrace(limit);
    return ZEL_R_OK;
}

zel_int DumpStringHeapMember(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    DumpStringHeap();
    return ZEL_R_OK;
}

// The name is fixed as "missing". A null object is accepted and nothing happens, and the object's
// answer to the request is dropped, so a refusal raises no error.
zel_int SetCallMissing(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    iZELDispatch2* object = p[0]->AsObjectNoAddRef();
    if (!object) return ZEL_R_OK;
    tZELVariant missing(u"missing");
    (void)object->AccessInstanceInfo(ZEL_III_SET_MISSING_NAME, 0, &missing);
    return ZEL_R_OK;
}

zel_int GetClassNames(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    iZELDispatch2* object = p[0]->AsObjectNoAddRef();
    // Unlike setCallMissing, a null object gives a negative code here, as there is nothing to
    // list.
    if (!object) return -1;
    // Adopting the new array's reference lets it go on every way out, also when storing a name
    // raises.
    const tZELRef<iZELDispatch2> array = tZELRef<iZELDispatch2>::Adopt(ZELCreateArrayObject());
    // There is no count to ask for: the loop ends at the first index the object refuses. With two
    // names, indexes 0 and 1 are stored and index 2 ends it.
    for (zel_uint i = 0;; ++i) {
        tZELVariant name;
        if (object->AccessInstanceInfo(ZEL_III_GET_CLASS_NAME, i, &name) < 0) break;
        ZELThrowFromResultCode(
                array->SetMemberByIndex(ZEL_F_CREATE, static_cast<zel_int>(i), &name, array.Get()));
    }
    if (r) *r = tZELVariant(array.Get(), array.Get());
    return ZEL_R_OK;
}

// The trailing number is the least argument count and agrees with the n < 1 test in the callback,
// so the two should change together.
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", DoNothingScripts),
        MOXConstructor(u"Scripts", DoNothingScripts),
        MOXMethod(u"execStorage", ExecStorage, ZEL_F_STATIC, 1),
        MOXMethod(u"evalStorage", EvalStorage, ZEL_F_STATIC, 1),
        MOXMethod(u"exec", Exec, ZEL_F_STATIC, 1),
        MOXMethod(u"eval", Eval, ZEL_F_STATIC, 1),
        MOXMethod(u"dump", Dump, ZEL_F_STATIC),
        MOXMethod(u"getTraceString", GetTraceString, ZEL_F_STATIC),
        MOXMethod(u"dumpStringHeap", DumpStringHeapMember, ZEL_F_STATIC),
        MOXMethod(u"setCallMissing", SetCallMissing, ZEL_F_STATIC, 1),
        MOXMethod(u"getClassNames", GetClassNames, ZEL_F_STATIC, 1),
};

class tZELNC_Scripts final : public tZELNativeClass
{
public:
    tZELNC_Scripts() : tZELNativeClass(u"Scripts")
    {
        // A second class object finds the ID already set and does not register the name again.
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"Scripts");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    // Scripts makes no instances.
    iZELNativeInstance* CreateNativeInstance() override
    {
        MOXThrowExceptionMessage(MOXCannotCreateInstance);
    }
};

// What both displays do first: events off, the error hook, and the
// controller shown. False once nothing more is to be shown.
bool PrepareErrorDisplay()
{
    // Neither display function switches events back on.
    MOXSetSystemEventDisabledState(true);
    MOXOnError();
    // Events are off and the hook has run even when the display stops here.
    if (MOXGetSystemUninitDone()) return false;
    iMOXHostUI& ui = MOXGetHostUI();
    if (ui.ControllerExists()) ui.SetControllerVisible(true);
    return true;
}

tZELString ErrorText(const eZEL& e)
{
    return tZELString(MOXScriptExceptionRaised) + u"\n" + e.GetMessage();
}

} // namespace

tZELNativeClass* MOXCreateNativeClass_Scripts()
{
    return new tZELNC_Scripts;
}

void MOXDumpHardwareException()
{
    MOXWriteHardwareExceptionLog();
}

zel_int MOXGetErrorLineInBlock(const eZELScriptError& e)
{
    const tZELScriptBlock* block = e.GetBlockNoAddRef();
    if (!block) return 0;
    return block->PositionToLine(e.GetPosition()) + 1 - block->GetLineOffset();
}

void MOXShowExceptionMessage(const eZEL& e)
{
    if (!PrepareErrorDisplay()) return;
    const tZELString text = ErrorText(e);
    // Logged before the dialog opens, so the text is already recorded while the dialog waits.
    MOXAddLog(text);
    MOXGetHostUI().ShowErrorDialog(text);
}

void MOXShowScriptErrorWithSource(const eZELScriptError& e)
{
    if (!PrepareErrorDisplay()) return;
    iMOXHostUI& ui = MOXGetHostUI();
    // An error without a block skips only the pad; the log and the message box still follow.
    if (const tZELScriptBlock* block = e.GetBlockNoAddRef())
        ui.OpenErrorPad(tZELString(block->GetText()), MOXGetErrorLineInBlock(e), e.GetMessage(),
                        tZELString(MOXExceptionCDPName));
    const tZELString text = ErrorText(e);
    MOXAddLog(text);
    // The trace goes to the log alone and is not part of the message box text.
    if (!e.GetTrace().IsEmpty()) MOXAddLog(u"trace : " + e.GetTrace());
    ui.ShowErrorMessageBox(text);
}

} // namespace MOX
