// Helpers shared by the tests of the coverage maps, transitions and blend
// modes: differential checks of a row routine of (dest, src, len[, opa])
// against a per-pixel model, and the routines of a processor version.

#pragma once

#include "pixel/MOXPixelInstall.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <algorithm>
#include <string>

namespace MOXTest {

using tRowRoutine = void (*)(zel_uint32*, const zel_uint32*, zel_int);
using tRowOpaRoutine = void (*)(zel_uint32*, const zel_uint32*, zel_int, zel_int);

// A routine of (dest, src, len) or (dest, src, len, opa).
struct tRowCall
{
    MOX::tMOXAnyRoutine Routine = nullptr;
    bool Opacity = false;
    void operator()(zel_uint32* d, const zel_uint32* s, zel_int len, zel_int opa) const
    {
        if (Opacity)
            MOXRoutineAs<tRowOpaRoutine>(Routine)(d, s, len, opa);
        else
            MOXRoutineAs<tRowRoutine>(Routine)(d, s, len);
    }
};

template <class tRoutine>
tRowCall RowCall(tRoutine routine)
{
    return {reinterpret_cast<MOX::tMOXAnyRoutine>(routine),
            std::is_same_v<tRoutine, tRowOpaRoutine>};
}

// dest[i] = model(dest[i], src[i], opa) for every pixel.
template <class tModel>
tDifferential PixelCheck(const std::string& name, tRowCall call, tModel model, zel_int maxLen = 67)
{
    tDifferential check;
    check.Name = name;
    check.Rows = {{4, true}, {4, false}};
    check.MaxLen = maxLen;
    check.Run = [call](const tRowCase& c) {
        call(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Len, c.Opa);
    };
    check.Model = [model](const tRowCase& c) {
        zel_uint32* d = c.Row<zel_uint32>(0);
        const zel_uint32* s = c.Row<zel_uint32>(1);
        for (zel_int i = 0; i < c.Len; ++i)
            d[i] = model(d[i], s[i], c.Opa);
    };
    return check;
}

inline int Clamp255(int v)
{
    return std::clamp(v, 0, 255);
}

// floor(n / 2^k), also for negative n.
inline int FloorShift(int n, int k)
{
    return n >= 0 ? n >> k : -((-n + (1 << k) - 1) >> k);
}

// The pixel of four channels f(k), k = 0 blue ... 3 alpha.
template <class F>
zel_uint32 FourChannels(F f)
{
    return Pixel(f(3), f(2), f(1), f(0));
}

} // namespace MOXTest
