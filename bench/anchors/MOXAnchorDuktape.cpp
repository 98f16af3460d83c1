// Duktape 2.7 as an anchor engine: a default heap and a native "rehash" that
// does nothing. Duktape is built beside the driver from its distributed
// source with the driver's compiler flags, in its default configuration:
// numbers are doubles (no fast integers).

#include "bench/anchors/MOXAnchorEngine.h"

#include <duktape.h>

#include <cstdio>
#include <cstdlib>

namespace MOX {

namespace {

duk_ret_t NoRehash(duk_context*)
{
    return 0;
}

// Duktape calls this only where it cannot throw (an error outside any
// protected call); there is nothing to unwind to.
void Fatal(void*, const char* message)
{
    std::fprintf(stderr, "Duktape fatal error: %s\n", message ? message : "");
    std::abort();
}

class tMOXDuktapeAnchorEngine : public iMOXAnchorEngine
{
public:
    tMOXDuktapeAnchorEngine() : Ctx(duk_create_heap(nullptr, nullptr, nullptr, nullptr, Fatal))
    {
        if (!Ctx) throw tMOXAnchorError("cannot create a Duktape heap");
        duk_push_c_function(Ctx, NoRehash, 0);
        duk_put_global_string(Ctx, "rehash");
    }
    ~tMOXDuktapeAnchorEngine() override { duk_destroy_heap(Ctx); }
    tMOXDuktapeAnchorEngine(const tMOXDuktapeAnchorEngine&) = delete;
    tMOXDuktapeAnchorEngine& operator=(const tMOXDuktapeAnchorEngine&) = delete;

    const char* Name() const override { return "Duktape"; }

    void Load(const std::string& text, const std::string& name) override
    {
        CompileToStack(text, name);
        Check(duk_pcall(Ctx, 0));
        duk_pop(Ctx);
    }

    bool HasFunction(const char* function) override
    {
        duk_get_global_string(Ctx, function);
        const bool found = duk_is_function(Ctx, -1);
        duk_pop(Ctx);
        return found;
    }

    double Call(const char* function, std::int64_t argument) override
    {
        duk_get_global_string(Ctx, function);
        duk_push_number(Ctx, static_cast<duk_double_t>(argument));
        Check(duk_pcall(Ctx, 1));
        const double result = duk_get_number(Ctx, -1);
        duk_pop(Ctx);
        return result;
    }

    void PrepareCompile(const std::string& text, const std::string& name) override
    {
        Program = text;
        ProgramName = name;
    }

    void Compile() override
    {
        CompileToStack(Program, ProgramName);
        duk_pop(Ctx);
    }

private:
    void CompileToStack(const std::string& text, const std::string& name)
    {
        duk_push_lstring(Ctx, name.data(), name.size());
        Check(duk_pcompile_lstring_filename(Ctx, 0, text.data(), text.size()));
    }

    // A failed call leaves its error on the stack.
    void Check(duk_int_t status)
    {
        if (status == 0) return;
        std::string text = duk_safe_to_string(Ctx, -1);
        duk_pop(Ctx);
        throw tMOXAnchorError(text);
    }

    duk_context* Ctx;
    std::string Program;
    std::string ProgramName;
};

} // namespace

std::unique_ptr<iMOXAnchorEngine> MOXCreateDuktapeAnchorEngine()
{
    return std::make_unique<tMOXDuktapeAnchorEngine>();
}

} // namespace MOX
