/*
 * Builds the ordered option list of a run and answers queries from it. The readers turn each
 * source into lines, tMOXOptionStore joins them as "-name=value" items, and the free functions
 * forward to one store for the whole process. The first query triggers the load, which settles the
 * data folder before it can read the user's file there. A callback then publishes that folder in
 * two globals, which the data-path functions read. The archive delimiter is kept outside the store
 * and changes only when its option is applied.
 */
#include "core/base/MOXOptions.h"

#include "core/base/MOXEmbedArea.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptionText.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXStorageNameHooks.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELCodePage.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELLiteralParse.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace MOX {

using ZEL::tZELString;

namespace {

std::u16string Units(const tZELString& s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

tZELString FromUnits(const std::u16string& s)
{
    return tZELString(s.c_str(), static_cast<int>(s.size()));
}

// Strips every trailing delimiter, so a drive root "C:\" becomes "C:" and a text of delimiters
// alone becomes empty.
std::u16string WithoutTrailingDelimiters(std::u16string s)
{
    while (!s.empty() && MOXIsPathDelimiter(s.back()))
        s.pop_back();
    return s;
}

// Narrow text in a code page to UTF-16; characters that do not convert become
// the code page's default character, as a text-file reader does.
std::u16string NarrowToUnits(zel_uint codePage, const char* text, size_t length)
{
    // The call without a buffer only measures; the second one fills a buffer of that size. A
    // failure in either gives an empty text, which callers cannot tell from empty input.
    const ZEL::tZELCodePageResult measured =
            ZEL::ZELCodePageToWide(codePage, text, length, nullptr, 0, false);
    if (measured.Status != ZEL::tZELCodePageStatus::Ok || measured.Count == 0) return {};
    std::u16string units(measured.Count, u'\0');
    const ZEL::tZELCodePageResult done =
            ZEL::ZELCodePageToWide(codePage, text, length, units.data(), units.size(), false);
    if (done.Status != ZEL::tZELCodePageStatus::Ok) return {};
    units.resize(done.Count);
    return units;
}

// The embedded area: where the engine's scan looks.
constexpr zel_uint64 kScanStart = kMOXEmbedAreaEngineStart;
constexpr zel_uint64 kScanEnd = kMOXEmbedAreaEngineEnd;
constexpr size_t kTextOffset = kMOXEmbedAreaTextOffset;

} // namespace

// ----- the security text

zel_int MOXParseSecurityOption(const char* text, const char* name)
{
    if (!text || !name || !*name) return 0;
    // Only the first occurrence of the name is looked at; if no "(c)" follows it, the result is 0
    // even when a later one would match.
    const char* at = std::strstr(text, name);
    if (!at) return 0;
    const char* after = at + std::strlen(name);
    // The tests run from left to right, so the third character is read only when the second is not
    // the terminator.
    if (after[0] != '(' || after[1] == 0 || after[2] != ')') return 0;
    return static_cast<unsigned char>(after[1]) - '0';
}

zel_int MOXGetSecurityOption(const char* name)
{
    return MOXParseSecurityOption(MOXGetSystemSecurityOptions(), name);
}

// ----- file names and the data path

tZELString MOXExtractFileDir(const tZELString& path)
{
    const std::u16string s = Units(path);
    // "D:\game\app.exe" gives "D:\game"; a path without a slash or backslash has no folder part
    // and gives an empty text.
    const size_t cut = s.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return {};
    return FromUnits(WithoutTrailingDelimiters(s.substr(0, cut)));
}

tZELString MOXExtractFileName(const tZELString& path)
{
    const std::u16string s = Units(path);
    // The colon counts as a cut too, so "D:app.exe" gives "app.exe".
    const size_t cut = s.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? path : FromUnits(s.substr(cut + 1));
}

tZELString MOXChangeFileExt(const tZELString& path, const zel_char* ext)
{
    std::u16string s = Units(path);
    // Looks for the last dot or delimiter, whichever comes later. In "C:\v1.2\app" that is the
    // backslash, so the folder's dot is left alone and ".cf" is appended to give "C:\v1.2\app.cf".
    const size_t dot = s.find_last_of(u".\\/:");
    if (dot != std::u16string::npos && s[dot] == u'.') s.resize(dot);
    s += ext;
    return FromUnits(s);
}

tZELString MOXGetConfigFileName(const tZELString& exePath)
{
    return MOXChangeFileExt(exePath, u".cf");
}

tZELString MOXGetUserConfigFileName(const tZELString& dataPathOption, const tZELString& exePath)
{
    // Joined without a separator, which relies on MOXApplyDataPathMacros ending its result in a
    // backslash.
    return MOXApplyDataPathMacros(dataPathOption, exePath) +
           MOXChangeFileExt(MOXExtractFileName(exePath), u".cfu");
}

tZELString MOXExpandDataPathMacros(const tZELString& dataPathOption,
                                   const tMOXDataPathFolders& folders)
{
    std::u16string text = dataPathOption.IsEmpty() ? std::u16string(u"$(exepath)\\savedata")
                                                   : Units(dataPathOption);
    const std::u16string exe = WithoutTrailingDelimiters(Units(folders.ExePath));
    std::u16string personal = WithoutTrailingDelimiters(Units(folders.PersonalPath));
    if (personal.empty()) personal = exe;
    std::u16string appData = WithoutTrailingDelimiters(Units(folders.AppDataPath));
    if (appData.empty()) appData = exe;
    const std::u16string vista = folders.NT6OrLater ? appData : exe;
    // Each replacement works on the result of the one before, so a folder name that itself
    // contained a later macro would have it replaced too.
    text = MOXStringReplaceAll(text, u"$(exepath)", exe);
    text = MOXStringReplaceAll(text, u"$(personalpath)", personal);
    text = MOXStringReplaceAll(text, u"$(appdatapath)", appData);
    text = MOXStringReplaceAll(text, u"$(vistapath)", vista);
    return FromUnits(text);
}

tZELString MOXApplyDataPathMacros(const tZELString& dataPathOption, const tZELString& exePath)
{
    const tMOXDataPathFolders folders{MOXExtractFileDir(exePath), MOXGetPersonalPath(),
                                      MOXGetAppDataPath(), MOXIsNT6OrLater()};
    tZELString path = MOXExpandFullPath(MOXExpandDataPathMacros(dataPathOption, folders));
    if (path.GetLastChar() != u'\\') path += u'\\';
    return path;
}

// ----- reading the sources

std::u16string MOXDecodeOptionFileText(const std::string& bytes)
{
    // The byte-order mark decides the encoding. A UTF-8 file without its mark is read as narrow
    // text in the system's code page.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        // Units are put together from low and high byte: 61 00 gives "a". The casts keep bytes
        // from 0x80 up from being sign-extended, and an odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += static_cast<zel_char>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return units;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return NarrowToUnits(65001, bytes.data() + 3, bytes.size() - 3);
    return NarrowToUnits(ZEL::ZELGetNarrowCodePage(), bytes.data(), bytes.size());
}

std::vector<tZELString> MOXSplitLines(const std::u16string& text)
{
    std::vector<tZELString> lines;
    for (const std::u16string& line : MOXSplitTextLines(text))
        lines.push_back(FromUnits(line));
    return lines;
}

bool MOXScanEmbeddedOptions(const tZELString& exePath, std::vector<tZELString>& lines,
                            tZELString& reason)
{
    // Cleared first, so each return of false leaves no lines behind.
    lines.clear();
    tMOXFile file;
    if (!file.Open(exePath, tMOXFile::fmRead))
        MOXThrowExceptionMessage(MOXCannotOpenStorage, exePath);
    const zel_int64 size = file.GetSize();
    if (size < 0) MOXThrowExceptionMessage(MOXReadError);
    // Must come before the window size is computed: that subtraction is unsigned and would wrap
    // for a smaller file.
    if (static_cast<zel_uint64>(size) < kScanStart) {
        reason = u"too small executable size.";
        return false;
    }
    const zel_uint64 end = std::min<zel_uint64>(static_cast<zel_uint64>(size), kScanEnd);
    // Exactly the window's bytes, so that the memory checker sees any read past it.
    std::vector<char> window(static_cast<size_t>(end - kScanStart));
    if (!file.Seek(kScanStart)) MOXThrowExceptionMessage(MOXSeekError);
    // A read may deliver fewer bytes than asked for, so reading goes on until the window is full.
    // A read of zero bytes is an error, since the loop would otherwise never end.
    for (size_t done = 0; done < window.size();) {
        const size_t n = file.Read(window.data() + done, window.size() - done);
        if (n == 0) MOXThrowExceptionMessage(MOXReadError);
        done += n;
    }

    // The window starts on a multiple of 16, so its offsets are aligned as
    // the file's are. A marker must leave room for the length field and the
    // text's first byte inside the window.
    const size_t at = MOXFindEmbedAreaMarker(window.data(), window.size(), kTextOffset + 1);
    if (at != std::string::npos) {
        // Read byte by byte as little-endian, whatever the machine's own order: 10 01 00 00 gives
        // 272.
        const auto* length = reinterpret_cast<const unsigned char*>(window.data() + at + 16);
        const zel_uint64 areaRest = zel_uint64(length[0]) | zel_uint64(length[1]) << 8 |
                                    zel_uint64(length[2]) << 16 | zel_uint64(length[3]) << 24;
        const size_t textStart = at + kTextOffset;
        // The length comes from the file and may be anything up to 32 bits. It is added in 64 bits
        // and cut to the window, so the search for the terminator stays inside the buffer. A
        // length of 0 leaves nothing to search and counts as malformed.
        const size_t limit =
                static_cast<size_t>(std::min<zel_uint64>(window.size(), textStart + areaRest));
        const void* nul = std::memchr(window.data() + textStart, 0, limit - textStart);
        // The scan gives up here and does not look for another marker further on.
        if (!nul) {
            reason = u"malformed option area (its text has no end inside the area).";
            return false;
        }
        // The text ends at its first zero byte, so the hidden names stored behind it are not taken
        // for options. An empty text is still a success, with no lines.
        const size_t textLength =
                static_cast<size_t>(static_cast<const char*>(nul) - window.data()) - textStart;
        lines = MOXSplitLines(
                NarrowToUnits(ZEL::ZELGetNarrowCodePage(), window.data() + textStart, textLength));
        return true;
    }
    reason = u"not found in executable.";
    return false;
}

std::vector<tZELString> MOXReadEmbeddedOptions(const tZELString& exePath)
{
    std::vector<tZELString> lines;
    tZELString reason;
    // Only a return of false is turned into a log line; an exception from opening or reading the
    // executable passes through to the caller.
    if (MOXScanEmbeddedOptions(exePath, lines, reason)) {
        MOXAddImportantLog(u"(info) Loading executable embedded options succeeded.");
    } else {
        MOXAddImportantLog(u"(info) Loading executable embedded options failed (ignoring) : " +
                           reason);
        lines.clear();
    }
    return lines;
}

std::vector<tZELString> MOXReadOptionFile(const tZELString& path)
{
    std::vector<tZELString> lines;
    tZELString reason;
    std::string bytes;
    // Tested apart from the reading so that the log can tell a missing file from an unreadable
    // one. Neither stops the load.
    if (!MOXNativeFileExists(path)) {
        reason = u"file not found.";
    } else if (!MOXReadWholeFile(path, bytes)) {
        reason = u"cannot read the file.";
    } else {
        lines = MOXSplitLines(MOXDecodeOptionFileText(bytes));
    }
    const tZELString head = u"(info) Loading configuration file \"" + path + u"\"";
    // An empty reason stands for success, so an empty file is logged as succeeded although it
    // gives no lines.
    if (reason.IsEmpty())
        MOXAddImportantLog(head + u" succeeded.");
    else
        MOXAddImportantLog(head + u" failed (ignoring) : " + reason);
    return lines;
}

// Gives items the one form that Find expects. "-a" becomes "-a=yes", "-a=" keeps its empty value,
// and "-a='b'" becomes "-a=b".
tZELString MOXNormalizeOptionItem(const tZELString& item)
{
    const zel_char* text = item.c_str();
    const zel_char* eq = text;
    // Stops at the first '=', so the value may contain more of them: "-x=a=b" has the value "a=b".
    while (*eq && *eq != u'=')
        ++eq;
    if (!*eq) return item + u"=yes";
    const zel_char* value = eq + 1;
    if (*value != u'"' && *value != u'\'') return item;
    ZEL::tZELVariant literal;
    const zel_char* p = value;
    // Text that does not parse as a literal is not an error; the item stays as written, quotes
    // included.
    if (!ZEL::ZELParseString(literal, &p)) return item;
    // The difference of the pointers is the length of the name with its '=', 3 for "-a='b'". Only
    // the literal is put behind it, so text after the closing quote is not kept.
    return tZELString(item, static_cast<int>(value - text)) + tZELString(literal);
}

// ----- the store

tMOXOptionStore::tMOXOptionStore(tSourceProvider provider) : Provider(std::move(provider)) {}

void tMOXOptionStore::Load()
{
    if (Loaded) return;
    // Set before the work starts, because the Get below calls Load again and would otherwise
    // recurse without end. It also stays set when an error is thrown, so loading is not tried
    // twice.
    Loaded = true;
    Sources = Provider();
    const std::vector<tZELString> embedded = MOXReadEmbeddedOptions(Sources.ExePath);
    const std::vector<tZELString> config = MOXReadOptionFile(MOXGetConfigFileName(Sources.ExePath));

    // The first pass decides the data folder, which holds the user's file.
    Items.clear();
    AddCommandLineOptions();
    AddOptionLines(config);
    AddOptionLines(embedded);
    tZELString dataPath;
    // When no source names the option, dataPath stays empty and the default folder under the
    // executable's is used.
    Get(MOXOptionName(tMOXOption::DataPath), &dataPath);
    NativeDataPath = MOXApplyDataPathMacros(dataPath, Sources.ExePath);
    const std::vector<tZELString> user =
            MOXReadOptionFile(MOXGetUserConfigFileName(dataPath, Sources.ExePath));

    // Built again from nothing, because Find takes the first match and the user's lines have to
    // stand between the command line and the ".cf" file. A "datapath" line in the user's file is
    // listed like any other and Get may return it, but NativeDataPath keeps the folder of the
    // first pass.
    Items.clear();
    AddCommandLineOptions();
    AddOptionLines(user);
    AddOptionLines(config);
    AddOptionLines(embedded);

    // Called only when the list is final, so whatever the callback sets off can already query the
    // options.
    if (Sources.DataPathSettled) Sources.DataPathSettled(NativeDataPath);
    Generation = 1;
}

void tMOXOptionStore::AddCommandLineOptions()
{
    // With this switch on from the start, every argument is a script argument, "--" included.
    bool scriptArguments =
            MOXParseSecurityOption(Sources.SecurityText.c_str(), "acceptfilenameargument") != 0;
    zel_int next = 0;
    for (const tZELString& arg : Sources.Arguments) {
        // Tested first, so that arguments behind "--" are stored even when they begin with a dash.
        // "-a -- -b c" gives "-a=yes", "-arg0=-b" and "-arg1=c"; the separator itself is not
        // stored. Script arguments skip the normalizing, so their quotes are kept.
        if (scriptArguments) {
            Items.push_back(u"-arg" + tZELString(next++) + u"=" + arg);
        } else if (arg == u"--") {
            scriptArguments = true;
        } else if (arg.StartsWith(u"-")) {
            Items.push_back(MOXNormalizeOptionItem(arg));
        }
        // Any other argument names the project, not an option.
    }
}

void tMOXOptionStore::AddOptionLines(const std::vector<tZELString>& lines)
{
    // The empty test guards the access to the first character. An empty line is not skipped: it
    // becomes the item "-=yes".
    for (const tZELString& line : lines)
        if (line.IsEmpty() || line[0] != u';') Items.push_back(MOXNormalizeOptionItem(u"-" + line));
}

// The result points into Items and is good only until the list changes.
const tZELString* tMOXOptionStore::Find(const zel_char* name) const
{
    const size_t length = ZEL::ZEL_strlen(name);
    for (const tZELString& item : Items) {
        // An item no longer than the name has no room for the '=', and the access at that index
        // below relies on this.
        if (static_cast<size_t>(item.GetLen()) <= length) continue;
        const zel_char* text = item.c_str();
        // The '=' must stand right behind the name. For "-debug" the item "-debugwin=yes" has a
        // 'w' at index 6 and is passed over.
        if (text[length] == u'=' && std::char_traits<zel_char>::compare(text, name, length) == 0)
            return &item;
    }
    return nullptr;
}

bool tMOXOptionStore::Get(const zel_char* name, tZELString* value)
{
    Load();
    const tZELString* item = Find(name);
    if (!item) return false;
    // The value begins one unit behind the name, after the '='. Passing null for the value only
    // asks whether the option is present.
    if (value) *value = tZELString(item->c_str() + ZEL::ZEL_strlen(name) + 1);
    return true;
}

bool tMOXOptionStore::Get(const zel_char* name, ZEL::tZELVariant* value)
{
    tZELString text;
    // Goes through the string form, so the variant receives text even for a value such as "1".
    if (!Get(name, &text)) return false;
    if (value) *value = text;
    return true;
}

void tMOXOptionStore::Set(const tZELString& name, const tZELString& value)
{
    // Loading clears the list, so an item set before it would be lost.
    Load();
    const tZELString item = name + u"=" + value;
    // The distance from the start of the array is the index of the item found. Replacing it in
    // place keeps its priority, while a new name goes to the front. The value is stored as given,
    // without decoding quotes.
    if (const tZELString* found = Find(name.c_str()))
        Items[static_cast<size_t>(found - Items.data())] = item;
    else
        Items.insert(Items.begin(), item);
    // Advances even when the value is the same as before.
    Generation = MOXNextOptionGeneration(Generation);
}

std::vector<tZELString> tMOXOptionStore::GetItems()
{
    Load();
    return Items;
}

tZELString tMOXOptionStore::GetNativeDataPath()
{
    Load();
    return NativeDataPath;
}

tZELString tMOXOptionStore::DescribeOptionsInForce()
{
    Load();
    tZELString text = u"(info) Specified option(s) (earlier item has more priority) :";
    if (Items.empty()) text += u" (none)";
    for (const tZELString& item : Items) {
        text += u" ";
        text += item;
    }
    return text;
}

zel_uint32 MOXNextOptionGeneration(zel_uint32 g)
{
    // 0 is reserved for a store that has not loaded, so 0xFFFFFFFF is followed by 1.
    return g == 0xFFFFFFFFu ? 1 : g + 1;
}

// ----- the program's options

namespace {

tZELString gDataPath;
// A copy outside the store, so that MOXEnsureDataFolder can read the folder without starting a
// load.
tZELString gSettledNativeDataPath;

// Both globals are set before the log line is written, because logging can lead to
// MOXEnsureDataFolder, which reads the native one. The storage-name form is made once with the
// hooks of that moment, so they must be in place before the options first load.
void DataPathSettled(const tZELString& nativeDataPath)
{
    gSettledNativeDataPath = nativeDataPath;
    gDataPath = MOXGetStorageNameHooks().Normalize(nativeDataPath);
    MOXAddImportantLog(u"(info) Data path : " + gDataPath);
    MOXSetLogLocation(nativeDataPath);
}

} // namespace

tMOXOptionStore& MOXGetOptionStore()
{
    // Never deleted, so it can still be used while static objects are destroyed at exit. The
    // lambda runs at the first load, not when the store is created.
    static tMOXOptionStore* store = new tMOXOptionStore([] {
        tMOXOptionStore::tSources sources;
        sources.Arguments = MOXGetProgramArguments();
        sources.ExePath = MOXGetExecutablePath();
        sources.SecurityText = MOXGetSystemSecurityOptions();
        sources.DataPathSettled = DataPathSettled;
        return sources;
    });
    return *store;
}

bool MOXGetCommandLine(const zel_char* name, ZEL::tZELVariant* value)
{
    return MOXGetOptionStore().Get(name, value);
}

bool MOXGetCommandLine(const zel_char* name, tZELString* value)
{
    return MOXGetOptionStore().Get(name, value);
}

bool MOXGetCommandLine(tMOXOption option, tZELString* value)
{
    return MOXGetOptionStore().Get(MOXOptionName(option), value);
}

bool MOXOptionIs(tMOXOption option, const zel_char* value)
{
    tZELString text;
    return MOXGetCommandLine(option, &text) && text == value;
}

int MOXFindRawArgument(tMOXOption option)
{
    const std::vector<tZELString> arguments = MOXGetProgramArguments();
    // Compares the whole argument with the name, so "-name=value" does not count as "-name".
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == MOXOptionName(option)) return static_cast<int>(i);
    return -1;
}

