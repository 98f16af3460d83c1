/*
 * Stores a label's name as one shared, immutable text; an empty name allocates nothing.
 */
#include "core/sound/MOXWaveLabel.h"

namespace MOX {

tMOXWaveLabelName::tMOXWaveLabelName(std::u16string_view text)
    : Text(text.empty() ? nullptr : std::make_shared<const std::u16string>(text))
{}

ZEL::tZELString tMOXWaveLabelName::ToString() const
{
    if (!Text) return {};
    return ZEL::tZELString(Text->c_str(), static_cast<int>(Text->size()));
}

} // namespace MOX
