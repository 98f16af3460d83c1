#include "core/base/MOXStorageStandIns.h"

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELCodePage.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace MOX {

using namespace ZEL;

namespace {

std::u16string Key(const tZELString& name)
{
    return std::u16string(name.c_str(), static_cast<size_t>(name.GetLen()));
}

std::map<std::u16string, tZELString>& Storage()
{
    static std::map<std::u16string, tZELString> storage;
    return storage;
}

class tStandInReader final : public iZELTextReadStream
{
public:
    explicit tStandInReader(const tZELString& text) : Text(text) {}

    zel_uint Read(tZELString& target, zel_uint count) override
    {
        const zel_uint left = static_cast<zel_uint>(Text.GetLen()) - Position;
        const zel_uint n = count == 0 ? left : std::min(count, left);
        target = tZELString(Text.c_str() + Position, static_cast<int>(n));
        Position += n;
        return n;
    }
    void Destruct() override { delete this; }

private:
    ~tStandInReader() = default;

    tZELString Text;
    zel_uint Position = 0;
};

class tStandInWriter final : public iZELTextWriteStream
{
public:
    explicit tStandInWriter(const tZELString& name) : Name(name) {}

    void Write(const tZELString& text) override { Text += text; }
    void Destruct() override
    {
        MOXStandInStorageWrite(Name, Text);
        delete this;
    }

private:
    ~tStandInWriter() = default;

    tZELString Name;
    tZELString Text;
};

// Until the storage subsystem's own search and text reader arrive, a name
// that the memory does not hold is looked for among the registered media
// (the local file system), relative names against the current directory.
bool ExistsInMedia(const tZELString& name, tZELString& normalized)
{
    try {
        normalized = MOXNormalizeStorageName(name);
        return !normalized.IsEmpty() &&
               MOXGetStorageMediaManager().CheckExistentStorage(normalized);
    } catch (const eZEL&) {
        return false;
    }
}

// A text file: UTF-16LE after its mark FF FE, else narrow text.
tZELString DecodeText(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += static_cast<zel_char>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return tZELString(units.c_str(), static_cast<int>(units.size()));
    }
    const zel_uint codePage = ZELGetNarrowCodePage();
    const tZELCodePageResult measured =
            ZELCodePageToWide(codePage, bytes.data(), bytes.size(), nullptr, 0, false);
    if (measured.Status != tZELCodePageStatus::Ok) return {};
    std::u16string units(measured.Count, u'\0');
    const tZELCodePageResult done = ZELCodePageToWide(codePage, bytes.data(), bytes.size(),
                                                      units.data(), units.size(), false);
    if (done.Status != tZELCodePageStatus::Ok) return {};
    return tZELString(units.c_str(), static_cast<int>(done.Count));
}

} // namespace

tZELString MOXSearchPlacedPath(const tZELString& name)
{
    if (Storage().count(Key(name))) return name;
    tZELString normalized;
    if (ExistsInMedia(name, normalized)) return normalized;
    MOXThrowExceptionMessage(MOXCannotFindStorage, name);
}

iZELTextReadStream* MOXCreateTextStreamForRead(const tZELString& name, const tZELString&)
{
    tZELString text;
    if (MOXStandInStorageRead(name, text)) return new tStandInReader(text);
    tZELString normalized;
    if (!ExistsInMedia(name, normalized)) MOXThrowExceptionMessage(MOXCannotOpenStorage, name);
    std::unique_ptr<tZELBinaryStream> stream(
            MOXGetStorageMediaManager().Open(normalized, MOX_BS_READ));
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    stream->ReadExact(bytes.data(), static_cast<zel_uint>(bytes.size()));
    return new tStandInReader(DecodeText(bytes));
}

iZELTextWriteStream* MOXCreateTextStreamForWrite(const tZELString& name, const tZELString&)
{
    return new tStandInWriter(name);
}

tZELNativeClass* MOXCreateStoragesClass()
{
    return MOXCreatePlaceholderClass(u"Storages");
}

void MOXStandInStorageWrite(const tZELString& name, const tZELString& text)
{
    Storage()[Key(name)] = text;
}

bool MOXStandInStorageRead(const tZELString& name, tZELString& text)
{
    const auto found = Storage().find(Key(name));
    if (found == Storage().end()) return false;
    text = found->second;
    return true;
}

void MOXStandInStorageClear()
{
    Storage().clear();
}

} // namespace MOX
