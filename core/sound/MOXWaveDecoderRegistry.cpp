#include "core/sound/MOXWaveDecoderRegistry.h"

#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXRIFFWave.h"

#include <atomic>
#include <vector>

namespace MOX {

namespace {

// A built-in creator, made at its first use and kept for the process.
template <typename T>
tMOXWaveDecoderCreator& BuiltinCreator()
{
    static T creator;
    return creator;
}

// The built-in readers, one row each, registered in this order as the
// manager is made: a new reader is a row here and a file of its own.
using tMOXBuiltinWaveDecoder = tMOXWaveDecoderCreator& (*)();
constexpr tMOXBuiltinWaveDecoder kBuiltinWaveDecoders[] = {
        &BuiltinCreator<tMOXWDC_RIFFWave>, // RIFF: PCM, IEEE float and extensible
};

// Set while the manager exists: before its construction it does not, and
// after its destruction at process exit it must not be touched again.
constinit std::atomic<bool> gManagerAvailable{false};

class tMOXWaveDecoderManager
{
public:
    tMOXWaveDecoderManager()
    {
        for (const tMOXBuiltinWaveDecoder builtin : kBuiltinWaveDecoders)
            Creators.push_back(&builtin());
        gManagerAvailable = true;
    }
    ~tMOXWaveDecoderManager() { gManagerAvailable = false; }

    std::vector<tMOXWaveDecoderCreator*> Creators;
};

tMOXWaveDecoderManager* Manager()
{
    static tMOXWaveDecoderManager manager;
    return gManagerAvailable ? &manager : nullptr;
}

// The built-in creators are in the list from static initialisation on.
[[maybe_unused]] const bool gManagerMade = Manager() != nullptr;

ZEL::tZELString AsciiLowerCase(const ZEL::tZELString& text)
{
    std::u16string lower(text.c_str(), static_cast<size_t>(text.GetLen()));
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return ZEL::tZELString(lower.c_str(), static_cast<int>(lower.size()));
}

} // namespace

void MOXRegisterWaveDecoderCreator(tMOXWaveDecoderCreator* creator)
{
    if (tMOXWaveDecoderManager* manager = Manager()) manager->Creators.push_back(creator);
}

std::unique_ptr<tMOXWaveDecoder> MOXCreateWaveDecoder(const ZEL::tZELString& storageName)
{
    tMOXWaveDecoderManager* manager = Manager();
    if (!manager) return nullptr;
    const ZEL::tZELString extension = AsciiLowerCase(MOXExtractStorageExt(storageName));
    for (auto it = manager->Creators.rbegin(); it != manager->Creators.rend(); ++it)
        if (std::unique_ptr<tMOXWaveDecoder> decoder = (*it)->Create(storageName, extension))
            return decoder;
    MOXThrowExceptionMessage(MOXUnknownWaveFormat, storageName);
}

// The plug-in decoders register their creators here once they are built;
// until then there is nothing to add.
void MOXRegisterQMDWaveDecoderCreator() {}
void MOXRegisterWaveUnpackerCreator() {}
void MOXRegisterKMPWaveDecoderCreator() {}

} // namespace MOX
