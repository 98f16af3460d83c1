/*
 * Fits the storage functions to the script calling convention. Most rows of kMembers are instances
 * of two templates that take the storage function as a template argument: ValueMember returns a
 * string worked out from the argument, while ActionMember is run for its effect. The members that
 * answer a truth value, or need the argument unconverted, have callbacks of their own. Small
 * wrappers adapt functions whose form does not suit the templates.
 */
#include "core/base/StoragesIntf.h"

#include "core/base/MOXFileDialog.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

namespace MOX {

using namespace ZEL;

namespace {

// Negative until the class name is registered; afterwards shared by each class object made.
zel_int32 gClassID = -1;

using tNameFunction = tZELString (*)(const tZELString&);

// A member that answers a value computed from its argument's string form.
template <tNameFunction Compute>
zel_int ValueMember(tZELVariant* result, zel_int count, tZELVariant** params, iZELDispatch2*)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (result) *result = Compute(tZELString(*params[0]));
    return ZEL_R_OK;
}

// A member that acts on its argument whether or not the result is taken.
template <void (*Act)(const tZELString&)>
zel_int ActionMember(tZELVariant* result, zel_int count, tZELVariant** params, iZELDispatch2*)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    Act(tZELString(*params[0]));
    // The caller gets void instead of whatever its variable held before.
    if (result) result->Clear();
    return ZEL_R_OK;
}

zel_int IsExistentStorage(tZELVariant* result, zel_int count, tZELVariant** params, iZELDispatch2*)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    // The cast makes the script see an integer, 1 or 0. The storage is not looked for when the
    // result is not taken.
    if (result) *result = zel_int64(MOXIsExistentStorage(tZELString(*params[0])) ? 1 : 0);
    return ZEL_R_OK;
}

zel_int SelectFile(tZELVariant* result, zel_int count, tZELVariant** params, iZELDispatch2*)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    // The dialog runs whether or not the result is taken. The argument is passed as the variant
    // itself, not in string form as in the other members.
    const bool chose = MOXSelectFile(*params[0]);
    if (result) *result = zel_int64(chose ? 1 : 0);
    return ZEL_R_OK;
}

// Has exactly the type that tNameFunction asks for, so that ValueMember can take it.
tZELString SearchCD(const tZELString& label)
{
    return MOXSearchCD(label);
}

tZELString LocalNameOf(const tZELString& name)
{
    // MOXGetLocalName rewrites its argument in place, so it works on this normalised copy and the
    // caller's name stays as it was.
    tZELString local = MOXNormalizeStorageName(name);
    MOXGetLocalName(local);
    return local;
}

zel_int DoNothingStorages(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

// The members in their order of registration: finalize, then the static ones.
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", DoNothingStorages),
        MOXMethod(u"addAutoPath", ActionMember<MOXAddAutoPath>, ZEL_F_STATIC, 1),
        MOXMethod(u"removeAutoPath", ActionMember<MOXRemoveAutoPath>, ZEL_F_STATIC, 1),
        MOXMethod(u"getFullPath", ValueMember<MOXNormalizeStorageName>, ZEL_F_STATIC, 1),
        MOXMethod(u"getPlacedPath", ValueMember<MOXGetPlacedPath>, ZEL_F_STATIC, 1),
        MOXMethod(u"isExistentStorage", IsExistentStorage, ZEL_F_STATIC, 1),
        MOXMethod(u"extractStorageExt", ValueMember<MOXExtractStorageExt>, ZEL_F_STATIC, 1),
        MOXMethod(u"extractStorageName", ValueMember<MOXExtractStorageName>, ZEL_F_STATIC, 1),
        MOXMethod(u"extractStoragePath", ValueMember<MOXExtractStoragePath>, ZEL_F_STATIC, 1),
        MOXMethod(u"chopStorageExt", ValueMember<MOXChopStorageExt>, ZEL_F_STATIC, 1),
        MOXMethod(u"searchCD", ValueMember<SearchCD>, ZEL_F_STATIC, 1),
        MOXMethod(u"getLocalName", ValueMember<LocalNameOf>, ZEL_F_STATIC, 1),
        MOXMethod(u"selectFile", SelectFile, ZEL_F_STATIC, 1),
};

class tZELNC_Storages final : public tZELNativeClass
{
public:
    tZELNC_Storages() : tZELNativeClass(u"Storages")
    {
        // Registration happens once per process, however often the class object is made.
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"Storages");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override
    {
        // Raises and does not come back, which is why no value is returned.
        MOXThrowExceptionMessage(MOXCannotCreateInstance);
    }
};

} // namespace

tZELNativeClass* MOXCreateStoragesClass()
{
    return new tZELNC_Storages;
}

} // namespace MOX
