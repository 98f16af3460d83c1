/*
 * Carries a script's file choice from an object's members to the platform's dialog and back.
 * MOXSelectFile first reads the members into a parameter record, then shows the dialog, and writes
 * the outcome into the same object only after a file was chosen. The filter list, the flags and
 * the placement are computed apart from that path. What lasts between dialogs is the one placement
 * record, which MOXPlaceFileDialog receives as an argument instead of fetching it.
 */
#include "core/base/MOXFileDialog.h"

#include "core/base/MOXStorageMediaManager.h"
#include "script/runtime/ZELError.h"

namespace MOX {

using namespace ZEL;

namespace {

// The object and the object that its members run on.
struct tTarget
{
    // Both pointers are borrowed from the variant without a reference, so a target must not
    // outlive that variant or a change of its value.
    iZELDispatch2* Object;
    iZELDispatch2* This;
};

tTarget TargetOf(const tZELVariant& value)
{
    // A null object raises the same conversion error as a value of another type, so callers may
    // use Object unchecked.
    if (value.Type() != vtObject) ZELThrowVariantConvertError(value, vtObject);
    const tZELVariantClosure& closure = value.AsObjectClosureNoAddRef();
    if (!closure.Object) ZELThrowVariantConvertError(value, vtObject);
    return {closure.Object, closure.ObjThis ? closure.ObjThis : closure.Object};
}

// A member that the object has; false when it lacks it.
bool ReadMember(const tTarget& t, const zel_char* name, tZELVariant& value)
{
    // Every negative result reads as a missing member, so a getter that fails with such a code
    // also leaves the default in place.
    return t.Object->GetMember(ZEL_F_EXISTING_ONLY, name, nullptr, &value, t.This) >= 0;
}

// The local name of a storage name given, or empty.
tZELString DialogLocalName(const tZELString& name)
{
    if (name.IsEmpty()) return {};
    tZELString local = MOXNormalizeStorageName(name);
    MOXGetLocalName(local);
    // Cut to the dialog's room for a name: a local name of 300 characters keeps its first 260.
    return tZELString(local, static_cast<int>(MOXFileDialogNameLength));
}

std::vector<tZELString> ReadFilters(const tZELVariant& value)
{
    std::vector<tZELString> filters;
    // Anything but a live object, a null object included, becomes a single filter through its
    // conversion to a string.
    if (value.Type() != vtObject || !value.AsObjectNoAddRef()) {
        filters.emplace_back(value);
        return filters;
    }
    const tTarget list = TargetOf(value);
    tZELVariant count;
    const zel_int64 n = ReadMember(list, u"count", count) ? count.AsInteger() : 0;
    for (zel_int64 i = 0; i < n; ++i) {
        tZELVariant item;
        // An unreadable item is dropped and later ones move up: with count 3 and item 1 failing,
        // item 2 becomes the second filter, which filterIndex 2 then selects.
        if (list.Object->GetMemberByIndex(0, static_cast<zel_int>(i), &item, list.This) < 0)
            continue;
        filters.emplace_back(item);
    }
    return filters;
}

} // namespace

tMOXFileDialogParams MOXReadFileDialogParams(const tZELVariant& object)
{
    const tTarget t = TargetOf(object);
    tMOXFileDialogParams params;
    // One variant serves all members, since its value is used only after a read that succeeded.
    tZELVariant value;
    if (ReadMember(t, u"filter", value)) params.Filters = ReadFilters(value);
    if (ReadMember(t, u"filterIndex", value))
        params.FilterIndex = static_cast<zel_int>(value.AsInteger());
    if (ReadMember(t, u"name", value)) params.Name = DialogLocalName(tZELString(value));
    if (ReadMember(t, u"initialDir", value)) params.InitialDir = DialogLocalName(tZELString(value));
    if (ReadMember(t, u"title", value)) params.Title = tZELString(value);
    if (ReadMember(t, u"save", value)) params.Save = static_cast<bool>(value);
    if (ReadMember(t, u"defaultExt", value)) params.DefaultExt = tZELString(value);
    return params;
}

// For example, "Text|*.txt" gives "Text", 0, "*.txt", 0, and a plain "*.*" gives "*.*", 0 twice.
// The result holds zero units inside, so its length must come from size(), not from a search for
// the first zero.
std::u16string MOXBuildFileDialogFilterList(const std::vector<tZELString>& filters)
{
    std::u16string list;
    for (const tZELString& filter : filters) {
        const std::u16string_view text(filter.c_str(), static_cast<size_t>(filter.GetLen()));
        const size_t bar = text.find(u'|');
        if (bar == std::u16string_view::npos) {
            list.append(text).push_back(0);
            list.append(text).push_back(0);
        } else {
            list.append(text.substr(0, bar)).push_back(0);
            list.append(text.substr(bar + 1)).push_back(0);
        }
    }
    list.push_back(0);
    return list;
}

// Gives 0x0088082E for saving and 0x0088182C for opening.
zel_uint32 MOXFileDialogFlags(bool save)
{
    return MOXFileDialogFlagsAlways |
           (save ? MOXFileDialogFlagOverwritePrompt : MOXFileDialogFlagFileMustExist);
}

tMOXDialogPoint MOXPlaceFileDialog(tMOXFileDialogPlacement& placement, zel_int32 screenWidth,
                                   zel_int32 screenHeight, zel_int32 dialogWidth,
                                   zel_int32 dialogHeight)
{
    tMOXDialogPoint at{placement.Left, placement.Top};
    // One unset coordinate is enough to discard the corner.
    const bool unset = placement.Left == tMOXFileDialogPlacement::Unset ||
                       placement.Top == tMOXFileDialogPlacement::Unset;
    // A dialog of 600 by 420 on a screen of 1920 by 1080 lands at (660, 220).
    if (unset || placement.ScreenWidth != screenWidth || placement.ScreenHeight != screenHeight)
        at = {(screenWidth - dialogWidth) / 2, (screenHeight - dialogHeight) / 3};
    // Only the screen's size is stored; the computed corner is not, so Left and Top stay as they
    // were until the hook writes them.
    placement.ScreenWidth = screenWidth;
    placement.ScreenHeight = screenHeight;
    return at;
}

tMOXFileDialogPlacement& MOXGetFileDialogPlacement()
{
    static tMOXFileDialogPlacement placement;
    return placement;
}

bool MOXSelectFile(const tZELVariant& object)
{
    const tMOXFileDialogParams params = MOXReadFileDialogParams(object);
    zel_int filterIndex = params.FilterIndex;
    tZELString chosen;
    if (!MOXShowFileDialog(params, filterIndex, chosen)) return false;

    const tTarget t = TargetOf(object);
    const tZELVariant index(static_cast<zel_int64>(filterIndex));
    // The create flag adds a member that the object lacked. Each write raises on failure, so an
    // error at "name" leaves "filterIndex" already changed.
    ZELThrowFromResultCode(
            t.Object->SetMember(ZEL_F_CREATE, u"filterIndex", nullptr, &index, t.This));
    const tZELVariant name(MOXNormalizeStorageName(chosen));
    ZELThrowFromResultCode(t.Object->SetMember(ZEL_F_CREATE, u"name", nullptr, &name, t.This));
    return true;
}

} // namespace MOX
