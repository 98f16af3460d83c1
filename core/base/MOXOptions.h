// The options store. Every setting of the engine is an option, written as a
// dash, the name, an equals sign and the value ("-datapath=D:\save"); the
// store keeps all options of a run in one ordered list of such items and
// answers a query by name with the first item that matches. The list is built
// once, at the first query, from four sources in this order of priority:
//
//   1. the command line: arguments beginning with '-' (a bare option reads
//      "yes"); after a lone "--", every argument is a script argument stored
//      as "-arg0=...", "-arg1=..." and so on;
//   2. the user's option file "<exe name>.cfu" in the data folder;
//   3. the option file "<exe name>.cf" beside the executable;
//   4. the option area embedded in the executable (see below).
//
// Option files and the embedded area hold one name=value per line without the
// dash; a line beginning with ';' is a comment. A value in single or double
// quotes is a string literal of the script language ("\x" escapes decoded).
//
// The data folder comes from "-datapath" of the command line, the ".cf" file
// and the embedded area only, because the ".cfu" file is itself found through
// it: the loader builds the list twice, the first time without the ".cfu".
//
// The program file carries a fixed security text whose switches, one digit
// each, turn off the message-map script, restrict project data to XP3
// archives, and make every argument a script argument.
//
// The embedded option area lies somewhere in the program file between offsets
// 512 KiB and 5 MiB, at an offset that is a multiple of 16 (the shipped
// program carries it in the data appended after its image):
//   0   16 bytes  the marker "XOPT_EMBED_AREA_" (no terminator)
//   16  4 bytes   u32 LE: the number of bytes of the area after this field
//   20  n + 1     text 0: the options, narrow text, 0-terminated
//   ... m + 1     text 1: option names the settings dialog hides, 0-terminated
// Only text 0 is read, and only within both the area's length and the 5 MiB
// window: an area that does not hold its terminated text there is reported
// and ignored. The complete marker appears nowhere in the program's own code
// or data (it is put together at run time), so the scan cannot find itself.
//
// Names and values are compared exactly and case-sensitively and never
// trimmed: "-debug" does not match an item for "-debugwin".

#pragma once

#include "core/base/MOXOptionTable.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"

#include <functional>
#include <string>
#include <vector>

namespace MOX {

// ----- the security text

// "-- MOXSystemSecurityOptions disablemsgmap(1):forcedataxp3(1):acceptfilenameargument(0) --"
// as the program file carries it.
const char* MOXGetSystemSecurityOptions();
// A switch of the program's security text.
zel_int MOXGetSecurityOption(const char* name);
// A switch of a security text: the character between "name(" and ")" minus
// '0'; 0 when the name is absent or not so followed.
zel_int MOXParseSecurityOption(const char* text, const char* name);

// ----- file names and the data path

// The executable path with its extension replaced by ".cf".
ZEL::tZELString MOXGetConfigFileName(const ZEL::tZELString& exePath);
// The data folder of the option text followed by the executable's file name
// with its extension replaced by ".cfu".
ZEL::tZELString MOXGetUserConfigFileName(const ZEL::tZELString& dataPathOption,
                                         const ZEL::tZELString& exePath);

// The folders that the data-path macros stand for, without trailing delimiters.
struct tMOXDataPathFolders
{
    ZEL::tZELString ExePath;      // $(exepath)
    ZEL::tZELString PersonalPath; // $(personalpath); ExePath when empty
    ZEL::tZELString AppDataPath;  // $(appdatapath); ExePath when empty
    bool NT6OrLater = false;      // $(vistapath): AppDataPath when set, else ExePath
};

// The data-path option with its macros replaced, case-sensitively, in the
// order $(exepath), $(personalpath), $(appdatapath), $(vistapath); an empty
// text stands for "$(exepath)\savedata". Not yet expanded to a full path.
ZEL::tZELString MOXExpandDataPathMacros(const ZEL::tZELString& dataPathOption,
                                        const tMOXDataPathFolders& folders);
// The data folder: the macros replaced with the system's folders, expanded to
// a full path (a mapped network drive to its network name), ending in '\'.
ZEL::tZELString MOXApplyDataPathMacros(const ZEL::tZELString& dataPathOption,
                                       const ZEL::tZELString& exePath);

// The folder part of a path, without its trailing delimiter.
ZEL::tZELString MOXExtractFileDir(const ZEL::tZELString& path);
// The file-name part of a path.
ZEL::tZELString MOXExtractFileName(const ZEL::tZELString& path);
// The path with the extension of its file name replaced (or added).
ZEL::tZELString MOXChangeFileExt(const ZEL::tZELString& path, const zel_char* ext);

// ----- reading the sources

// An option file's text: UTF-16LE or UTF-8 after their byte-order marks,
// else narrow text in the system's code page.
std::u16string MOXDecodeOptionFileText(const std::string& bytes);

// Splits text at CR, LF or CR LF; a last line without its end counts.
std::vector<ZEL::tZELString> MOXSplitLines(const std::u16string& text);

// The lines of text 0 of the program file's embedded option area. False with
// the reason ("too small executable size.", "not found in executable.", or a
// malformed area) when there is none. Errors while opening or reading the file
// raise eZELError.
[[nodiscard]] bool MOXScanEmbeddedOptions(const ZEL::tZELString& exePath,
                                          std::vector<ZEL::tZELString>& lines,
                                          ZEL::tZELString& reason);
// The scan, logged as success or failure ("ignoring"); no lines on failure.
std::vector<ZEL::tZELString> MOXReadEmbeddedOptions(const ZEL::tZELString& exePath);
// The lines of an option file, logged as success or failure; none on failure.
std::vector<ZEL::tZELString> MOXReadOptionFile(const ZEL::tZELString& path);

// An item with "=yes" added when it has no '=', or with its quoted value
// decoded as a string literal.
ZEL::tZELString MOXNormalizeOptionItem(const ZEL::tZELString& item);

// ----- the store

class tMOXOptionStore
{
public:
    // Where a store reads its sources from.
    struct tSources
    {
        std::vector<ZEL::tZELString> Arguments; // from the first on
        ZEL::tZELString ExePath;
        std::string SecurityText;
        // Told the native data folder once the list is built.
        std::function<void(const ZEL::tZELString& nativeDataPath)> DataPathSettled;
    };
    using tSourceProvider = std::function<tSources()>;

