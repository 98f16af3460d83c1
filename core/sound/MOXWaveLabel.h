// A label: a named sample position of a wave. Copies of labels travel from
// the decode thread through the fill thread to the GUI thread, so the name
// is an immutable text whose count is atomic; the script string is made from
// it only where a script sees it (the engine's strings count with a plain
// integer and are never shared between threads).

#pragma once

#include "script/runtime/ZELString.h"

#include <memory>
#include <string>
#include <string_view>

namespace MOX {

class tMOXWaveLabelName
{
public:
    tMOXWaveLabelName() = default;
    explicit tMOXWaveLabelName(std::u16string_view text);

    std::u16string_view GetText() const { return Text ? std::u16string_view(*Text) : u""; }
    bool IsEmpty() const { return !Text || Text->empty(); }
    // A new script string of the text.
    ZEL::tZELString ToString() const;

private:
    std::shared_ptr<const std::u16string> Text;
};

struct tMOXWaveLabel
{
    zel_int64 Position = 0; // source frame
    tMOXWaveLabelName Name;
    // In a segment queue: the output frame from the start of the queue.
    zel_int32 Offset = 0;
};

} // namespace MOX
