// The script engines that the anchor benchmarks compare: ZEL and, as outside
// reference points, Lua 5.4 and Duktape 2.7. Each benchmark runs the same
// program written once per language, so the driver sees every engine through
// this one small interface and never learns how a language calls a function.
//
// One engine object is one fresh interpreter (its own global object or state),
// made for one benchmark and dropped after it, so that what one benchmark left
// behind never slows another.
//
// Every failure (a compile error, a script error, a missing function) is
// thrown as tMOXAnchorError with the engine's own text, which the driver shows
// in place of a time.

#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace MOX {

class tMOXAnchorError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the native function "rehash" that every engine offers scripts does.
enum class tMOXRehash
{
    None,   // nothing: the engine's tables grow only by their own rules
    Ticking // ZEL's rehash tick, which the host's timer gives a running game
};

class iMOXAnchorEngine
{
public:
    virtual ~iMOXAnchorEngine() = default;

    virtual const char* Name() const = 0;

    // Compiles the program and runs its top level (definitions).
    virtual void Load(const std::string& text, const std::string& name) = 0;
    // Whether the program defined a global function of that name.
    [[nodiscard]] virtual bool HasFunction(const char* function) = 0;
    // Calls a global function with one integer argument; its result as a
    // number (void gives 0).
    [[nodiscard]] virtual double Call(const char* function, std::int64_t argument) = 0;
    // Takes the program that Compile compiles, in the engine's own text form,
    // so that converting the text stays out of the timing.
    virtual void PrepareCompile(const std::string& text, const std::string& name) = 0;
    // Compiles the prepared program without running it.
    virtual void Compile() = 0;
    // Evaluates one expression through the engine's own expression entry;
    // only engines that have one offer it.
    [[nodiscard]] virtual bool CanEvaluate() const { return false; }
    [[nodiscard]] virtual double Evaluate(const std::string& expression);
};

std::unique_ptr<iMOXAnchorEngine> MOXCreateZELAnchorEngine(tMOXRehash rehash);
std::unique_ptr<iMOXAnchorEngine> MOXCreateLuaAnchorEngine();
std::unique_ptr<iMOXAnchorEngine> MOXCreateDuktapeAnchorEngine();

} // namespace MOX
