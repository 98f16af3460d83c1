/*
 * Turns what the tag reader hands out into lines of text that can be compared or printed.
 * DumpNOVTags drives it: a new parser gets an owner that writes its events, then the options and
 * macros, then the storage, and its tags are written until the reader returns null or throws.
 * Events and tags go to the same callback, so the lines keep the order in which things happened. A
 * caller first puts the file into a storage, in the byte form that NOVStorageBytes prepares.
 */
#include "tests/core/utils/NOVTagDump.h"

#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELError.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/utils/NOVTestActions.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace MOXTest {

using namespace MOX;
using namespace ZEL;

namespace {

// Tells UTF-8 from code page text by its lead and continuation bytes. A lead that fits no pattern
// gets 4, which stands for invalid: the Shift-JIS bytes 82 A0 fail at once, because 82 can only be
// a continuation byte.
bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t more = lead < 0x80             ? 0
                            : (lead & 0xE0) == 0xC0 ? 1
                            : (lead & 0xF0) == 0xE0 ? 2
                            : (lead & 0xF8) == 0xF0 ? 3
                                                    : 4;
        // Leads C0 and C1 could only spell ASCII in two bytes, so they are refused. The length
        // test has to come before the loop below, which reads as far as text[i + more].
        if (more == 4 || (more && (lead < 0xC2 || i + more >= text.size()))) return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

} // namespace

std::string NOVStorageBytes(std::string_view file)
{
    if (file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFE")) return std::string(file);
    // The UTF-8 mark is taken off so that it does not become part of the text behind the UTF-16LE
    // mark.
    if (file.starts_with("\xEF\xBB\xBF")) file.remove_prefix(3);
    // Narrow text in the code page (Shift-JIS) is read as the program reads it.
    if (!IsUtf8(file)) return std::string(file);
    std::string bytes = "\xFF\xFE";
    // Low byte first: "a" becomes 61 00.
    for (char16_t c : Units(Z8(file))) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

bool ParseNOVDumpArgs(const std::vector<std::string>& args, tNOVDumpOptions& options,
                      std::string& file, std::string& error)
{
    file.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--macro") {
            // A --macro that ends the arguments gives an empty definition, which the check below
            // refuses because it has no =.
            const std::string def = i + 1 < args.size() ? args[++i] : std::string();
            // The first = separates, so the body may hold more of them: m=[x a=1] gives the name m
            // and the body [x a=1].
            const size_t eq = def.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--macro takes name=body";
                return false;
            }
            options.Macros.emplace_back(def.substr(0, eq), def.substr(eq + 1));
        } else if (a == "--ignore-cr") {
            options.IgnoreCR = true;
        } else if (a == "--no-special") {
            options.ProcessSpecialTags = false;
        } else if (a.starts_with("--") || !file.empty()) {
            // A second file name ends up here too, since only one is taken.
            error = "unknown argument " + a;
            return false;
        } else {
            file = a;
        }
    }
    if (file.empty()) error = "no file";
    return !file.empty();
}

// The quotes keep a string apart from a number with the same digits: "1" is text, 1 is a number.
std::string NOVDumpValue(const tZELVariant& value)
{
    switch (value.Type()) {
    case vtVoid: return "void";
    case vtString: {
        std::string out = "\"";
        for (char c : U8(tZELString(value))) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // The cast in the condition matters where char is signed: the bytes of a
                // multi-byte character would be negative there and be escaped as control
                // characters.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }
    default: return U8(tZELString(value));
    }
}

std::string NOVDumpTag(iZELDispatch2* tag)
{
    std::vector<std::pair<std::string, std::string>> members;
    std::string name;
    (void)ZELEnumerateMembers(
            tag, ZEL_F_IGNORE_PROPERTY,
            [&](const tZELVariant& key, zel_uint32, tZELVariant* value) {
                const std::string k = U8(tZELString(key));
                const tZELVariant v = value ? *value : tZELVariant();
                if (k == "tagname")
                    name = U8(tZELString(v));
                else
                    members.emplace_back(k, NOVDumpValue(v));
                return true;
            },
            tag);
    // Sorting makes the line independent of the order in which the dictionary enumerates its
    // members.
    std::sort(members.begin(), members.end());
    std::string line = name;
    for (const auto& [k, v] : members)
        line += " " + k + "=" + v;
    return line;
}

zel_int tNOVRecordingOwner::CallMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant*,
                                       zel_int numparams, tZELVariant** params, iZELDispatch2*)
{
    if (!name) return ZEL_R_NOT_IMPLEMENTED;
    std::string line = "> " + U8(tZELString(name)) + "(";
    for (zel_int i = 0; i < numparams; ++i)
        line += (i ? ", " : "") + NOVDumpValue(*params[i]);
    Out(line + ")");
    return ZEL_R_MEMBER_NOT_FOUND;
}

void DumpNOVTags(const tZELString& storage, const tNOVDumpOptions& options,
                 const std::function<void(const std::string&)>& out)
{
    const auto owner = tZELRef<iZELDispatch2>::Adopt(new tNOVRecordingOwner(out));
    tNOVParser parser(new tZELNI_NOVParser);
    (void)parser->Construct(0, nullptr, owner.Get());
    parser->DebugLevel = 0;
    parser->IgnoreCR = options.IgnoreCR;
    parser->ProcessSpecialTags = options.ProcessSpecialTags;
    // The macros are set inside the try as well, so a failure there also ends the stream with an
    // error line.
    try {
        for (const auto& [name, body] : options.Macros) {
            const tZELVariant value(Z8(body));
            iZELDispatch2* macros = parser->Macros.Get();
            const tZELString key = Z8(name);
            const zel_int hr =
                    macros->SetMember(ZEL_F_CREATE, key.c_str(), nullptr, &value, macros);
            if (hr < 0) ZELThrowFromResultCode(hr);
        }
        parser->LoadScenario(storage);
        // Each item is written before the next call, because the parser hands out one dictionary
        // and fills it anew every time.
        while (iZELDispatch2* tag = parser->GetNextTag())
            out(NOVDumpTag(tag));
    } catch (const eZEL& e) {
        out("error: " + U8(e.GetMessage()) + " (line " + std::to_string(parser->CurLine + 1) +
            ", pos " + std::to_string(parser->CurPos) + ")");
    }
}

} // namespace MOXTest
