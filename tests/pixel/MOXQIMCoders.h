// Encoders of the QIM streams for tests, fuzzers and benchmarks, and a QIM6
// decoder that drives the bounded line primitives band by band as the image
// reader does.
//
// The LZSS encoder works on the window the decoder sees: the ring's 4096 old
// bytes, oldest first (from the ring position on), followed by the output. A
// reference D bytes back (1-4096) at output position o names the ring
// position (r + o - D) mod 4096, r being the ring position of the call.

#pragma once

#include "pixel/MOXQIM.h"

#include <cstdint>
#include <random>
#include <vector>

namespace MOXTest {

// Greedy LZSS with a hash chain of up to `effort` candidates a position.
std::vector<zel_uint8> MOXEncodeLZSS(const std::vector<zel_uint8>& data,
                                     const std::vector<zel_uint8>& ring, zel_int position,
                                     int effort = 64);

// A stream of random items (literals and references of any position and
// length): every such stream is well formed.
std::vector<zel_uint8> MOXRandomLZSSItems(std::mt19937& rng, int items);

struct tGolombOptions
{
    // One value in EscapeOneIn is escaped even when its quotient fits (0:
    // only when it must be).
    int EscapeOneIn = 0;
    // The residual -128 (byte 0x80) coded as m = 255 (+128) instead of 254.
    bool PlusFor0x80 = false;
    std::uint32_t Seed = 1;
};

// The Golomb stream of the residuals (signed bytes), with four zero bytes
// after it for the decoders that read ahead.
std::vector<zel_uint8> MOXEncodeGolomb(const std::vector<zel_int8>& residuals,
                                       const tGolombOptions& options = {});

// A QIM6 image: per band of up to eight rows a filter code per block column
// and a stream per channel (1, 3 or 4 channels; 3 means alpha 0xFF).
struct tQIM6Image
{
    int Width = 0, Height = 0, Channels = 3;
    std::vector<std::vector<zel_uint8>> Filters;              // [band][block]
    std::vector<std::vector<std::vector<zel_uint8>>> Streams; // [band][channel]
};

// Filter codes by band and block: a fixed code, random codes, or for each
// block the code whose residuals are smallest.
enum class tFilterChoice
{
    Fixed,
    Random,
    Best
};

tQIM6Image MOXEncodeQIM6(const std::vector<zel_uint32>& pixels, int width, int height, int channels,
                         tFilterChoice choice, int fixedCode = 0, std::uint32_t seed = 1);

// The QIM5 channel bytes of pixels (top row first; three channels blue,
// green, red, or four with alpha): the inverse of the row composition, each
// pixel's difference to the one above taken along the row, green out of blue
// and red. [channel][y * width + x].
std::vector<std::vector<zel_uint8>> MOXQIM5ChannelBytes(const std::vector<zel_uint32>& pixels,
                                                        int width, int height, int channels);

// A QIM5 file of channel bytes in bands of blockHeight rows; band channel i
// (counted over bands and channels) is LZSS-compressed, through the one ring
// of the whole file, when compressed[i % size] says so, else stored raw.
std::vector<zel_uint8> MOXWriteQIM5File(const std::vector<std::vector<zel_uint8>>& channels,
                                        int width, int height, int blockHeight,
                                        const std::vector<bool>& compressed = {true});

// The ring the filter types of a QIM6 file are compressed through: for i
// from 0 to 31 and j from 0 to 15, the bytes i, i, i, i, j, j, j, j.
std::vector<zel_uint8> MOXQIM6FilterRing();

// The image as a QIM6 file: header, the filter types compressed through
// MOXQIM6FilterRing, and every band's channel streams behind their bit
// lengths (whole bytes, without the encoder's read-ahead bytes).
std::vector<zel_uint8> MOXWriteQIM6File(const tQIM6Image& image);

// Decodes through the bounded forms (and so through the versions the slots
// hold) into width * height pixels, top row first; the first status that is
// not Ok ends it.
MOX::tMOXQIMStatus MOXDecodeQIM6(const tQIM6Image& image, std::vector<zel_uint32>& pixels);

// The residual word of a pixel under a filter (the inverse of the decoder's
// colour transform applied to X - P), and the decoder's prediction, byte by
// byte: for tests that check the decoders independently.
zel_uint32 MOXQIM6Predict(int code, zel_uint32 left, zel_uint32 up, zel_uint32 upperLeft);
zel_uint32 MOXQIM6ApplyTransform(int transform, zel_uint32 residual);
zel_uint32 MOXQIM6UndoTransform(int transform, zel_uint32 difference);

} // namespace MOXTest
