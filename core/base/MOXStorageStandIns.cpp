/*
 * Reads and writes whole texts over binary streams. Reading loads and decodes the storage at once,
 * so the reader serves pieces from memory; the writer keeps its stream and passes each text on as
 * it comes. Both objects are made with new and delete themselves in Destruct, which their owner
 * must call once, after the last use. The mode strings have no effect.
 */
#include "core/base/MOXStorageStandIns.h"

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXStorageOpen.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace MOX {

using namespace ZEL;

namespace {

tZELString DecodeText(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // An odd last byte is dropped: FF FE 41 00 42 has (5 - 2) / 2 = 1 unit, "A".
        std::u16string units((bytes.size() - 2) / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                             static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return tZELString(units.c_str(), static_cast<int>(units.size()));
    }
    // The first conversion only measures; a negative result means bytes that cannot be converted.
    // The second fills a buffer with one unit more, for the terminator that n leaves out.
    const zel_int n = ZEL_mbstowcs(nullptr, bytes.c_str(), 0);
    if (n < 0) MOXThrowExceptionMessage(ZELNarrowToWideConversionError);
    std::u16string units(static_cast<size_t>(n) + 1, u'\0');
    (void)ZEL_mbstowcs(units.data(), bytes.c_str(), n + 1);
    return tZELString(units.c_str(), n);
}

class tStandInReader final : public iZELTextReadStream
{
public:
    explicit tStandInReader(const tZELString& text) : Text(text) {}

    zel_uint Read(tZELString& target, zel_uint count) override
    {
        // Position never passes the length, because each read is capped by what is left, so this
        // unsigned subtraction cannot wrap. With five units, Read of 3 gives 3, Read of 0 gives
        // the other 2, and a further read gives 0 and an empty string.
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
    explicit tStandInWriter(std::unique_ptr<tZELBinaryStream> stream) : Stream(std::move(stream))
    {
        // The mark goes out on construction, so a storage whose writer is never given text still
        // reads back as empty UTF-16 text.
        static const unsigned char kMark[] = {0xFF, 0xFE};
        Stream->WriteExact(kMark, sizeof kMark);
    }

    void Write(const tZELString& text) override
    {
        std::vector<unsigned char> bytes;
        for (zel_int i = 0; i < text.GetLen(); ++i) {
            // Splitting by value puts the low byte first on any machine, matching DecodeText:
            // 0x0041 becomes 41 00.
            bytes.push_back(static_cast<unsigned char>(text.c_str()[i] & 0xFF));
            bytes.push_back(static_cast<unsigned char>(text.c_str()[i] >> 8));
        }
        if (!bytes.empty()) Stream->WriteExact(bytes.data(), static_cast<zel_uint>(bytes.size()));
    }
    void Destruct() override { delete this; }

private:
    // Private, so that the object can only end through Destruct.
    ~tStandInWriter() = default;

    std::unique_ptr<tZELBinaryStream> Stream;
};

} // namespace

iZELTextReadStream* MOXCreateTextStreamForRead(const tZELString& name, const tZELString&)
{
    // The stream is closed on return, since the reader needs only the decoded text.
    const std::unique_ptr<tZELBinaryStream> stream(MOXCreateStream(name, MOX_BS_READ));
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    if (!bytes.empty()) stream->ReadExact(bytes.data(), static_cast<zel_uint>(bytes.size()));
    return new tStandInReader(DecodeText(bytes));
}

iZELTextWriteStream* MOXCreateTextStreamForWrite(const tZELString& name, const tZELString&)
{
    return new tStandInWriter(
            std::unique_ptr<tZELBinaryStream>(MOXCreateStream(name, MOX_BS_WRITE)));
}

tZELNativeClass* MOXCreateStoragesClass()
{
    return MOXCreatePlaceholderClass(u"Storages");
}

void MOXStandInStorageWrite(const tZELString& name, const tZELString& text)
{
    iZELTextWriteStream* writer = MOXCreateTextStreamForWrite(name, tZELString());
    try {
        writer->Write(text);
    } catch (...) {
        // The writer has no other owner, so it must be destroyed on the failing path too.
        writer->Destruct();
        throw;
    }
    writer->Destruct();
}

bool MOXStandInStorageRead(const tZELString& name, tZELString& text)
{
    iZELTextReadStream* reader;
    try {
        reader = MOXCreateTextStreamForRead(name, tZELString());
    } catch (const eZEL&) {
        // The caller's text is left as it was; exceptions outside eZEL pass through.
        return false;
    }
    (void)reader->Read(text, 0);
    reader->Destruct();
    return true;
}

} // namespace MOX
