// The functions of the exported table that exist for plug-ins: the try
// block, MD5 and zlib for modules, objects on the global object and a
// module's own script class, each called through the exporter's address.

#include "core/plugins/MOXExportedSupport.h"
#include "core/base/MOXScriptManager.h"
#include "core/msg/MOXThrowers.h"
#include "core/plugins/MOXFunctionExporter.h"
#include "core/plugins/MOXPluginCall.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"
#include "tests/common/MOXMD5Suite.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/plugins/MOXExportedEntry.h"
#include "tests/script/common/ZELTestKit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace MOX;
using namespace ZEL;
using MOXTest::ExportedEntry;

namespace {

// Comparisons are made on narrow strings, so that a mismatch prints readably in the test's output.
std::string Narrow(const tZELString& s)
{
    return ZELStringToAnsiString(s);
}

// ----- the try block

enum tRaise
{
    // No error: the try function returns after it has logged.
    Nothing,
    EngineError,
    OtherError
};

// One object of this type travels as the void pointer through the exported function to the three
// callbacks. Raise steers the try function, CatchAnswer is what the catch function returns, and
// Log collects the order in which the callbacks ran.
struct tTryData
{
    tRaise Raise;
    bool CatchAnswer;
    std::string Log;
};

// The log entry is written before the raise, so "try;" stands in the log whichever way the
// function ends.
void TryBody(void* data)
{
    auto* d = static_cast<tTryData*>(data);
    d->Log += "try;";
    if (d->Raise == EngineError) MOXThrowExceptionMessage(u"M");
    // An int shares no base with the engine's errors, so it reaches the catch function with the
    // type "unknown" and an empty message.
    if (d->Raise == OtherError) throw 5;
}

// The answer decides what the caller sees: with true the error is raised again, with false it ends
// here. An engine error with the message M is logged as "catch eZEL:M;", the thrown int as "catch
// unknown:;".
bool CatchBody(void* data, const tMOXExceptionDesc& desc)
{
    auto* d = static_cast<tTryData*>(data);
    d->Log += "catch " + Narrow(desc.type) + ":" + Narrow(desc.message) + ";";
    return d->CatchAnswer;
}

void FinallyBody(void* data)
{
    static_cast<tTryData*>(data)->Log += "finally;";
}

using tDoTryBlock = void(MOX_STDCALL*)(tMOXTryBlockFunction, tMOXCatchBlockFunction,
                                       tMOXFinallyBlockFunction, void*);

// Each case runs the exported function with real C++ exceptions and checks two things: the order
// of the callbacks by the log, and which error, if one at all, comes out at the caller.
TEST(ExportedSupport, TryBlock)
{
    const auto doTry = ExportedEntry<tDoTryBlock>(
            "void "
            "::MOXDoTryBlock(tMOXTryBlockFunction,tMOXCatchBlockFunction,"
            "tMOXFinallyBlockFunction,void *)");
    struct tCase
    {
        const char* What;
        tRaise Raise;
        bool HasCatch;
        bool CatchAnswer;
        bool HasFinally;
        const char* Log;
        const char* Passes; // what reaches the caller: "", "eZEL" or "other"
    };
    // The expected logs fix the order: the finally function runs before the catch function, not
    // after it as the words of a C++ or script try block would suggest. An engine error that is
    // caught gives "try;finally;catch eZEL:M;".
    const tCase cases[] = {
            {"returns", Nothing, true, false, true, "try;finally;", ""},
            {"engine error, caught", EngineError, true, false, true, "try;finally;catch eZEL:M;",
             ""},
            {"engine error, raised again", EngineError, true, true, true,
             "try;finally;catch eZEL:M;", "eZEL"},
            {"another error", OtherError, true, false, true, "try;finally;catch unknown:;", ""},
            {"another error, raised again", OtherError, true, true, true,
             "try;finally;catch unknown:;", "other"},
            {"no finally, returns", Nothing, true, false, false, "try;", ""},
            {"no finally, engine error", EngineError, true, false, false, "try;catch eZEL:M;", ""},
            // A module that gives no catch function lets the error go on.
            {"no catch function", EngineError, false, false, true, "try;finally;", "eZEL"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The data is new for each case, so a log starts empty and holds nothing of the case
        // before.
        tTryData data{c.Raise, c.CatchAnswer, {}};
        std::string passed;
        // What gets out is noted by its kind. If the exported function returns normally, passed
        // stays empty, which is what the swallowed cases expect.
        try {
            // A null stands for a function that the module does not give; both the catch and the
            // finally function may be left out.
            doTry(TryBody, c.HasCatch ? CatchBody : nullptr, c.HasFinally ? FinallyBody : nullptr,
                  &data);
        } catch (const eZEL& e) {
            passed = "eZEL";
            EXPECT_EQ(Narrow(e.GetMessage()), "M");
        } catch (int) {
            // The thrown 5 must come out as an int again, not wrapped in an engine error.
            passed = "other";
        }
        EXPECT_EQ(data.Log, c.Log);
        EXPECT_EQ(passed, c.Passes);
    }
}

// ----- MD5 and zlib

TEST(ExportedSupport, MD5OfTheRFCSuiteInRandomPieces)
{
    using tInit = void(MOX_STDCALL*)(MOX_md5_state_t*);
    using tAppend = void(MOX_STDCALL*)(MOX_md5_state_t*, const zel_uint8*, int);
    using tFinish = void(MOX_STDCALL*)(MOX_md5_state_t*, zel_uint8*);
    const auto init = ExportedEntry<tInit>("void ::MOX_md5_init(MOX_md5_state_t *)");
    const auto append = ExportedEntry<tAppend>(
            "void ::MOX_md5_append(MOX_md5_state_t *,const zel_uint8 *,int)");
    const auto finish =
            ExportedEntry<tFinish>("void ::MOX_md5_finish(MOX_md5_state_t *,zel_uint8 *)");
    // The fixed seed gives the same pieces on each run, so a failure can be repeated.
    std::mt19937 random(1321);
    for (const auto& s : MOXTest::kMD5Suite) {
        const std::string text = s.Text;
        // Eight rounds hash the same text cut in different places; the digest must not depend on
        // the cuts.
        for (int round = 0; round < 8; round++) {
            MOX_md5_state_t state;
            init(&state);
            size_t at = 0;
            while (at < text.size()) {
                // A piece has 0 to 69 bytes, so empty appends occur as well as pieces longer than
                // MD5's 64-byte block. The last one is cut to what is left: for 80 bytes, draws of
                // 50 and 69 give pieces of 50 and 30. A piece of 0 leaves the position alone and
                // the loop draws again.
                const size_t piece = std::min(text.size() - at, size_t(random() % 70));
                append(&state, reinterpret_cast<const zel_uint8*>(text.data() + at),
                       static_cast<int>(piece));
                at += piece;
            }
            zel_uint8 digest[16];
            finish(&state, digest);
            std::string hex;
            for (zel_uint8 b : digest) {
                // Two hex digits and the terminator.
                char two[3];
                std::snprintf(two, sizeof two, "%02x", b);
                hex += two;
            }
            EXPECT_EQ(hex, s.Digest) << '"' << text << '"';
        }
    }
}

TEST(ExportedSupport, Zlib)
{
    using tCodec =
            int(MOX_STDCALL*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
    using tCompress2 = int(MOX_STDCALL*)(unsigned char*, unsigned long*, const unsigned char*,
                                         unsigned long, int);
    const auto uncompress =
            ExportedEntry<tCodec>("int ::ZLIB_uncompress(unsigned char *,unsigned long "
                                  "*,const unsigned char *,unsigned long)");
    const auto compress =
            ExportedEntry<tCodec>("int ::ZLIB_compress(unsigned char *,unsigned long *,const "
                                  "unsigned char *,unsigned long)");
    const auto compress2 =
            ExportedEntry<tCompress2>("int ::ZLIB_compress2(unsigned char *,unsigned long "
                                      "*,const unsigned char *,unsigned long,int)");

    // Four different letters in random order pack well, yet do not collapse into one long repeat.
    std::string data;
    std::mt19937 random(7);
    for (int i = 0; i < 5000; i++)
        data += static_cast<char>('a' + random() % 4);
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    // Here -1 picks ZLIB_compress, which takes no level; the other values go to ZLIB_compress2.
    // Level 0 stores without packing, and 10 lies above zlib's highest level, 9.
    for (int level : {-1, 0, 1, 9, 10}) {
        SCOPED_TRACE(level);
        // The extra 1024 bytes are needed at level 0, where the stream is longer than its input by
        // the headers and the checksum.
        std::vector<unsigned char> packed(data.size() + 1024);
        // The size works both ways: it goes in as the room in the buffer and comes back as the
        // length of the stream.
        unsigned long packedSize = packed.size();
        const int rc = level == -1 ? compress(packed.data(), &packedSize, in, data.size())
                                   : compress2(packed.data(), &packedSize, in, data.size(), level);
        if (level == 10) {
            EXPECT_EQ(rc, Z_STREAM_ERROR);
            // A refused level leaves no stream that could be unpacked.
            continue;
        }
        ASSERT_EQ(rc, Z_OK);
        std::string out(data.size(), '\0');
        unsigned long outSize = out.size();
        ASSERT_EQ(uncompress(reinterpret_cast<unsigned char*>(out.data()), &outSize, packed.data(),
                             packedSize),
                  Z_OK);
        EXPECT_EQ(outSize, data.size());
        EXPECT_EQ(out, data);
        // Too little room, and data that is no zlib stream.
        unsigned long small = 10;
        // The stream is good but unpacks to 5000 bytes, so 10 bytes of room must give the buffer
        // error and not the data error.
        EXPECT_EQ(uncompress(reinterpret_cast<unsigned char*>(out.data()), &small, packed.data(),
                             packedSize),
                  Z_BUF_ERROR);
        // A zlib stream names its method in the low four bits of the first byte, and deflate is 8.
        // With 0x33 they are 3, so the header is refused.
        std::vector<unsigned char> junk(packedSize, 0x33);
        // The full room is given again, so that only the data can be the reason for the error.
        outSize = out.size();
        EXPECT_EQ(uncompress(reinterpret_cast<unsigned char*>(out.data()), &outSize, junk.data(),
                             junk.size()),
                  Z_DATA_ERROR);
    }
}

// A plain TEST without the script host fixture: with no engine there is no global object, and both
// functions must answer false instead of failing harder.
TEST(ExportedSupport, NoEngineNoGlobalObject)
{
    EXPECT_FALSE(MOXRegisterGlobalObject(u"plugin", nullptr));
    EXPECT_FALSE(MOXRemoveGlobalObject(u"plugin"));
}

// ----- with the script engine

class ExportedSupportScripts : public MOXTest::tScriptHostTest
{};

using tRegister = bool(MOX_STDCALL*)(const zel_char*, iZELDispatch2*);
using tRemove = bool(MOX_STDCALL*)(const zel_char*);

// One name goes through its whole life here: added, replaced, set to null, removed, and removed
// once more. The steps build on each other, so their order matters.
TEST_F(ExportedSupportScripts, GlobalObjects)
{
    const auto add = ExportedEntry<tRegister>(
            "bool ::MOXRegisterGlobalObject(const zel_char *,iZELDispatch2 *)");
    const auto remove = ExportedEntry<tRemove>("bool ::MOXRemoveGlobalObject(const zel_char *)");
    ZELTest::tObjectRef first(ZELCreateCustomObject());
    ZELTest::tObjectRef second(ZELCreateCustomObject());
    // The two objects differ in x, so the value a script reads tells which of them the name leads
    // to.
    ZELTest::SetValue(first, u"x", 5);
    ZELTest::SetValue(second, u"x", 7);

    EXPECT_TRUE(add(u"plugObj", first));
    EXPECT_EQ(Eval(u"plugObj.x").AsInteger(), 5);
    EXPECT_TRUE(add(u"plugObj", second)); // replaced
    EXPECT_EQ(Eval(u"plugObj.x").AsInteger(), 7);
    EXPECT_TRUE(add(u"plugObj", nullptr)); // a value holding no object
    EXPECT_EQ(Eval(u"plugObj === null").AsInteger(), 1);
    // Removing still succeeds after the null was registered: the null is a value under that name
    // and did not delete it.
    EXPECT_TRUE(remove(u"plugObj"));
    // The name is looked up as a member of global, where a missing member reads as undefined.
    EXPECT_EQ(Narrow(tZELString(Eval(u"typeof global.plugObj"))), "undefined");
    EXPECT_FALSE(remove(u"plugObj")); // absent
}

// A module's class: made through the exported entries and used by a script.
zel_int32 gPluginClassID = -1;

// Runs when a script evaluates new PluginClass(). It passes the arguments on together with the
// class ID, which ties the native instance to this class, so the ID must be set before the first
// script creates an object.
zel_int PluginConstructor(tZELVariant*, zel_int numparams, tZELVariant** params,
                          iZELDispatch2* objthis)
{
    return ZELConstructNativeInstance(gPluginClassID, numparams, params, objthis);
}

zel_int PluginTwice(tZELVariant* result, zel_int numparams, tZELVariant** params, iZELDispatch2*)
{
    // The count is checked first, because params[0] does not exist when the script passes no
    // argument.
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    // A caller that does not want the value may pass a null result.
    if (result) *result = params[0]->AsInteger() * 2;
    return ZEL_R_OK;
}

// Given to the exported create function as the class's factory; the instance is handed over to the
// caller and nothing here deletes it.
iZELNativeInstance* MakePluginInstance()
{
    return new ZELTest::tZELTestNativeInstance;
}

// The steps follow a module's own: create the class, register its ID, add the constructor and the
// methods, put the class on the global object, and release the own reference. Only then do scripts
// use it.
TEST_F(ExportedSupportScripts, APluginClassMadeFromAScript)
{
    using tCreate = tZELNativeClassForPlugin*(MOX_STDCALL*)(tZELString*, tZELCreateNativeInstance);
    using tSetID = void(MOX_STDCALL*)(tZELNativeClass*, zel_int32);
    using tRegisterNCM = void(MOX_STDCALL*)(tZELNativeClass*, const zel_char*, iZELDispatch2*,
                                            const zel_char*, tZELNativeInstanceType, zel_uint32);
    using tMethod = iZELDispatch2*(MOX_STDCALL*)(tZELNativeClassMethodCallback);
    // The text says const zelstr & while the function type takes a pointer; a reference is passed
    // as an address, so the two agree in the call. The text itself must be spelled as the table
    // has it.
    const auto create = ExportedEntry<tCreate>(
            "tZELNativeClassForPlugin * ::ZELCreateNativeClassForPlugin(const "
            "zelstr &,tZELCreateNativeInstance)");
    const auto setID =
            ExportedEntry<tSetID>("void ::ZELNativeClassSetClassID(tZELNativeClass *,zel_int32)");
    const auto registerNCM = ExportedEntry<tRegisterNCM>(
            "void ::ZELNativeClassRegisterNCM(tZELNativeClass *,const zel_char *,iZELDispatch2 "
            "*,const zel_char *,tZELNativeInstanceType,zel_uint32)");
    const auto method = ExportedEntry<tMethod>(
            "tZELNativeClassMethod * ::ZELCreateNativeClassMethod(tZELNativeClassMethodCallback)");
    const auto constructor = ExportedEntry<tMethod>(
            "tZELNativeClassMethod * "
            "::ZELCreateNativeClassConstructor(tZELNativeClassMethodCallback)");

    tZELString name(u"PluginClass");
    tZELNativeClassForPlugin* cls = create(&name, MakePluginInstance);
    ASSERT_NE(cls, nullptr);
    gPluginClassID = ZELRegisterNativeClass(u"PluginClass");
    setID(cls, gPluginClassID);
    EXPECT_EQ(cls->GetClassID(), gPluginClassID);
    // The constructor is registered under the class's own name, and as a static member, since it
    // belongs to the class and not to an instance.
    registerNCM(cls, u"PluginClass", constructor(PluginConstructor), u"PluginClass", ZEL_NCM_METHOD,
                ZEL_F_STATIC);
    // Without the static flag the method belongs to the instances, as the script calls it on a new
    // object below.
    registerNCM(cls, u"twice", method(PluginTwice), u"PluginClass", ZEL_NCM_METHOD, 0);
    EXPECT_TRUE(MOXRegisterGlobalObject(u"PluginClass", cls));
    // This gives up the test's own reference. From here on the class lives by the one held through
    // the global object, and the scripts below depend on that.
    cls->Release();

    // This passes through the constructor, the factory and the method: 21 goes in and 42 comes
    // back.
    EXPECT_EQ(Eval(u"(new PluginClass()).twice(21)").AsInteger(), 42);
    EXPECT_EQ(Eval(u"(new PluginClass()) instanceof 'PluginClass'").AsInteger(), 1);
    EXPECT_TRUE(MOXRemoveGlobalObject(u"PluginClass"));
}

} // namespace
