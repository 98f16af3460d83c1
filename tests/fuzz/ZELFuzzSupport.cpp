/*
 * Turns raw fuzz input into UTF-16 text, runs it in a short-lived engine under limits, and renders
 * values in a form that can be compared. The limits, saved switches and memory files sit in
 * unsynchronized globals that free functions installed as process-wide hooks read, so one thread
 * at a time may use them; the scope classes set them up and clear or restore them. A target makes
 * tRunBounds before tEngine, so that the bounds still hold while the engine shuts down. It must
 * let go of its script values before the engine ends, because the object count is compared then.
 */
#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/compiler/ZELReservedWords.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELCodePage.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELTextStream.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "script/vm/ZELVariantArrayStack.h"
#include "tests/script/conformance/ZELScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEL_FUZZ_ASAN 1
#endif
#ifdef ZEL_FUZZ_ASAN
// The live heap as AddressSanitizer counts it (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace ZEL;

#ifdef ZEL_FUZZ_ASAN
// A freed block waits in a quarantine of 16 MiB instead of 256 before it is
// used again: still far more than one input frees, and every input no longer
// faults in fresh pages for its allocations, which made the targets several
// times slower.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
#endif

namespace ZELFuzz {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz target: %s\n", what);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// ----- inputs

std::string_view TakeLine(std::string_view& data)
{
    // Without an LF, end is npos: the whole input becomes the line and data becomes empty. A CR
    // before the LF stays in the line.
    const size_t end = data.find('\n');
    const std::string_view line = data.substr(0, end);
    data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
    return line;
}

std::vector<std::string_view> SplitParts(std::string_view data, size_t count)
{
    std::vector<std::string_view> parts;
    // Stops one part short of count, so the last part keeps any further separators as text. With
    // count 3, "a", LF, "%%", LF, "b" gives "a", "b" and, from the resize below, an empty part.
    // Each match uses up both its LFs, so two "%%" lines in a row are one separator and the second
    // stays in the next part.
    for (size_t at; parts.size() + 1 < count && (at = data.find("\n%%\n")) != data.npos;) {
        parts.push_back(data.substr(0, at));
        data = data.substr(at + 4);
    }
    parts.push_back(data);
    parts.resize(count);
    return parts;
}

std::u16string FromNarrow(std::string_view bytes, zel_uint codePage)
{
    if (codePage == 0) codePage = ZELGetNarrowCodePage();
    // The first pass has no buffer and only measures; the second fills a buffer of that size. A
    // failure in either pass, or a count of zero, gives an empty text.
    const tZELCodePageResult measured =
            ZELCodePageToWide(codePage, bytes.data(), bytes.size(), nullptr, 0, false);
    if (measured.Status != tZELCodePageStatus::Ok || measured.Count == 0) return {};
    std::u16string units(measured.Count, u'\0');
    const tZELCodePageResult done = ZELCodePageToWide(codePage, bytes.data(), bytes.size(),
                                                      units.data(), units.size(), false);
    if (done.Status != tZELCodePageStatus::Ok) return {};
    units.resize(done.Count);
    return units;
}

std::u16string FromUtf16(std::string_view bytes)
{
    std::u16string units;
    // The low byte comes first: 0x41 0x30 becomes 0x3041. Going through unsigned char keeps a byte
    // from 0x80 up from being sign-extended over the other half of the unit.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return units;
}

std::u16string FromUtf8(std::string_view bytes)
{
    return ZELTest::FromUTF8(bytes);
}

// ----- bounds

namespace {

constexpr size_t kMaxAllocation = size_t(16) << 20;
// Takes effect only in AddressSanitizer builds, which can count the live heap; other builds have
// just the limit on a single request.
constexpr size_t kMaxLiveBytes = size_t(384) << 20;

// Steps are cheap or dear (a loop whose every turn raises and catches an
// error costs a thousand simple ones), so the time a run takes is bounded
// too.
constexpr auto kLongestRun = std::chrono::milliseconds(250);

zel_int gStepsLeft = 0;
std::chrono::steady_clock::time_point gDeadline;
bool gRefused = false;

[[noreturn]] void StepBudgetSpent()
{
    // Zeroing the count makes a run stopped by the clock look spent too, and makes each later
    // check raise again, so a script that catches the error cannot carry on.
    gStepsLeft = 0;
    ZELThrowError(u"fuzz: the run's step budget is spent");
}

void CountStep()
{
    if (gStepsLeft <= 0) StepBudgetSpent();
    // The clock is read only when the steps left are a multiple of 64, to keep a step cheap. From
    // 50000 that is first after 16 steps, at 49984, and then every 64.
    if (--gStepsLeft % 64 == 0 && std::chrono::steady_clock::now() > gDeadline) StepBudgetSpent();
}

bool RefuseAllocation(size_t bytes)
{
    bool refuse = bytes > kMaxAllocation;
#ifdef ZEL_FUZZ_ASAN
    // Requests over 16 MiB are already refused at this point, so the sum is not evaluated for a
    // huge size that could wrap around.
    refuse = refuse || __sanitizer_get_current_allocated_bytes() + bytes > kMaxLiveBytes;
#endif
    // Stays set until Renew, so a target can still tell after the run that a failure may come from
    // refused memory.
    gRefused = gRefused || refuse;
    return refuse;
}

} // namespace

tRunBounds::tRunBounds(zel_int steps) : Steps(steps)
{
    // The budget is filled before the hooks go in; otherwise a check could meet the count an
    // earlier scope left behind. The destructor clears the hooks rather than restoring earlier
    // ones, so these scopes must not be nested.
    Renew();
    ZELRunCheckHook = CountStep;
    ZELTestAllocationRefusal = RefuseAllocation;
}

tRunBounds::~tRunBounds()
{
    ZELRunCheckHook = nullptr;
    ZELTestAllocationRefusal = nullptr;
}

void tRunBounds::Renew()
{
    gStepsLeft = Steps;
    gDeadline = std::chrono::steady_clock::now() + kLongestRun;
    gRefused = false;
}

bool tRunBounds::Spent() const
{
    return gStepsLeft <= 0;
}

bool tRunBounds::RefusedMemory() const
{
    return gRefused;
}

namespace {
// There is one slot, so tConfigScope must not be nested: an inner scope would overwrite the saved
// switches with changed ones.
tZELEngineConfig gSavedConfig;
}

tConfigScope::tConfigScope()
{
    gSavedConfig = ZELEngineConfig;
}

tConfigScope::~tConfigScope()
{
    ZELEngineConfig = gSavedConfig;
}

// ----- engines

namespace {

class tDiscardConsole : public iZELConsoleOutput
{
public:
    void Write(const zel_char*) override {}
    void WriteLine(const zel_char*) override {}
};

// Engines are given a pointer to this object, so it is static and outlives them.
tDiscardConsole gConsole;

} // namespace

namespace {

// The process-wide services an engine holds stay, as they do in the program,
// which keeps one engine for its whole run: an input then costs an engine,
// not the services' tables as well. The class objects behind the container
// makers live as long as the process anyway.
void HoldProcessServices()
{
    // A static initializer runs once per process, and the references taken here are not given
    // back.
    static const bool held = [] {
        ZELGlobalStringMapAddRef();
        ZELReservedWordsAddRef();
        ZELVariantArrayStackAddRef();
        ZELCreateArrayObject()->Release();
        ZELCreateDictionaryObject()->Release();
        return true;
    }();
    (void)held;
}

} // namespace

tObjectCheck::tObjectCheck()
{
    HoldProcessServices();
    Objects = ZELGetDispatchObjectCount();
}

tObjectCheck::~tObjectCheck()
{
    ZELVariantArrayStackCompact();
    // The counts must be equal, so an object made before the scope must not be freed inside it
    // either.
    if (ZELGetDispatchObjectCount() != Objects) Fail("script objects outlived the input");
}

tZEL* NewEngine()
{
    HoldProcessServices();
    tZEL* engine = new tZEL;
    engine->SetConsoleOutput(&gConsole);
    ZELTest::InstallScriptOutput(engine);
    return engine;
}

void EndEngine(tZEL* engine)
{
    engine->Shutdown();
    engine->Release();
}

tEngine::tEngine(tRunBounds* bounds) : Engine(NewEngine()), Bounds(bounds) {}

// Check is the first member of tEngine: it counts before NewEngine runs and compares after this
// body has ended the engine. A variant that receives a result must therefore be declared after the
// tEngine, so that it is destroyed first.
tEngine::~tEngine()
{
    // Comes before the shutdown, since with a spent budget the first run check in a finalizer
    // would raise.
    if (Bounds) Bounds->Renew();
    EndEngine(Engine);
}

bool tEngine::Run(const std::u16string& text, bool expression, tZELVariant* result)
{
    try {
        // The text is passed as a terminated string, so it ends at its first U+0000.
        const tZELString source(text.c_str());
        static const tZELString name(u"fuzz");
        if (expression)
            Engine->ExecuteExpression(source, result, nullptr, &name);
        else
            Engine->ExecuteScript(source, result, nullptr, &name);
        return true;
    } catch (const eZEL&) {
        return false;
    }
}

// ----- text files

namespace {

tMemoryTextFiles* gFiles = nullptr;

class tTextReader final : public iZELTextReadStream
{
public:
    explicit tTextReader(std::u16string text) : Text(std::move(text)) {}
    zel_uint Read(tZELString& target, zel_uint count) override
    {
        const size_t left = Text.size() - Position;
        // A count of 0, or one beyond the end, means all that is left. With 10 units and Position
        // 4, a request for 100 delivers 6 and the next one delivers 0.
        const size_t n = count == 0 || count > left ? left : count;
        target = tZELString(Text.data() + Position, static_cast<int>(n));
        Position += n;
        return static_cast<zel_uint>(n);
    }
    void Destruct() override { delete this; }

private:
    std::u16string Text;
    size_t Position = 0;
};

class tTextWriter final : public iZELTextWriteStream
{
public:
    // Opening clears the target, so a second file replaces the first. The writer keeps a reference
    // and must not outlive its tMemoryTextFiles.
    explicit tTextWriter(std::u16string& target) : Target(target) { Target.clear(); }
    void Write(const tZELString& text) override
    {
        Target.append(text.c_str(), static_cast<size_t>(text.GetLen()));
    }
    void Destruct() override { delete this; }

private:
    std::u16string& Target;
};

// Both arguments are ignored: whatever storage is named, the innermost scope's Text is read. The
// reader takes a copy, so later changes to Text do not reach it.
iZELTextReadStream* OpenMemoryText(const tZELString&, const tZELString&)
{
    return new tTextReader(gFiles->Text);
}

iZELTextWriteStream* CreateMemoryText(const tZELString&, const tZELString&)
{
    return new tTextWriter(gFiles->Written);
}

tZELTextReadStreamHook gSavedReader = nullptr;
tZELTextWriteStreamHook gSavedWriter = nullptr;

} // namespace

tMemoryTextFiles::tMemoryTextFiles() : Outer(gFiles)
{
    // Only the outermost scope swaps the hooks; an inner one just redirects gFiles. Scopes must
    // therefore end in reverse order.
    if (!Outer) {
        gSavedReader = ZELTextReadStreamHook;
        gSavedWriter = ZELTextWriteStreamHook;
        ZELTextReadStreamHook = OpenMemoryText;
        ZELTextWriteStreamHook = CreateMemoryText;
    }
    gFiles = this;
}

tMemoryTextFiles::~tMemoryTextFiles()
{
    gFiles = Outer;
    if (Outer) return;
    ZELTextReadStreamHook = gSavedReader;
    ZELTextWriteStreamHook = gSavedWriter;
}

// ----- values

namespace {

// Gives the array or dictionary behind a value, or null. The pointer is borrowed, so the value
// must stay alive while it is used.
iZELDispatch2* Nest(const tZELVariant& value)
{
    if (value.Type() != vtObject) return nullptr;
    const tZELVariantClosure& closure = value.AsObjectClosureNoAddRef();
    iZELDispatch2* object = closure.ObjThis ? closure.ObjThis : closure.Object;
    if (ZELGetArrayInstance(object) || ZELGetDictionaryInstance(object)) return object;
    return nullptr;
}

void AppendCanonical(std::u16string& out, const tZELVariant& value,
                     std::vector<iZELDispatch2*>& stack)
{
    if (value.Type() != vtObject) {
        const tZELString text = ZELVariantToExpressionString(value);
        out.append(text.c_str(), static_cast<size_t>(text.GetLen()));
        return;
    }
    iZELDispatch2* object = Nest(value);
    // The stack holds only the nests now being written, not all those seen. An array that contains
    // itself gives "[null,]", while one array held twice side by side is written out in full both
    // times.
    if (!object || std::find(stack.begin(), stack.end(), object) != stack.end()) {
        out += u"null";
        return;
    }
    stack.push_back(object);
    if (const tZELArrayNI* array = ZELGetArrayInstance(object)) {
        out += u"[";
        for (const tZELVariant& item : array->Items) {
            AppendCanonical(out, item, stack);
            out += u",";
        }
        out += u"]";
    } else {
        // Entries are collected and sorted before writing, so the order in which a dictionary
        // enumerates its members cannot make equal values differ. One without an owner comes out
        // as "%[]".
        std::vector<std::pair<std::u16string, std::u16string>> entries;
        tZELCustomObject* owner = ZELGetDictionaryInstance(object)->GetOwner();
        if (owner)
            (void)ZELEnumerateMembers(
                    owner, ZEL_F_IGNORE_PROPERTY,
                    [&](const tZELVariant& name, zel_uint32 flags, tZELVariant* item) {
                        if (flags & ZEL_F_HIDDEN) return true;
                        const tZELString key = ZELVariantToExpressionString(name);
                        std::u16string text;
                        AppendCanonical(text, item ? *item : tZELVariant(), stack);
                        entries.emplace_back(
                                std::u16string(key.c_str(), static_cast<size_t>(key.GetLen())),
                                std::move(text));
                        return true;
                    });
        std::sort(entries.begin(), entries.end());
        out += u"%[";
        for (const auto& [key, text] : entries)
            out += key + u"=>" + text + u",";
        out += u"]";
    }
    // Without this, a later sibling that is the same object would be taken for a cycle.
    stack.pop_back();
}

} // namespace

tZELVariant CallMethod(iZELDispatch2* object, const zel_char* name,
                       std::initializer_list<tZELVariant> args)
{
    // The list's elements are const while the call takes pointers to mutable variants, hence the
    // copy. Pointers are taken once the vector is complete, as growth would move its elements.
    std::vector<tZELVariant> values(args);
    std::vector<tZELVariant*> params;
    for (tZELVariant& value : values)
        params.push_back(&value);
    tZELVariant result;
    ZELThrowFromResultCode(object->CallMember(0, name, nullptr, &result,
                                              static_cast<zel_int>(params.size()), params.data(),
                                              object),
                           name);
    return result;
}

bool IsNest(const tZELVariant& value)
{
    return Nest(value) != nullptr;
}

std::u16string SaveStruct(const tZELVariant& value)
{
    iZELDispatch2* object = Nest(value);
    if (!object) Fail("saveStruct of a value that is no Array or Dictionary");
    tMemoryTextFiles files;
    (void)CallMethod(object, u"saveStruct", {tZELVariant(tZELString(u"saved"))});
    // A member of a local is not moved implicitly on return, so the move is spelled out to avoid
    // copying a long text.
    return std::move(files.Written);
}

std::u16string Canonical(const tZELVariant& value)
{
    std::vector<iZELDispatch2*> stack;
    std::u16string out;
    AppendCanonical(out, value, stack);
    return out;
}

} // namespace ZELFuzz
