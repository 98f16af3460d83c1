// Lua 5.4 as an anchor engine: a state with the standard libraries, and a
// native "rehash" that does nothing (Lua's tables grow by themselves).

#include "bench/anchors/MOXAnchorEngine.h"

#include <lua.hpp>

namespace MOX {

namespace {

int NoRehash(lua_State*)
{
    return 0;
}

// Every public method leaves the Lua stack as high as it found it, whether it returns or throws:
// results are popped once read, and Check pops the error message before it throws.
class tMOXLuaAnchorEngine : public iMOXAnchorEngine
{
public:
    tMOXLuaAnchorEngine() : L(luaL_newstate())
    {
        // Throwing here skips the destructor, so lua_close never gets a null state.
        if (!L) throw tMOXAnchorError("cannot create a Lua state");
        luaL_openlibs(L);
        lua_register(L, "rehash", NoRehash);
    }
    ~tMOXLuaAnchorEngine() override { lua_close(L); }
    tMOXLuaAnchorEngine(const tMOXLuaAnchorEngine&) = delete;
    tMOXLuaAnchorEngine& operator=(const tMOXLuaAnchorEngine&) = delete;

    const char* Name() const override { return "Lua"; }

    void Load(const std::string& text, const std::string& name) override
    {
        LoadChunk(text, name);
        Check(lua_pcall(L, 0, 0, 0));
    }

    bool HasFunction(const char* function) override
    {
        const bool found = lua_getglobal(L, function) == LUA_TFUNCTION;
        // An undefined name pushes nil, so there is one value to pop in either case.
        lua_pop(L, 1);
        return found;
    }

    double Call(const char* function, std::int64_t argument) override
    {
        lua_getglobal(L, function);
        lua_pushinteger(L, argument);
        Check(lua_pcall(L, 1, 1, 0));
        // One result was requested, so a function that returns nothing yields nil, which
        // lua_tonumber turns into 0.
        const double result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }

    void PrepareCompile(const std::string& text, const std::string& name) override
    {
        Program = text;
        ProgramName = name;
    }

    void Compile() override
    {
        LoadChunk(Program, ProgramName);
        lua_pop(L, 1);
    }

private:
    void LoadChunk(const std::string& text, const std::string& name)
    {
        // The "=" makes Lua show the name unchanged in its messages. On success the compiled chunk
        // stays on the stack, for Load to run or Compile to pop.
        Check(luaL_loadbuffer(L, text.data(), text.size(), ("=" + name).c_str()));
    }

    // A failed call leaves its message on the stack.
    void Check(int status)
    {
        if (status == LUA_OK) return;
        const char* message = lua_tostring(L, -1);
        // Copied before the pop, because Lua may free the string once it has left the stack.
        std::string text = message ? message : "(error object is not a string)";
        lua_pop(L, 1);
        throw tMOXAnchorError(text);
    }

    lua_State* L;
    std::string Program;
    std::string ProgramName;
};

} // namespace

std::unique_ptr<iMOXAnchorEngine> MOXCreateLuaAnchorEngine()
{
    return std::make_unique<tMOXLuaAnchorEngine>();
}

} // namespace MOX