    explicit tMOXOptionStore(tSourceProvider provider);

    // The once-only loader; every query calls it first. An error while reading
    // the program file, or one other than a file's own reading error, goes to
    // the caller of the first query.
    void Load();
    // The value of the first item named so, as a string; false (the value
    // untouched) when none is.
    bool Get(const zel_char* name, ZEL::tZELVariant* value);
    bool Get(const zel_char* name, ZEL::tZELString* value);
    // Replaces the first item named so in place, or puts a new one first.
    void Set(const ZEL::tZELString& name, const ZEL::tZELString& value);
    // 0 before loading, 1 after it, advanced by every Set (0 skipped).
    zel_uint32 GetGeneration() const { return Generation; }
    // The items, earlier ones having priority.
    std::vector<ZEL::tZELString> GetItems();
    // The data folder found while loading, native, ending in '\'.
    ZEL::tZELString GetNativeDataPath();
    // "(info) Specified option(s) (earlier item has more priority) :" and the items.
    ZEL::tZELString DescribeOptionsInForce();

private:
    void AddCommandLineOptions();
    void AddOptionLines(const std::vector<ZEL::tZELString>& lines);
    const ZEL::tZELString* Find(const zel_char* name) const;

    tSourceProvider Provider;
    tSources Sources;
    bool Loaded = false;
    zel_uint32 Generation = 0;
    std::vector<ZEL::tZELString> Items;
    ZEL::tZELString NativeDataPath;
};

// The generation after g: one more, 0 skipped when it wraps.
zel_uint32 MOXNextOptionGeneration(zel_uint32 g);

// ----- the program's options

// The program's store: the program's arguments and file, the security text
// it carries; once loaded, the data path goes to the log ("(info) Data path :
// ") and becomes the log's location.
tMOXOptionStore& MOXGetOptionStore();

bool MOXGetCommandLine(const zel_char* name, ZEL::tZELVariant* value = nullptr);
bool MOXGetCommandLine(const zel_char* name, ZEL::tZELString* value);
// The same for an option of the table (MOXOptionTable.h).
bool MOXGetCommandLine(tMOXOption option, ZEL::tZELString* value = nullptr);
// Whether the option is present with exactly this value.
bool MOXOptionIs(tMOXOption option, const zel_char* value);
void MOXSetCommandLine(const ZEL::tZELString& name, const ZEL::tZELString& value);
zel_uint32 MOXGetCommandLineArgumentGeneration();
void MOXLoadOptions();
// The position of the first program argument (from 0, the program itself
// left out) that is exactly the name of a raw option ("-printdatapath"), or
// -1; the options store is not asked.
[[nodiscard]] int MOXFindRawArgument(tMOXOption option);
// One important log line with every option item.
void MOXLogOptionsInForce();
// Reads an option by name (with its '-'); false when it is absent.
using tMOXOptionReader = std::function<bool(const zel_char* name, ZEL::tZELString& value)>;

// The data folder of the run (native, ending in '\'; empty before the
// options are loaded) and its storage-name form.
ZEL::tZELString MOXGetNativeDataPath();
ZEL::tZELString MOXGetDataPath();
// Makes the data folder when it is missing (tried once).
void MOXEnsureDataFolder();

// ----- the archive delimiter

// The character between an archive's storage name and a member's path:
// '>' unless "-arcdelim" names another; one whole UTF-16 code unit.
zel_char MOXGetArchiveDelimiter();
void MOXApplyArchiveDelimiterOption();
// The delimiter an "-arcdelim" value gives: its first code unit. An empty
// value, '/', '\', ':' and '.' would make storage names ambiguous (a
// delimiter of character 0 would cut every archive path short): they keep
// the current delimiter, with a warning in the log.
zel_char MOXArchiveDelimiterFromOption(const ZEL::tZELString& value, zel_char current);

} // namespace MOX