void MOXSetCommandLine(const tZELString& name, const tZELString& value)
{
    MOXGetOptionStore().Set(name, value);
}

zel_uint32 MOXGetCommandLineArgumentGeneration()
{
    // Does not start a load, so the result is 0 until something else has queried an option.
    return MOXGetOptionStore().GetGeneration();
}

void MOXLoadOptions()
{
    MOXGetOptionStore().Load();
}

void MOXLogOptionsInForce()
{
    MOXAddImportantLog(MOXGetOptionStore().DescribeOptionsInForce());
}

tZELString MOXGetNativeDataPath()
{
    return MOXGetOptionStore().GetNativeDataPath();
}

tZELString MOXGetDataPath()
{
    // The global is filled by the load's callback, so the load has to come first.
    MOXLoadOptions();
    return gDataPath;
}

void MOXEnsureDataFolder()
{
    // Reads the settled folder without loading: the log calls this while the
    // options may still be loading.
    static std::atomic<bool> tried{false};
    // The empty test comes first so that a call before the folder is settled does not use up the
    // single try. The exchange marks the try before any work, so a call caused by the log line
    // below returns here instead of repeating it.
    if (gSettledNativeDataPath.IsEmpty() || tried.exchange(true)) return;
    if (MOXNativeFolderExists(gSettledNativeDataPath)) return;
    const bool made = MOXCreateNativeFolders(gSettledNativeDataPath);
    MOXAddImportantLog(tZELString(u"(info) Data path does not exist, trying to make it ... ") +
                       (made ? u"ok." : u"failed."));
}

