// Shared by the fuzz targets of the script engine and the host: an input read
// as text in the forms the program meets, an engine that lives for one input
// and must leave no script object behind, and the bounds that keep one input
// from running or allocating without end.
//
// A target that finds a fault ends the process (Fail), so that libFuzzer and
// the replay test report it like any crash.

#pragma once

#include "script/runtime/ZELEngine.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ZELFuzz {

[[noreturn]] void Fail(const char* what);

// ----- inputs

inline std::string_view Bytes(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The first line (without its LF); the rest stays in data.
std::string_view TakeLine(std::string_view& data);
// The parts of an input separated by lines "%%" (the text LF, "%%", LF):
// exactly count of them, the last one taking the rest; missing parts are
// empty. An input that begins with that text has an empty first part.
std::vector<std::string_view> SplitParts(std::string_view data, size_t count);

// Text as the program reads it: narrow text in a code page (0: the system's;
// unconvertible bytes become the code page's default character, as a text
// file reader makes them), UTF-16LE units (an odd last byte dropped), or
// UTF-8 read leniently (invalid bytes become U+FFFD; surrogates and U+FFFF
// pass as units).
std::u16string FromNarrow(std::string_view bytes, zel_uint codePage = 0);
std::u16string FromUtf16(std::string_view bytes);
std::u16string FromUtf8(std::string_view bytes);

// ----- bounds

// For the length of a scope: the executor's run checks raise an engine error
// once `steps` of them have passed or 250 ms have (and every check after
// that), and an allocation fails as out of memory when it asks for more than
// 16 MiB or would take the live heap past 384 MiB.
class tRunBounds
{
public:
    explicit tRunBounds(zel_int steps = 50000);
    ~tRunBounds();
    tRunBounds(const tRunBounds&) = delete;
    tRunBounds& operator=(const tRunBounds&) = delete;

    // A fresh budget, and no allocation refused yet (finalizers at shut-down
    // get one of their own).
    void Renew();
    // Whether the budget ran out, or an allocation was refused, since.
    bool Spent() const;
    bool RefusedMemory() const;

private:
    zel_int Steps;
};

// Engine switches for the length of a scope.
class tConfigScope
{
public:
    tConfigScope();
    ~tConfigScope();
    tConfigScope(const tConfigScope&) = delete;
    tConfigScope& operator=(const tConfigScope&) = delete;
};

// ----- engines

// For the length of a scope: no script object made meanwhile may be alive at
// its end, or the input fails. The class objects behind the container
// makers, which live as long as the process, are made first.
class tObjectCheck
{
public:
    tObjectCheck();
    ~tObjectCheck();
    tObjectCheck(const tObjectCheck&) = delete;
    tObjectCheck& operator=(const tObjectCheck&) = delete;

private:
    zel_int Objects;
};

// A new engine with a console that takes every line and drops it, and
// print(...); the process-wide services it stands on stay from the first one
// on. EndEngine shuts it down and releases it.
ZEL::tZEL* NewEngine();
void EndEngine(ZEL::tZEL* engine);

// An engine for one input (NewEngine). The destructor shuts the engine down (with a fresh run
// budget when bounds are active), releases it, compacts the frame supply and fails the input when a
// script object made meanwhile is still alive.
class tEngine
{
public:
    explicit tEngine(tRunBounds* bounds = nullptr);
    ~tEngine();
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    ZEL::tZEL* Get() const { return Engine; }
    ZEL::tZEL* operator->() const { return Engine; }

    // Runs a text as a script or an expression and answers whether it ended
    // without an error; engine errors end it like script errors do.
    bool Run(const std::u16string& text, bool expression, ZEL::tZELVariant* result);

private:
    tObjectCheck Check;
    ZEL::tZEL* Engine;
    tRunBounds* Bounds;
};

// ----- text files

// For the length of a scope the engine's text files live in memory: a
// storage opened for reading delivers Text, one opened for writing makes
// Written what is written to it.
class tMemoryTextFiles
{
public:
    tMemoryTextFiles();
    ~tMemoryTextFiles();
    tMemoryTextFiles(const tMemoryTextFiles&) = delete;
    tMemoryTextFiles& operator=(const tMemoryTextFiles&) = delete;

    std::u16string Text;
    std::u16string Written;

private:
    tMemoryTextFiles* Outer;
};

// ----- values

// A method call on an object (this the object); failure codes are raised.
ZEL::tZELVariant CallMethod(ZEL::iZELDispatch2* object, const zel_char* name,
                            std::initializer_list<ZEL::tZELVariant> args);

// Whether the value (its context when it has one, as `saveStruct` sees it)
// is an Array or a Dictionary.
bool IsNest(const ZEL::tZELVariant& value);
// The text an Array's or a Dictionary's `saveStruct` writes for a value that
// is one (IsNest); the writer's errors pass.
std::u16string SaveStruct(const ZEL::tZELVariant& value);
// A text of a value that two values share exactly when saving both as
// structures must give equal values back: nests of arrays and dictionaries
// (entries in name order), a cycle or any other object as null, every other
// value in its exact expression form.
std::u16string Canonical(const ZEL::tZELVariant& value);

} // namespace ZELFuzz
