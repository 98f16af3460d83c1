/*
 * Builds the script class object for program-wide services and works out the platform and system
 * descriptions. Callbacks turn script arguments into plain values, call the function that does the
 * work and turn its answer back into a variant. Two templates cover the on/off properties, and a
 * shared one from the header covers the read-only texts. The constructor registers the table first
 * and then adds three empty members for scripts to fill, which are looked up by name when they are
 * needed.
 */
#include "core/base/SystemIntf.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXProgramVersion.h"
#include "core/base/MOXStartup.h"
#include "core/base/MOXSystemPlatform.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessageMapper.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace MOX {

using namespace ZEL;

namespace {

zel_int Ok(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

// A switch written as an integer of 32 bits: a real is truncated, a string
// is read as a number.
bool SwitchValue(const tZELVariant& value)
{
    // The narrowing keeps the low 32 bits: 0.5 is cut to 0 and reads as off, and 4294967296 (2 to
    // the 32nd) also becomes 0.
    return static_cast<zel_int32>(value.AsInteger()) != 0;
}

// The text as it comes back from the system's narrow code page, which the
// input dialog is given: characters without a narrow form are lost.
tZELString ThroughNarrowCodePage(const tZELString& text)
{
    const zel_int length = text.GetNarrowStrLen();
    // An empty text, or one whose narrow length is reported as negative, comes back empty.
    if (length <= 0) return {};
    // The extra byte stays zero and ends the text for c_str(), as ToNarrowStr is told only the
    // length without it.
    std::string narrow(static_cast<size_t>(length) + 1, '\0');
    text.ToNarrowStr(narrow.data(), length);
    return tZELString(narrow.c_str());
}

zel_int InputString(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 3) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString caption = ThroughNarrowCodePage(tZELString(*p[0]));
    const tZELString prompt = ThroughNarrowCodePage(tZELString(*p[1]));
    tZELString text = ThroughNarrowCodePage(tZELString(*p[2]));
    // The dialog is shown even when the caller ignores the answer.
    const bool confirmed = MOXInputQuery(caption, prompt, text);
    if (r) {
        // Cancelling gives void, which a script can tell from an empty text that was confirmed.
        if (confirmed)
            *r = ThroughNarrowCodePage(text);
        else
            r->Clear();
    }
    return ZEL_R_OK;
}

template <void (*Operation)(iZELDispatch2*, iZELDispatch2*)>
zel_int ContinuousHandler(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    // A script function is a pair, the function object and the object it runs on. Adding and
    // removing hand on both halves in the same form.
    const tZELVariantClosure& function = p[0]->AsObjectClosureNoAddRef();
    Operation(function.Object, function.ObjThis);
    return ZEL_R_OK;
}

zel_int ToActualColor(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    const zel_uint32 color = MOXToActualColor(static_cast<zel_uint32>(p[0]->AsInteger()));
    // The colour passes through a signed 32-bit value, so one with its top bit set reaches the
    // script as a negative number: 0xFFFFFFFF becomes -1.
    if (r) *r = static_cast<zel_int64>(static_cast<zel_int32>(color));
    return ZEL_R_OK;
}

zel_int TouchImages(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELVariantClosure& list = p[0]->AsObjectClosureNoAddRef();
    std::vector<tZELString> names;
    // A null list leaves the names empty, and MOXTouchImages is still called.
    if (list.Object) {
        // A list without a bound object of its own is read with itself as the object.
        iZELDispatch2* objthis = list.ObjThis ? list.ObjThis : list.Object;
        for (zel_int i = 0;; ++i) {
            tZELVariant item;
            // Reading stops at the first index that fails or holds void, so a gap ends the list:
            // of "a", void, "b" only "a" is loaded.
            if (list.Object->GetMemberByIndex(0, i, &item, objthis) < 0) break;
            if (item.Type() == vtVoid) break;
            names.emplace_back(item);
        }
    }
    const zel_int limit =
            n >= 2 && p[1]->Type() != vtVoid ? static_cast<zel_int>(p[1]->AsInteger()) : 0;
    // The time stays 64 bits wide, while the byte limit above is narrowed to zel_int.
    const zel_int64 timeout = n >= 3 && p[2]->Type() != vtVoid ? p[2]->AsInteger() : 0;
    MOXTouchImages(names, limit, timeout);
    return ZEL_R_OK;
}

zel_int CreateUUID(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*)
{
    // Drawn also when the result is discarded: the pool moves on either way.
    zel_uint8 b[16];
    MOXGetRandomBits128(b);
    // Version 4, variant 1 (RFC 4122).
    b[6] = static_cast<zel_uint8>((b[6] & 0x0F) | 0x40);
    // The top two bits become 10: 0xFF gives 0x3F | 0x80 = 0xBF, so this group starts with 8, 9, a
    // or b. In the same way a b[6] of 0xAB becomes 0x4B, which puts the version digit 4 first in
    // its group.
    b[8] = static_cast<zel_uint8>((b[8] & 0x3F) | 0x80);
    if (!r) return ZEL_R_OK;
    // 32 hex digits, 4 hyphens and the closing zero make 37.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    *r = tZELString(text);
    return ZEL_R_OK;
}

zel_int AssignMessage(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 2) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString name(*p[0]);
    const tZELString text(*p[1]);
    // The message is assigned whether or not the result is taken; the result only tells if the
    // name was found.
    const bool found = ZELMessageMapperAssign(name.c_str(), text.c_str());
    if (r) *r = static_cast<zel_int64>(found ? 1 : 0);
    return ZEL_R_OK;
}

