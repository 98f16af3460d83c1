/*
 * Turns functions of reals into native script methods and registers them, with the constants, as
 * static members of one class object. The wrapped function is a template argument, so every
 * instantiation is a plain callback that needs no stored state. A call goes from the script's
 * variants through AsReal into the function, and the answer goes back through the result pointer.
 * The constructor does all the registration and ends by seeding the generator that the random
 * method draws from.
 */
#include "script/classes/ZELMathClass.h"

#include "script/classes/ZELMathCore.h"
#include "script/runtime/ZELFPU.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace ZEL {

namespace {

// F: a function of reals (a function or a lambda) answering a real.
template <auto F>
zel_int CallUnary(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (!r) return ZEL_R_OK;
    // Masking comes before AsReal, so that a floating-point error in the conversion is covered as
    // well as one in F.
    ZELMaskFPUExceptions();
    const zel_real x = p[0]->AsReal();
    *r = F(x);
    return ZEL_R_OK;
}

template <auto F>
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

// There is no count check because the accumulator starts from a valid answer: with no argument the
// loop body never runs and max gives -infinity. For max(1, NaN, 5) the loop stops at the second
// argument and the result is NaN.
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

// The getter callback is passed no index, so the table position is part of the function itself and
// each constant has its own getter.
template <size_t I>
zel_int GetConstant(tZELVariant* r, iZELDispatch2*)
{
    *r = ZELMathConstants[I].Value;
    return ZEL_R_OK;
}

// Expands to one RegisterProperty call per table row, in table order. Names are passed as bare
// pointers without a length, so a row's name must be null-terminated, as a string literal is.
template <size_t... I>
void RegisterConstants(tZELNativeClass* cls, std::index_sequence<I...>)
{
    (cls->RegisterProperty(ZELMathConstants[I].Name.data(), GetConstant<I>, nullptr, ZEL_F_STATIC),
     ...);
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
    // The C library's functions in double precision (lambdas pin the
    // overloads of <cmath> to double).
    RegisterMethod(u"abs", CallUnary<[](zel_real x) { return std::fabs(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"acos", CallUnary<[](zel_real x) { return std::acos(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"asin", CallUnary<[](zel_real x) { return std::asin(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"atan", CallUnary<[](zel_real x) { return std::atan(x); }>, ZEL_F_STATIC);
    // Script arguments keep the order of std::atan2, ordinate first: atan2(1, 0) is half of pi.
    RegisterMethod(u"atan2", CallBinary<[](zel_real y, zel_real x) { return std::atan2(y, x); }>,
                   ZEL_F_STATIC);
    RegisterMethod(u"ceil", CallUnary<[](zel_real x) { return std::ceil(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"exp", CallUnary<[](zel_real x) { return std::exp(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"floor", CallUnary<[](zel_real x) { return std::floor(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"log", CallUnary<[](zel_real x) { return std::log(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"pow", CallBinary<[](zel_real x, zel_real y) { return std::pow(x, y); }>,
                   ZEL_F_STATIC);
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
    // ZELMathRound is a single function, not an overload set, so it needs no lambda.
    RegisterMethod(u"round", CallUnary<ZELMathRound>, ZEL_F_STATIC);
    RegisterMethod(u"sin", CallUnary<[](zel_real x) { return std::sin(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"cos", CallUnary<[](zel_real x) { return std::cos(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"sqrt", CallUnary<[](zel_real x) { return std::sqrt(x); }>, ZEL_F_STATIC);
    RegisterMethod(u"tan", CallUnary<[](zel_real x) { return std::tan(x); }>, ZEL_F_STATIC);
    RegisterConstants(this, std::make_index_sequence<std::size(ZELMathConstants)>());

    // Runs for each class object, not just the first: creating another one restarts the sequence
    // of the calling thread, and two made there within the same second start it from the same
    // state.
    ZELSeedMathRandom(static_cast<zel_uint32>(std::time(nullptr)));
}

iZELDispatch2* ZELCreateMathClass()
{
    return new tZELNC_Math;
}

} // namespace ZEL