// ----- the archive delimiter

namespace {

// Atomic, so it can be read on one thread while another applies the option.
std::atomic<zel_char> gArchiveDelimiter{u'>'};

} // namespace

zel_char MOXGetArchiveDelimiter()
{
    return gArchiveDelimiter.load(std::memory_order_relaxed);
}

zel_char MOXArchiveDelimiterFromOption(const tZELString& value, zel_char current)
{
    // A character of the name syntax itself (or none) would make storage
    // names ambiguous or cut every archive path short.
    const zel_char c = value.IsEmpty() ? 0 : value[0];
    // An empty value arrives here as 0 and is refused with the same warning.
    if (c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'.') {
        MOXAddLog(u"Warning: " + MOXFormatMessage(MOXCommandLineParamIgnoredAndDefaultUsed,
                                                  MOXOptionName(tMOXOption::ArcDelim), value));
        return current;
    }
    return c;
}

void MOXApplyArchiveDelimiterOption()
{
    tZELString value;
    // Without the option the delimiter stays as it is. With it, only the first unit counts: "|x"
    // gives '|'.
    if (MOXGetCommandLine(tMOXOption::ArcDelim, &value))
        gArchiveDelimiter.store(MOXArchiveDelimiterFromOption(value, MOXGetArchiveDelimiter()));
}

} // namespace MOX
