// The layer types and how each blends, made from the rows of
// MOXBlendModes.inc: the enumeration, and one record per type with its dump
// name, its neutral colour, the surface it keeps and its bitmap methods.
// The layers' drawing, composition and type changes all read these records,
// so a type's methods are written in one place only.

#pragma once

#include "core/visual/MOXBaseBitmap.h"

#include <cstddef>
#include <iterator>

namespace MOX {

// Layer types, the values of the script constants lt... (ltCoverRect and
// ltTransparent are other names of ltOpaque and ltAlpha). The operation
// modes of a layer's drawing (om...) are the same numbers.
enum tMOXLayerType : zel_uint8
{
#define MOX_LAYER_TYPE(name, value, dumpName, neutral, surface, blend) lt##name = value,
#include "core/visual/MOXBlendModes.inc"
};

namespace MOXBlendModeRows {

inline constexpr zel_uint8 kLayerTypeValues[] = {
#define MOX_LAYER_TYPE(name, value, dumpName, neutral, surface, blend) lt##name,
#include "core/visual/MOXBlendModes.inc"
};

} // namespace MOXBlendModeRows

inline constexpr zel_int kMOXLayerTypeCount =
        zel_int(std::size(MOXBlendModeRows::kLayerTypeValues));
static_assert(MOXBlendModeRows::NumberedInOrder(MOXBlendModeRows::kLayerTypeValues));

// Scripts and stored data hold these numbers (MOXConstantsScript.zel gives
// them to scripts as lt... and om...): an edit of the table that moves one
// stops the build here.
static_assert(ltBinder == 0 && ltOpaque == 1 && ltAlpha == 2 && ltAdditive == 3 &&
              ltSubtractive == 4 && ltMultiplicative == 5 && ltEffect == 6 && ltFilter == 7 &&
              ltDodge == 8 && ltDarken == 9 && ltLighten == 10 && ltScreen == 11 &&
              ltAddAlpha == 12);
static_assert(ltPsNormal == 13 && ltPsAdditive == 14 && ltPsSubtractive == 15 &&
              ltPsMultiplicative == 16 && ltPsScreen == 17 && ltPsOverlay == 18 &&
              ltPsHardLight == 19 && ltPsSoftLight == 20 && ltPsColorDodge == 21 &&
              ltPsColorDodge5 == 22 && ltPsColorBurn == 23 && ltPsLighten == 24 &&
              ltPsDarken == 25 && ltPsDifference == 26 && ltPsDifference5 == 27 &&
              ltPsExclusion == 28 && kMOXLayerTypeCount == 29);

// What a surface keeps in its alpha: nothing, plain alpha or premultiplied
// alpha. The values index tMOXLayerTypeInfo::Methods.
enum class tMOXSurface : zel_uint8
{
    Opaque,
    Alpha,
    AddAlpha,
};

// How a piece of a layer type goes onto a target (MOXBlendModes.inc).
enum class tMOXLayerBlend : zel_uint8
{
    // None: the type has no image.
    None,
    // One method for each surface of the target; the target's alpha is what
    // the method makes of it.
    BySurface,
    // One method onto every target; a target with alpha keeps it.
    KeepingAlpha,
};

struct tMOXLayerTypeInfo
{
    const zel_char* DumpName;
    zel_uint32 NeutralColor;
    // What a layer of the type keeps in its alpha, and the face an automatic
    // face draws on.
    tMOXSurface Surface;
    tMOXLayerBlend Blend;
    // The method onto a target of each surface (none for Blend None).
    tMOXBltMethod Methods[3];

    [[nodiscard]] constexpr tMOXBltMethod MethodOnto(tMOXSurface target) const
    {
        return Methods[int(target)];
    }
};

// clang-format off
#define MOX_NO_BLEND tMOXLayerBlend::None, {}
#define MOX_BLEND_BY_SURFACE(opaque, alpha, addAlpha) \
    tMOXLayerBlend::BySurface, {blt##opaque, blt##alpha, blt##addAlpha}
#define MOX_BLEND_KEEPING_ALPHA(method) \
    tMOXLayerBlend::KeepingAlpha, {blt##method, blt##method, blt##method}
// clang-format on

inline constexpr tMOXLayerTypeInfo kMOXLayerTypes[kMOXLayerTypeCount] = {
#define MOX_LAYER_TYPE(name, value, dumpName, neutral, surface, blend)                             \
    {dumpName, neutral, tMOXSurface::surface, blend},
#include "core/visual/MOXBlendModes.inc"
};

#undef MOX_BLEND_KEEPING_ALPHA
#undef MOX_BLEND_BY_SURFACE
#undef MOX_NO_BLEND

// The record of a layer type; null outside 0 to 28.
[[nodiscard]] constexpr const tMOXLayerTypeInfo* MOXFindLayerType(zel_int type)
{
    return type >= 0 && type < kMOXLayerTypeCount ? &kMOXLayerTypes[type] : nullptr;
}

// What a surface of a layer type keeps in its alpha; unknown types keep
// none.
[[nodiscard]] constexpr tMOXSurface MOXGetLayerTypeSurface(zel_int type)
{
    const tMOXLayerTypeInfo* info = MOXFindLayerType(type);
    return info ? info->Surface : tMOXSurface::Opaque;
}

// Whether pieces of the type blend at all: unknown types and those without
// image do not.
[[nodiscard]] constexpr bool MOXLayerTypeBlends(zel_int type)
{
    const tMOXLayerTypeInfo* info = MOXFindLayerType(type);
    return info && info->Blend != tMOXLayerBlend::None;
}

} // namespace MOX