zel_int DoCompact(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    // Void means the same as no argument. A given 0 is passed on as 0 and does not fall back to
    // the full level.
    const zel_int level = n >= 1 && p[0]->Type() != vtVoid ? static_cast<zel_int>(p[0]->AsInteger())
                                                           : MOX_COMPACT_ALL;
    MOXDeliverCompactEvent(level);
    return ZEL_R_OK;
}

// ----- properties

template <bool (*Get)()>
zel_int GetSwitch(tZELVariant* r, iZELDispatch2*)
{
    *r = Get();
    return ZEL_R_OK;
}

template <void (*Set)(bool)>
zel_int SetSwitch(const tZELVariant* v, iZELDispatch2*)
{
    Set(SwitchValue(*v));
    return ZEL_R_OK;
}

zel_int GetEventDisabled(tZELVariant* r, iZELDispatch2*)
{
    *r = MOXGetSystemEventDisabledState();
    return ZEL_R_OK;
}

zel_int SetEventDisabled(const tZELVariant* v, iZELDispatch2*)
{
    // Uses the variant's own truth conversion and not SwitchValue.
    MOXSetSystemEventDisabledState(static_cast<bool>(*v));
    return ZEL_R_OK;
}

zel_int GetGraphicCacheLimit(tZELVariant* r, iZELDispatch2*)
{
    *r = static_cast<zel_int64>(MOXGetGraphicCacheLimit());
    return ZEL_R_OK;
}

zel_int SetGraphicCacheLimit(const tZELVariant* v, iZELDispatch2*)
{
    // A script may write -1 for the maximum, since the cast turns it into 0xFFFFFFFF. The getter
    // widens without a sign, so large limits read back as positive numbers.
    MOXSetGraphicCacheLimit(static_cast<zel_uint32>(v->AsInteger()));
    return ZEL_R_OK;
}

zel_int GetDrawThreadNum(tZELVariant* r, iZELDispatch2*)
{
    *r = static_cast<zel_int64>(MOXGetDrawThreadNum());
    return ZEL_R_OK;
}

zel_int SetDrawThreadNum(const tZELVariant* v, iZELDispatch2*)
{
    MOXSetDrawThreadNum(static_cast<zel_int>(v->AsInteger()));
    return ZEL_R_OK;
}

zel_int GetProcessorNum(tZELVariant* r, iZELDispatch2*)
{
    *r = static_cast<zel_int64>(MOXGetProcessorNum());
    return ZEL_R_OK;
}

// Expects the build number already cut to its low 16 bits, as MOXFormatOSName passes it.
const zel_char* OSPlatformName(zel_uint32 platformId, zel_uint32 build)
{
    switch (platformId) {
    case 0: return u"Win32s";
    case 1: return build == 95 ? u"Windows 95" : build == 1998 ? u"Windows 98" : u"Win9x";
    case 2: return u"Windows NT";
    default: return u"Unknown";
    }
}

// ----- the table

zel_int32 gClassID = -1;

zel_int Terminate(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    // Only asks for the end and returns to the script, whereas exit does not come back.
    MOXRequestProgramEnd();
    return ZEL_R_OK;
}

zel_int Exit(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    // Does not return, so there is no result code to give.
    MOXEndProgramNow();
}

zel_int ClearGraphicCache(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    MOXClearGraphicCache();
    return ZEL_R_OK;
}

