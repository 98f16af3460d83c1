#include "core/base/StoragesIntf.h"

#include "core/base/MOXFileDialog.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

namespace MOX {

using namespace ZEL;

namespace {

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
    if (result) result->Clear();
    return ZEL_R_OK;
}

zel_int IsExistentStorage(tZELVariant* result, zel_int count, tZELVariant** params, iZELDispatch2*)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (result) *result = zel_int64(MOXIsExistentStorage(tZELString(*params[0])) ? 1 : 0);
    return ZEL_R_OK;
}

zel_int SelectFile(tZELVariant* result, zel_int count, tZELVariant** params, iZELDispatch2*)
{
    if (count < 1) return ZEL_R_BAD_PARAM_COUNT;
    const bool chose = MOXSelectFile(*params[0]);
    if (result) *result = zel_int64(chose ? 1 : 0);
    return ZEL_R_OK;
}

tZELString SearchCD(const tZELString& label)
{
    return MOXSearchCD(label);
}

tZELString LocalNameOf(const tZELString& name)
{
    tZELString local = MOXNormalizeStorageName(name);
    MOXGetLocalName(local);
    return local;
}

zel_int DoNothingStorages(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

struct tStoragesMember
{
    const zel_char* Name;
    tZELNativeClassMethodCallback Call;
};

// The static members in their order of registration.
const tStoragesMember kMembers[] = {
        {u"addAutoPath", ActionMember<MOXAddAutoPath>},
        {u"removeAutoPath", ActionMember<MOXRemoveAutoPath>},
        {u"getFullPath", ValueMember<MOXNormalizeStorageName>},
        {u"getPlacedPath", ValueMember<MOXGetPlacedPath>},
        {u"isExistentStorage", IsExistentStorage},
        {u"extractStorageExt", ValueMember<MOXExtractStorageExt>},
        {u"extractStorageName", ValueMember<MOXExtractStorageName>},
        {u"extractStoragePath", ValueMember<MOXExtractStoragePath>},
        {u"chopStorageExt", ValueMember<MOXChopStorageExt>},
        {u"searchCD", ValueMember<SearchCD>},
        {u"getLocalName", ValueMember<LocalNameOf>},
        {u"selectFile", SelectFile},
};

class tZELNC_Storages final : public tZELNativeClass
{
public:
    tZELNC_Storages() : tZELNativeClass(u"Storages")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Storages");
        SetClassID(ClassID);
        RegisterMethod(u"finalize", DoNothingStorages);
        for (const tStoragesMember& member : kMembers)
            RegisterMethod(member.Name, member.Call, ZEL_F_STATIC);
    }

    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override
    {
        MOXThrowExceptionMessage(MOXCannotCreateInstance);
    }
};

} // namespace

tZELNativeClass* MOXCreateStoragesClass()
{
    return new tZELNC_Storages;
}

} // namespace MOX
