/*
 * Recolours rows of 32-bit pixels in place, to grey or through one gamma table per colour channel.
 * The three tables have to be filled by the init routine before a row is mapped; after that the
 * row routines only read them, so one set serves many rows. Plain pixels are looked up directly,
 * while premultiplied ones take a detour through a reciprocal of their alpha and back.
 */
#include "pixel/MOXColorAdjust.h"

#include "pixel/MOXPixelTables.h"

#include <cmath>

namespace MOX {

namespace {

void BuildGammaTable(zel_uint8 table[256], float gamma, zel_int floor, zel_int ceiling)
{
    // Written as a negated test because NaN fails every comparison and so lands here too.
    if (!(gamma > 0)) gamma = kMOXMinimumGamma;
    const double exponent = 1.0 / double(gamma);
    // Subtracted as doubles, since extreme integers could overflow. With gamma 2, floor 0 and
    // ceiling 255, entry 64 is 0.501 * 255 + 0.5 = 128.2, stored as 128.
    const double range = double(ceiling) - double(floor);
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i / 255.0, exponent) * range + 0.5 + double(floor);
        // Clamped before the conversion: floors and ceilings can be any
        // integers.
        table[i] = !(v >= 0) ? 0 : v >= 255 ? 255 : static_cast<zel_uint8>(v);
    }
}

zel_uint32 Lookup(zel_uint32 p, const tMOXGLGammaAdjustTempData& t)
{
    return (p & 0xFF000000) | (zel_uint32(t.R[(p >> 16) & 0xFF]) << 16) |
           (zel_uint32(t.G[(p >> 8) & 0xFF]) << 8) | t.B[p & 0xFF];
}

// One colour channel v of a premultiplied pixel of alpha a (0 < a < 255,
// or a = 0 with some colour), raised alpha a1 and reciprocal r.
zel_uint32 PremultipliedChannel(zel_uint32 v, zel_uint32 a, zel_uint32 a1, zel_uint32 r,
                                const zel_uint8* table)
{
    // Only the part up to the alpha is mapped, as full brightness, and the excess is added back.
    // The sum never passes v, so nothing spills into the next channel.
    if (v > a) return v - a + ((a1 * table[255]) >> 8);
    const zel_uint32 index = (v * r) >> 8;
    return (a1 * table[index < 255 ? index : 255]) >> 8;
}

} // namespace

void MOXDoGrayScale_portable(zel_uint32* row, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = row[i];
        // The weights add up to 256, so white stays 255.
        const zel_uint32 y =
                (19 * (p & 0xFF) + 183 * ((p >> 8) & 0xFF) + 54 * ((p >> 16) & 0xFF)) >> 8;
        row[i] = (p & 0xFF000000) | (y << 16) | (y << 8) | y;
    }
}

void MOXInitGammaAdjustTempData_portable(tMOXGLGammaAdjustTempData* temp,
                                         const tMOXGLGammaAdjustData* data)
{
    BuildGammaTable(temp->B, data->BGamma, data->BFloor, data->BCeil);
    BuildGammaTable(temp->G, data->GGamma, data->GFloor, data->GCeil);
    BuildGammaTable(temp->R, data->RGamma, data->RFloor, data->RCeil);
}

void MOXUninitGammaAdjustTempData_portable(tMOXGLGammaAdjustTempData*) {}

void MOXAdjustGamma_portable(zel_uint32* row, zel_int len, tMOXGLGammaAdjustTempData* temp)
{
    for (zel_int i = 0; i < len; ++i)
        if (row[i] & 0xFF000000) row[i] = Lookup(row[i], *temp);
}

void MOXAdjustGamma_a_portable(zel_uint32* row, zel_int len, tMOXGLGammaAdjustTempData* temp)
{
    const tMOXGLGammaAdjustTempData& t = *temp;
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 p = row[i], a = p >> 24;
        if (a == 255) {
            row[i] = Lookup(p, t);
            continue;
        }
        if (p == 0) continue;
        // Raising alphas from 128 up by one makes the shift by 8 come out even: alpha 200 gives
        // (201 * 255) >> 8 = 200. With alpha 0 and some colour, a1 is 0 and each channel comes
        // back unchanged.
        const zel_uint32 a1 = a + (a >> 7), r = MOXRecipTable16[a];
        row[i] = (p & 0xFF000000) | (PremultipliedChannel((p >> 16) & 0xFF, a, a1, r, t.R) << 16) |
                 (PremultipliedChannel((p >> 8) & 0xFF, a, a1, r, t.G) << 8) |
                 PremultipliedChannel(p & 0xFF, a, a1, r, t.B);
    }
}

} // namespace MOX
