#include "script/classes/ZELMathClass.h"

#include "script/classes/ZELMathCore.h"
#include "script/runtime/ZELFPU.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace ZEL {

namespace {

using tUnary = zel_real (*)(zel_real);
using tBinary = zel_real (*)(zel_real, zel_real);

template <tUnary F>
zel_int CallUnary(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (!r) return ZEL_R_OK;
    ZELMaskFPUExceptions();
    const zel_real x = p[0]->AsReal();
    *r = F(x);
    return ZEL_R_OK;
}

template <tBinary F>
zel_int CallBinary(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 2) return ZEL_R_BAD_PARAM_COUNT;
    if (!r) return ZEL_R_OK;
    ZELMaskFPUExceptions();
    // The second argument is converted first.
    const zel_real y = p[1]->AsReal();
    const zel_real x = p[0]->AsReal();
    *r = F(x, y);
    return ZEL_R_OK;
}

template <tZELMathExtremum::tKind K>
zel_int CallExtremum(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (!r) return ZEL_R_OK;
    ZELMaskFPUExceptions();
    tZELMathExtremum extremum(K);
    // A NaN ends the scan: later arguments are not even converted.
    for (zel_int i = 0; i < n && extremum.Add(p[i]->AsReal()); ++i) {
    }
    *r = extremum.GetResult();
    return ZEL_R_OK;
}

template <size_t I>
zel_int GetConstant(tZELVariant* r, iZELDispatch2*)
{
    *r = ZELMathConstants[I].Value;
    return ZEL_R_OK;
}

template <size_t... I>
void RegisterConstants(tZELNativeClass* cls, std::index_sequence<I...>)
{
    (cls->RegisterProperty(ZELMathConstants[I].Name.data(), GetConstant<I>, nullptr, ZEL_F_STATIC),
     ...);
}

// The C library's functions in double precision (the overloads of <cmath>
// pinned to double).
zel_real Abs(zel_real x)
{
    return std::fabs(x);
}
zel_real Acos(zel_real x)
{
    return std::acos(x);
}
zel_real Asin(zel_real x)
{
    return std::asin(x);
}
zel_real Atan(zel_real x)
{
    return std::atan(x);
}
zel_real Atan2(zel_real y, zel_real x)
{
    return std::atan2(y, x);
}
zel_real Ceil(zel_real x)
{
    return std::ceil(x);
}
zel_real Exp(zel_real x)
{
    return std::exp(x);
}
zel_real Floor(zel_real x)
{
    return std::floor(x);
}
zel_real Log(zel_real x)
{
    return std::log(x);
}
zel_real Pow(zel_real x, zel_real y)
{
    return std::pow(x, y);
}
zel_real Sin(zel_real x)
{
    return std::sin(x);
}
zel_real Cos(zel_real x)
{
    return std::cos(x);
}
zel_real Sqrt(zel_real x)
{
    return std::sqrt(x);
}
zel_real Tan(zel_real x)
{
    return std::tan(x);
}

} // namespace

tZELNC_Math::tZELNC_Math() : tZELNativeClass(u"Math")
{
    if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Math");
    SetClassID(ClassID);

    RegisterMethod(u"finalize",
                   [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; });
    RegisterConstructor(
            [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; });
    RegisterMethod(u"abs", CallUnary<Abs>, ZEL_F_STATIC);
    RegisterMethod(u"acos", CallUnary<Acos>, ZEL_F_STATIC);
    RegisterMethod(u"asin", CallUnary<Asin>, ZEL_F_STATIC);
    RegisterMethod(u"atan", CallUnary<Atan>, ZEL_F_STATIC);
    RegisterMethod(u"atan2", CallBinary<Atan2>, ZEL_F_STATIC);
    RegisterMethod(u"ceil", CallUnary<Ceil>, ZEL_F_STATIC);
    RegisterMethod(u"exp", CallUnary<Exp>, ZEL_F_STATIC);
    RegisterMethod(u"floor", CallUnary<Floor>, ZEL_F_STATIC);
    RegisterMethod(u"log", CallUnary<Log>, ZEL_F_STATIC);
    RegisterMethod(u"pow", CallBinary<Pow>, ZEL_F_STATIC);
    RegisterMethod(u"max", CallExtremum<tZELMathExtremum::Max>, ZEL_F_STATIC);
    RegisterMethod(u"min", CallExtremum<tZELMathExtremum::Min>, ZEL_F_STATIC);
    RegisterMethod(
            u"random",
            [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*) {
                // A discarded result leaves the generator where it is.
                if (!r) return ZEL_R_OK;
                ZELMaskFPUExceptions();
                *r = ZELMathRandom();
                return ZEL_R_OK;
            },
            ZEL_F_STATIC);
    RegisterMethod(u"round", CallUnary<ZELMathRound>, ZEL_F_STATIC);
    RegisterMethod(u"sin", CallUnary<Sin>, ZEL_F_STATIC);
    RegisterMethod(u"cos", CallUnary<Cos>, ZEL_F_STATIC);
    RegisterMethod(u"sqrt", CallUnary<Sqrt>, ZEL_F_STATIC);
    RegisterMethod(u"tan", CallUnary<Tan>, ZEL_F_STATIC);
    RegisterConstants(this, std::make_index_sequence<std::size(ZELMathConstants)>());

    ZELSeedMathRandom(static_cast<zel_uint32>(std::time(nullptr)));
}

iZELDispatch2* ZELCreateMathClass()
{
    return new tZELNC_Math;
}

} // namespace ZEL
