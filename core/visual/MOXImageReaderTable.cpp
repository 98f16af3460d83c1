/*
 * Gives the built-in readers as a constant table that pairs file extensions with reader functions.
 * MOXBuiltinImageReaders hands out a view of it, so nothing is built or freed at run time.
 */
#include "core/visual/MOXImageReaderTable.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXLoadBMP.h"
#include "core/visual/MOXLoadJPEG.h"
#include "core/visual/MOXLoadPNG.h"
#include "core/visual/MOXLoadQIM.h"

#include <iterator>

namespace MOX {

using ZEL::tZELBinaryStream;

namespace {

// ----- the reader of a format still to come refuses with its format's error

[[noreturn]] void RefuseFormat(const zel_char* message)
{
    MOXThrowExceptionMessage(message, u"No decoder for this format in this build.");
}

// Has the full reader signature so that it fits a table row: ".eri" is claimed, and a load ends in
// MOXERILoadError before any callback runs.
void LoadERI(void*, void*, tMOXGraphicSizeCallback, tMOXGraphicScanLineCallback,
             tMOXGraphicMetaInfoPushCallback, tZELBinaryStream*, zel_int, tMOXGraphicLoadMode)
{
    RefuseFormat(MOXERILoadError);
}

// In the order of registration.
constexpr tMOXImageReaderRow kBuiltinReaders[] = {
        {{u".bmp", u".dib"}, MOXLoadBMP},
        {{u".jpeg", u".jpg", u".jif"}, MOXLoadJPEG},
        {{u".png"}, MOXLoadPNG},
        {{u".eri"}, LoadERI},
        {{u".qim", u".qim5", u".qim6"}, MOXLoadQIM},
};

} // namespace

tMOXImageReaderRows MOXBuiltinImageReaders()
{
    // The rows have static storage, so the pointer stays valid after the return.
    return {kBuiltinReaders, std::size(kBuiltinReaders)};
}

} // namespace MOX
