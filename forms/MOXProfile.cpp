/*
 * Keeps one shared profile holder, a count of open updates and a flag saying whether the holder
 * may be written. The holder is made on first request and, when the count falls back to zero,
 * written if allowed and destroyed. String lists travel as one ini value: joined with line breaks,
 * narrowed to bytes, then escaped so that no break is left to split the ini line; reading reverses
 * these steps.
 */
#include "forms/MOXProfile.h"

#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXOptions.h"

#include <memory>
#include <utility>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr char kEscape = 0x40;

std::unique_ptr<tMOXProfileHolder> gHolder;
int gUpdateCount = 0;
bool gWritable = false;

tMOXProfileLocation OptionsLocation()
{
    tMOXProfileLocation location;
    location.NativeDataPath = MOXGetNativeDataPath();
    const tZELString storage = MOXGetDataPath();
    const zel_char delimiter = MOXGetArchiveDelimiter();
    for (zel_int i = 0; i < storage.GetLen(); i++)
        if (storage[i] == delimiter) location.InsideArchive = true;
    return location;
}

tMOXProfileOverrides gOverrides;

void CreateProfileHolder()
{
    // The location is asked for only when there is no holder, so overrides exchanged while one
    // exists take effect with the next.
    if (gHolder) return;
    const tMOXProfileLocation location =
            gOverrides.Location ? gOverrides.Location() : OptionsLocation();
    gWritable = !location.InsideArchive;
    try {
        gHolder = std::make_unique<tMOXProfileHolder>(location.NativeDataPath +
                                                      tZELString(MOXProfileFileName));
    } catch (...) {
        // In memory only, under a name nothing else uses.
        gHolder = std::make_unique<tMOXProfileHolder>(MOXGetTemporaryName());
        gWritable = false;
    }
}

void ReleaseProfileHolder()
{
    // Must come before the reset: without a holder MOXUpdateProfileFile does nothing, and the
    // changes would be lost.
    MOXUpdateProfileFile();
    gHolder.reset();
}

std::string JoinLines(const std::vector<tZELString>& list)
{
    // The last line gets its CR LF too, so an empty list gives an empty text, but a list of one
    // empty string gives a single break.
    tZELString text;
    for (const tZELString& line : list)
        text += line + u"\r\n";
    return ZEL::ZELStringToAnsiString(text);
}

std::vector<tZELString> SplitLines(const std::string& narrow)
{
    std::vector<tZELString> list;
    size_t pos = 0;
    // A break ends a line: "a", CR LF, CR LF, "b", CR LF gives "a", "" and "b", with no empty
    // string after the last break.
    while (pos < narrow.size()) {
        size_t end = narrow.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = narrow.size();
        list.emplace_back(tZELString(narrow.substr(pos, end - pos).c_str()));
        pos = end + 1;
        if (end + 1 < narrow.size() && narrow[end] == '\r' && narrow[end + 1] == '\n') pos++;
    }
    return list;
}

} // namespace

std::string MOXEscapeProfileText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be negative and wrongly pass the test for
        // below 32.
        const auto byte = static_cast<unsigned char>(c);
        if (c == kEscape) {
            out += kEscape;
            out += kEscape;
        } else if (byte < 32) {
            out += kEscape;
            // CR, 13, is written as 0x40 0x2D. The second byte lies between 32 and 63, so it
            // cannot be mistaken for a doubled 0x40.
            out += static_cast<char>(byte + 32);
        } else {
            out += c;
        }
    }
    return out;
}

std::string MOXUnescapeProfileText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != kEscape || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == kEscape ? kEscape : static_cast<char>(next - 32);
    }
    return out;
}

void tMOXProfileHolder::WriteStrings(const std::string& section, const std::string& key,
                                     const std::vector<tZELString>& list)
{
    WriteString(section, key, MOXEscapeProfileText(JoinLines(list)));
}

void tMOXProfileHolder::ReadStrings(const std::string& section, const std::string& key,
                                    std::vector<tZELString>& list) const
{
    const std::string value = ReadString(section, key, {});
    if (value.empty()) return;
    list = SplitLines(MOXUnescapeProfileText(value));
}

tMOXProfileHolder& MOXGetProfileHolder()
{
    // The reference returned is good only until the last open update ends, which destroys the
    // holder.
    CreateProfileHolder();
    return *gHolder;
}

void MOXBeginProfileUpdate()
{
    gUpdateCount++;
}

void MOXEndProfileUpdate()
{
    // A surplus call is ignored and the count stays at zero.
    if (gUpdateCount > 0 && --gUpdateCount == 0) ReleaseProfileHolder();
}

void MOXUpdateProfileFile()
{
    if (gHolder && gWritable) (void)gHolder->UpdateFile();
}

bool MOXProfileIsWritable()
{
    // The flag keeps its value after the holder is gone, so both are tested.
    return gHolder && gWritable;
}

tMOXProfileOverrides MOXExchangeOverrides(tMOXProfileOverrides overrides)
{
    return std::exchange(gOverrides, overrides);
}

void MOXGetOverrides(tMOXProfileOverrides& record)
{
    record = gOverrides;
}

} // namespace MOX
