/*
 * Filters the glyph source's family records down to face names by flags and a reference font, and
 * passes a request to choose a face on to the installed hook. MOXEnumerateFontFaces fetches the
 * records and leaves the filtering to MOXFilterFontFaces, which tests each record with Passes.
 * Nothing is kept between calls.
 */
#include "core/visual/MOXFontSelect.h"

#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXGlyphCache.h"

#include <algorithm>
#include <utility>

namespace MOX {

namespace {

constexpr zel_uint8 kVariablePitch = 0x01;
constexpr zel_uint32 kPostScriptOpenType = 0x20000;
constexpr zel_uint32 kTrueTypeOpenType = 0x40000;
constexpr zel_uint32 kTrueTypeFontType = 4;

// Each flag tested here only narrows the choice, so flags 0 lets every record through;
// fsfUseFontFace is not looked at.
bool Passes(const tMOXFontFamilyRecord& record, zel_uint32 flags, const tMOXLogFont& reference)
{
    if ((flags & fsfFixedPitch) && (record.PitchAndFamily & kVariablePitch)) return false;
    if ((flags & fsfSameCharSet) && record.CharSet != reference.lfCharSet) return false;
    if ((flags & fsfNoVertical) && !record.Face.empty() && record.Face[0] == '@') return false;
    // One sign is enough: either OpenType bit in NtmFlags or the TrueType bit in FontType.
    if ((flags & fsfTrueTypeOnly) &&
        !(record.NtmFlags & (kPostScriptOpenType | kTrueTypeOpenType)) &&
        !(record.FontType & kTrueTypeFontType))
        return false;
    return true;
}

} // namespace

void MOXFilterFontFaces(std::vector<std::string>& list,
                        const std::vector<tMOXFontFamilyRecord>& records, zel_uint32 flags,
                        const tMOXLogFont& reference)
{
    for (const tMOXFontFamilyRecord& record : records) {
        if (!Passes(record, flags, reference)) continue;
        // The search also covers names the caller had in the list before the call.
        if (std::find(list.begin(), list.end(), record.Face) != list.end()) continue;
        list.push_back(record.Face);
    }
}

void MOXEnumerateFontFaces(std::vector<std::string>& list, zel_uint32 flags,
                           const tMOXLogFont& reference)
{
    iMOXGlyphSource* source = MOXGetGlyphSource();
    if (!source) return;
    MOXFilterFontFaces(list, source->GetFontFamilies(), flags, reference);
}

bool MOXRunFontSelect(const tMOXFontSelectRequest& request, std::string& face)
{
    tMOXFontOverrides overrides;
    MOXGetOverrides(overrides);
    // A copy: the dialog may replace the hook while it runs.
    const tMOXFontSelectHook hook = std::move(overrides.FontSelect);
    return hook ? hook(request, face) : false;
}

} // namespace MOX
