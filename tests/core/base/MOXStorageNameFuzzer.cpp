// libFuzzer target: storage names over any text. Names come from scripts,
// option files and archive indexes; whatever they hold, the normaliser either
// raises the engine's error or gives a name that normalises to itself, and
// the splitters and the member-name form never fail.
//
// A byte below 0x80 is that character; a byte from 0x80 on stands for a
// character outside ASCII (0x3000 plus the byte); 0 is left out.

#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

MOX::tMOXStorageMediaManager& Registry()
{
    static MOX::tMOXStorageMediaManager* registry = [] {
        auto* m = new MOX::tMOXStorageMediaManager;
        m->SetCurrentDirectory(u"file://./c/game/");
        MOXTest::tMOXMemoryMedia* mem = MOXTest::tMOXMemoryMedia::Create(u"mem");
        m->Register(mem);
        mem->Release();
        return m;
    }();
    return *registry;
}

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string units;
    for (size_t i = 0; i < size; ++i)
        if (data[i]) units += static_cast<char16_t>(data[i] < 0x80 ? data[i] : 0x3000 + data[i]);
    const ZEL::tZELString name = MOX::MOXString(units);

    (void)MOX::MOXExtractStorageExt(name);
    (void)MOX::MOXExtractStorageName(name);
    (void)MOX::MOXExtractStoragePath(name);
    (void)MOX::MOXChopStorageExt(name);
    (void)MOX::MOXExtractMediaName(name);
    (void)MOX::MOXExtractLocalPath(name);
    ZEL::tZELString local = name;
    MOX::MOXLocalNameToStorageName(local);

    ZEL::tZELString member = name;
    MOX::MOXNormalizeMemberName(member);
    ZEL::tZELString again = member;
    MOX::MOXNormalizeMemberName(again);
    Check(again == member);

    ZEL::tZELString once;
    try {
        once = Registry().NormalizeStorageName(name);
    } catch (const ZEL::eZEL&) {
        return 0;
    }
    // An empty name stays empty; a normalised one names a media.
    Check(once.IsEmpty() == name.IsEmpty());
    if (once.IsEmpty()) return 0;
    try {
        Check(Registry().NormalizeStorageName(once) == once);
        (void)Registry().GetLocalName(once);
    } catch (const ZEL::eZEL&) {
        Check(false);
    }
    return 0;
}