// Adds the static flag to each row. The finalize and constructor rows call their makers directly
// because they must not carry it.
constexpr auto M = [](const zel_char* name, tZELNativeClassMethodCallback call,
                      zel_int minimum = 0) { return MOXMethod(name, call, ZEL_F_STATIC, minimum); };
// A null setter leaves the property without a way to write it.
constexpr auto P = [](const zel_char* name, tZELNativeClassPropertyGetCallback get,
                      tZELNativeClassPropertySetCallback set) {
    return MOXProperty(name, get, set, ZEL_F_STATIC);
};

// The common members: the static methods, then the static properties. The
// platform's follow them (SystemPlatformIntf.cpp).
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", Ok),
        MOXConstructor(u"System", Ok),
        M(u"terminate", Terminate),
        M(u"exit", Exit),
        M(u"inputString", InputString, 3),
        M(u"addContinuousHandler", ContinuousHandler<MOXAddContinuousHandler>, 1),
        M(u"removeContinuousHandler", ContinuousHandler<MOXRemoveContinuousHandler>, 1),
        M(u"toActualColor", ToActualColor, 1),
        M(u"clearGraphicCache", ClearGraphicCache),
        M(u"touchImages", TouchImages, 1),
        M(u"createUUID", CreateUUID),
        M(u"assignMessage", AssignMessage, 2),
        M(u"doCompact", DoCompact),
        P(u"versionString", MOXGetStaticText<MOXGetVersionString>, nullptr),
        P(u"versionInformation", MOXGetStaticText<MOXGetVersionInformation>, nullptr),
        P(u"eventDisabled", GetEventDisabled, SetEventDisabled),
        P(u"graphicCacheLimit", GetGraphicCacheLimit, SetGraphicCacheLimit),
        P(u"platformName", MOXGetStaticText<MOXGetPlatformName>, nullptr),
        P(u"osName", MOXGetStaticText<MOXGetOSName>, nullptr),
        P(u"exitOnWindowClose", GetSwitch<MOXGetExitOnWindowClose>,
          SetSwitch<MOXSetExitOnWindowClose>),
        P(u"drawThreadNum", GetDrawThreadNum, SetDrawThreadNum),
        P(u"processorNum", GetProcessorNum, nullptr),
        P(u"exitOnNoWindowStartup", GetSwitch<MOXGetExitOnNoWindowStartup>,
          SetSwitch<MOXSetExitOnNoWindowStartup>),
};

} // namespace

// ----- the class

tZELNC_System::tZELNC_System() : tZELNativeClass(u"System")
{
    if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"System");
    SetClassID(gClassID);
    MOXRegisterMembers(*this, kMembers);

    // Plain members that scripts fill with functions.
    const tZELVariant none;
    // They start as void, so looking one up before a script fills it finds a member with no
    // function in it. A failure to create one raises with that member's name.
    for (const zel_char* name : {u"exceptionHandler", u"onActivate", u"onDeactivate"})
        ZELThrowFromResultCode(SetMember(ZEL_F_CREATE, name, nullptr, &none, this), name);
}

iZELNativeInstance* tZELNC_System::CreateNativeInstance()
{
    MOXThrowExceptionMessage(MOXCannotCreateInstance);
}

// ----- descriptions

tZELString MOXGetPlatformName()
{
    // Allocated once and not deleted, so the text remains usable while other static objects are
    // being destroyed. Callers get a string by value.
    static const tZELString* name = new tZELString(u"Win32");
    return *name;
}

tZELString MOXFormatOSName(const tMOXOSVersionInfo& version)
{
    // On the Windows 9x line the high half of the build number repeats the major and minor
    // version. For example 0x040A07CE is cut to 0x07CE, which is 1998.
    const zel_uint32 build = version.BuildNumber & 0xFFFF;
    // The number block carries a space at both ends, so the parts join directly: platform 2,
    // version 6.1, build 7601 and "Service Pack 1" give "Windows NT 6.1.7601 Service Pack 1". With
    // an empty service pack the text ends in a space.
    std::string numbers = " ";
    numbers += std::to_string(static_cast<zel_int>(version.MajorVersion));
    numbers += '.';
    numbers += std::to_string(static_cast<zel_int>(version.MinorVersion));
    numbers += '.';
    numbers += std::to_string(build);
    numbers += ' ';
    return tZELString(OSPlatformName(version.PlatformId, build)) + tZELString(numbers.c_str()) +
           version.ServicePack;
}

tZELString MOXGetOSName()
{
    return MOXFormatOSName(MOXGetOSVersion());
}

} // namespace MOX
