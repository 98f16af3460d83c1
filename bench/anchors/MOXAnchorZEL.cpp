// ZEL as an anchor engine: one engine object with its built-in classes, run
// the way the host runs scripts (tZEL::ExecuteScript, ExecuteExpression and
// calls through the global object), and a native "rehash" that either does
// nothing or ticks ZELDoRehash, the request that the host's timer otherwise
// makes every 1.5 s.

#include "bench/anchors/MOXAnchorEngine.h"

#include "core/base/MOXUtf8.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScriptBlock.h"

#include <exception>
#include <vector>

using namespace ZEL;

namespace MOX {

namespace {

tZELString Widen(const std::string& text)
{
    // The first call has no buffer and only measures; the second one fills the buffer. A negative
    // count marks text that cannot be converted.
    const zel_int count = MOXUtf8ToWideCharString(text.c_str(), nullptr);
    if (count < 0) throw tMOXAnchorError("the script text is not valid UTF-8");
    // One unit more than the count, zeroed, so that the string built from the pointer finds its
    // terminator.
    std::vector<zel_char> units(static_cast<size_t>(count) + 1, 0);
    (void)MOXUtf8ToWideCharString(text.c_str(), units.data());
    return tZELString(units.data());
}

std::string Narrow(const tZELString& text)
{
    const zel_int count = MOXWideCharToUtf8String(text.c_str(), nullptr);
    // Failure and empty text both give an empty string. Guarded calls this while it handles an
    // exception, so a message that cannot be converted still ends in a tMOXAnchorError.
    if (count <= 0) return {};
    std::string out(static_cast<size_t>(count), '\0');
    (void)MOXWideCharToUtf8String(text.c_str(), out.data());
    return out;
}

zel_int NoRehash(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int TickRehash(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    ZELDoRehash();
    return ZEL_R_OK;
}

// Runs one step on the engine and turns whatever it throws into the engine's
// own message.
template <typename FuncT>
auto Guarded(FuncT&& func)
{
    // Only these two exception types are translated; others, such as a tMOXAnchorError, pass
    // through unchanged. The return type is that of the step, so steps returning void work as
    // well.
    try {
        return func();
    } catch (const eZEL& e) {
        throw tMOXAnchorError(Narrow(e.GetMessage()));
    } catch (const eZELSilent&) {
        throw tMOXAnchorError("the script ended silently");
    }
}

// Owns one engine from construction to Close. Text is widened outside Guarded, since Widen already
// throws tMOXAnchorError, while work on the engine that may throw a script error runs inside it.
class tMOXZELAnchorEngine : public iMOXAnchorEngine
{
public:
    explicit tMOXZELAnchorEngine(tMOXRehash rehash) : Engine(new tZEL)
    {
        iZELDispatch2* function =
                ZELCreateNativeClassMethod(rehash == tMOXRehash::Ticking ? TickRehash : NoRehash);
        const tZELVariant value(function);
        // Gives up the creator's reference; from here the variant keeps the function alive until
        // the global object has it.
        function->Release();
        iZELDispatch2* global = Engine->GetGlobalNoAddRef();
        if (global->SetMember(ZEL_F_CREATE, u"rehash", nullptr, &value, global) < 0) {
            // A constructor that throws gets no destructor call, so the engine has to be closed by
            // hand here.
            Close();
            throw tMOXAnchorError("cannot give the engine its rehash function");
        }
    }
    ~tMOXZELAnchorEngine() override { Close(); }
    // A copy would hold the same raw pointer, and Close would then shut the engine down and
    // release it twice.
    tMOXZELAnchorEngine(const tMOXZELAnchorEngine&) = delete;
    tMOXZELAnchorEngine& operator=(const tMOXZELAnchorEngine&) = delete;

    const char* Name() const override { return "ZEL"; }

    void Load(const std::string& text, const std::string& name) override
    {
        const tZELString script = Widen(text);
        const tZELString scriptName = Widen(name);
        // The name is passed by address, so scriptName has to outlive this call.
        Guarded([&] { Engine->ExecuteScript(script, nullptr, nullptr, &scriptName); });
    }

    bool HasFunction(const char* function) override
    {
        const tZELString name = Widen(function);
        iZELDispatch2* global = Engine->GetGlobalNoAddRef();
        tZELVariant value;
        // A negative result code means that the lookup failed, so the value's type is looked at
        // only after a success.
        return global->GetMember(0, name.c_str(), nullptr, &value, global) >= 0 &&
               value.Type() == vtObject;
    }

    double Call(const char* function, std::int64_t argument) override
    {
        const tZELString name = Widen(function);
        return Guarded([&] {
            iZELDispatch2* global = Engine->GetGlobalNoAddRef();
            tZELVariant param(static_cast<zel_int64>(argument));
            tZELVariant* params[] = {&param};
            tZELVariant result;
            // CallMember reports failure through its result code. Turning that into an exception
            // inside the lambda lets Guarded translate it like an error thrown by the script, and
            // keeps Number from reading the result of a failed call.
            ZELThrowFromResultCode(
                    global->CallMember(0, name.c_str(), nullptr, &result, 1, params, global),
                    name.c_str());
            return Number(result);
        });
    }

    void PrepareCompile(const std::string& text, const std::string& name) override
    {
        // Text that is not valid UTF-8 is refused here, before Compile is ever reached.
        Program = Widen(text);
        ProgramName = Widen(name);
    }

    // Compiles without running, as the other engines' anchors do: the
    // block's code is dropped unrun, so no definition reaches the global
    // object.
    void Compile() override
    {
        Guarded([&] {
            // Adopt takes over the reference that new created, so the block is released on every
            // way out, including an exception from Parse.
            const auto block = tZELRef<tZELScriptBlock>::Adopt(new tZELScriptBlock(Engine));
            struct tDropContexts
            {
                tZELScriptBlock* Block;
                ~tDropContexts() { Block->ReleaseContexts(); }
            } drop{block.Get()};
            block->SetName(ProgramName.c_str(), 0);
            block->LoadText(Program.c_str());
            block->Parse(Program.c_str(), false, false);
        });
    }

    bool CanEvaluate() const override { return true; }

    double Evaluate(const std::string& expression) override
    {
        // Made once per text, as a host keeps the texts it evaluates often.
        if (expression != LastExpression) {
            LastExpression = expression;
            LastExpressionText = Widen(expression);
        }
        return Guarded([&] {
            tZELVariant result;
            Engine->ExecuteExpression(LastExpressionText, &result);
            return Number(result);
        });
    }

private:
    // Called by the destructor or by the failing constructor, never by both for one object.
    // Shutdown comes first, while this object's reference still keeps the engine alive.
    void Close()
    {
        Engine->Shutdown();
        Engine->Release();
    }

    // Void is tested first so that a function without a return value counts as 0. The callers run
    // this inside Guarded, which also covers a script error raised by the conversion.
    static double Number(const tZELVariant& value)
    {
        return value.Type() == vtVoid ? 0.0 : static_cast<double>(value.AsReal());
    }

    tZEL* Engine;
    tZELString Program;
    tZELString ProgramName;
    std::string LastExpression;
    tZELString LastExpressionText;
};

} // namespace

std::unique_ptr<iMOXAnchorEngine> MOXCreateZELAnchorEngine(tMOXRehash rehash)
{
    return std::make_unique<tMOXZELAnchorEngine>(rehash);
}

} // namespace MOX
