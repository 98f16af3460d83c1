// The registry of wave decoder creators, which picks the decoder for a
// storage.
//
// Creators are asked from the last registered to the first: the built-in
// readers, registered during static initialisation, are asked last, after
// the plug-in creators that the first wave buffer registers. The registry
// lives from static initialisation until static destruction; afterwards
// registrations are ignored and no decoder is made.

#pragma once

#include "core/sound/MOXWaveDecoder.h"

#include <memory>

namespace MOX {

// Appends the creator (no duplicate check). The creator is borrowed for the
// process's life.
void MOXRegisterWaveDecoderCreator(tMOXWaveDecoderCreator* creator);

// The first decoder a creator makes, asking from the last registered; null
// once the registry is gone. Raises MOXUnknownWaveFormat when every creator
// declines; what a creator raises ends the search.
[[nodiscard]] std::unique_ptr<tMOXWaveDecoder>
MOXCreateWaveDecoder(const ZEL::tZELString& storageName);

// The plug-in decoders' creators, each registered once. Every wave buffer
// calls the three in this order as it is made.
void MOXRegisterQMDWaveDecoderCreator();
void MOXRegisterWaveUnpackerCreator();
void MOXRegisterKMPWaveDecoderCreator();

} // namespace MOX
