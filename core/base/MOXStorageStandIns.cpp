#include "core/base/MOXStorageStandIns.h"

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXOptions.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <algorithm>
#include <map>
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

} // namespace

tZELString MOXSearchPlacedPath(const tZELString& name)
{
    if (!Storage().count(Key(name))) MOXThrowExceptionMessage(MOXCannotFindStorage, name);
    return name;
}

iZELTextReadStream* MOXCreateTextStreamForRead(const tZELString& name, const tZELString&)
{
    tZELString text;
    if (!MOXStandInStorageRead(name, text)) MOXThrowExceptionMessage(MOXCannotOpenStorage, name);
    return new tStandInReader(text);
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
