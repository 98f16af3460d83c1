// The tag stream of a scenario as text, for the tool nov-tags and the golden
// tests beside it: one line per item the reader hands out, the tag's name and
// its members sorted by name,
//
//   ch text="a"
//   font color="red" face="a b" size="20"
//   r eol="true"
//
// and the owner's events as they come, "> onLabel("*a", void)". An engine
// error ends the stream with "error: <message> (line L, pos P)", the
// reader's position at that moment: the line counted from 1, as the log
// counts it, and the position in it from 0.
//
// Options, as on the tool's command line:
//   --macro name=body   a member of the parser's macros before reading
//   --ignore-cr         IgnoreCR
//   --no-special        ProcessSpecialTags false

#pragma once

#include "script/runtime/ZELDispatch.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace MOXTest {

struct tNOVDumpOptions
{
    std::vector<std::pair<std::string, std::string>> Macros; // UTF-8
    bool IgnoreCR = false;
    bool ProcessSpecialTags = true;
};

// The bytes of a scenario file as a storage holds them: UTF-16LE with its
// byte-order mark and the compressed form as they are, UTF-8 text written
// as UTF-16LE with the mark, and anything else as it is: narrow text, which
// the reader takes in the code page (Shift-JIS), as the program does.
std::string NOVStorageBytes(std::string_view file);

// Splits the arguments into options and the one file name; false (with a
// reason) for anything else.
[[nodiscard]] bool ParseNOVDumpArgs(const std::vector<std::string>& args, tNOVDumpOptions& options,
                                    std::string& file, std::string& error);

// An owner that writes the events it receives as lines and has no methods:
// every call answers "member not found", as a missing method does.
class tNOVRecordingOwner final : public ZEL::tZELDispatch
{
public:
    explicit tNOVRecordingOwner(std::function<void(const std::string&)> out) : Out(std::move(out))
    {}
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       ZEL::tZELVariant* result, zel_int numparams, ZEL::tZELVariant** params,
                       ZEL::iZELDispatch2* objthis) override;

private:
    std::function<void(const std::string&)> Out;
};

// A value as the stream writes it: a string in double quotes (", \ and
// control characters escaped), void, or the number.
std::string NOVDumpValue(const ZEL::tZELVariant& value);
// The tag dictionary's line.
std::string NOVDumpTag(ZEL::iZELDispatch2* tag);

// Loads the storage into a new parser with a recording owner and reads it to
// the end or the first engine error.
void DumpNOVTags(const ZEL::tZELString& storage, const tNOVDumpOptions& options,
                 const std::function<void(const std::string&)>& out);

} // namespace MOXTest
