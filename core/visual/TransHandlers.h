// The engine's own transitions, registered at the first look-up of any
// transition (TransIntf.h) from their rows in MOXTransHandlerTable.h. All
// three exchange the two layers at the end.
//
//   "crossfade"  the second source fades in with one ratio for the whole
//                layer; options "time".
//   "universal"  the same pixel by pixel in the order of an 8-bit rule
//                image: dark rule values change first, "vague" levels below
//                the front are in transit; options "time", "rule", "vague"
//                (64).
//   "scroll"     the second source slides in from one side ("from": sttLeft,
//                sttTop, sttRight, sttBottom), pushing the first out or
//                covering it ("stay": ststNoStay, ststStayDest,
//                ststStaySrc); options "time", "from", "stay". It reads the
//                whole images of both sources.
//
// The transition time becomes a phase from 0 to the handler's maximum: the
// time since the first step times the maximum over "time" (at least 2),
// capped at the maximum; a time before the first step counts as the first.
// At phase 0 a piece is the first source's, at the maximum the second's.

#pragma once

#include "core/visual/MOXTransHandlerProvider.h"

namespace MOX {

enum tMOXScrollTransFrom : zel_uint8
{
    sttLeft = 0,
    sttTop = 1,
    sttRight = 2,
    sttBottom = 3,
};

enum tMOXScrollTransStay : zel_uint8
{
    ststNoStay = 0,
    ststStayDest = 1,
    ststStaySrc = 2,
};

// The widest soft band of "universal".
inline constexpr zel_int MOXMaxUniversalVague = 65535;

// New providers, one reference for the caller.
[[nodiscard]] iMOXTransHandlerProvider* MOXCreateCrossFadeTransHandlerProvider();
[[nodiscard]] iMOXTransHandlerProvider* MOXCreateUniversalTransHandlerProvider();
[[nodiscard]] iMOXTransHandlerProvider* MOXCreateScrollTransHandlerProvider();

// The phase of a time: (time - start) x max / span in full precision,
// a time before the start counting as the start, capped at max.
[[nodiscard]] zel_int MOXGetTransPhase(zel_uint64 time, zel_uint64 start, zel_uint64 span,
                                       zel_int max);

} // namespace MOX
