// Test support for code built on script objects: a test case base that checks
// that no object outlives its test, small holders and call helpers, a console
// that records lines, and native classes for tests, among them "Counter", the
// class that engine and class tests can register and drive from scripts.
//
//   class tMyTest : public ZELTest::tZELObjectTest {};
//   TEST_F(tMyTest, Counts)
//   {
//       ZELTest::tObjectRef cls(ZELTest::CreateCounterClass());
//       ZELTest::tObjectRef counter = ZELTest::NewObject(cls, {tZELVariant(5)});
//       tZELVariant r;
//       ASSERT_EQ(ZELTest::CallMethod(counter, u"inc", &r, {tZELVariant(2)}), ZEL_R_OK);
//       EXPECT_EQ(r.AsInteger(), 7);
//   } // the fixture fails the test if an object or a native instance is left

#pragma once

#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELNativeClass.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ZELTest {

// Native instances of the test classes alive now.
zel_int LiveTestInstances();

// Every object derived from tZELDispatch and every native instance of the
// test classes made during the test must be gone by its end. The class
// objects that live as long as the process are made before the count.
class tZELObjectTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

private:
    zel_int Objects = 0;
    zel_int Instances = 0;
};

// One reference to an object; takes over the reference it is given.
class tObjectRef
{
public:
    explicit tObjectRef(ZEL::iZELDispatch2* object = nullptr) : Object(object) {}
    tObjectRef(const tObjectRef& other) : Object(other.Object)
    {
        if (Object) Object->AddRef();
    }
    tObjectRef& operator=(const tObjectRef&) = delete;
    ~tObjectRef() { Reset(); }

    void Reset(ZEL::iZELDispatch2* object = nullptr)
    {
        ZEL::iZELDispatch2* old = Object;
        Object = object;
        if (old) old->Release();
    }
    ZEL::iZELDispatch2* Get() const { return Object; }
    operator ZEL::iZELDispatch2*() const { return Object; }
    ZEL::iZELDispatch2* operator->() const { return Object; }
    // The object as a value (no context).
    ZEL::tZELVariant Value() const { return ZEL::tZELVariant(Object); }

private:
    ZEL::iZELDispatch2* Object;
};

// The lines written to it; a Write without a line break waits for the next
// WriteLine.
class tTestConsole : public ZEL::iZELConsoleOutput
{
public:
    void Write(const zel_char* text) override;
    void WriteLine(const zel_char* line) override;
    std::vector<std::u16string> Lines;

private:
    std::u16string Pending;
};

// A console installed as the unhandled-error output for its lifetime.
class tUnhandledErrorCapture : public tTestConsole
{
public:
    tUnhandledErrorCapture();
    ~tUnhandledErrorCapture();
    tUnhandledErrorCapture(const tUnhandledErrorCapture&) = delete;
    tUnhandledErrorCapture& operator=(const tUnhandledErrorCapture&) = delete;

private:
    ZEL::iZELConsoleOutput* Previous;
};

// ----- result codes and member flags as tables write them

// "OK", "TRUE", "MEMBER_NOT_FOUND" and the other ZEL_R_ names without the
// prefix, or a number.
zel_int ParseResultCode(const std::string& text);
std::string ResultCodeName(zel_int code);
// "-" for none, else names joined by "|": create existing ignore hidden static
// novalue, the operation names and, sub, add, inc ... (ZEL_OP_ without the
// prefix and "_ASSIGN", lower case), or numbers.
zel_uint32 ParseFlags(const std::string& text);

// ----- native stacks

// The stack of a Windows program's main thread (1 MB).
inline constexpr size_t kWindowsMainStack = size_t{1} << 20;
// Runs body on a thread of its own with a stack of that many bytes (more
// under AddressSanitizer, whose frames are larger) and passes on what it
// throws.
void RunOnStack(size_t stackBytes, const std::function<void()>& body);

// ----- calls with argument values

zel_int CallMethod(ZEL::iZELDispatch2* object, const zel_char* name, ZEL::tZELVariant* result,
                   std::initializer_list<ZEL::tZELVariant> args = {},
                   ZEL::iZELDispatch2* objthis = nullptr);
// NewInstance of the class itself; raises the result code's error on failure.
tObjectRef NewObject(ZEL::iZELDispatch2* cls, std::initializer_list<ZEL::tZELVariant> args = {});
// The member's value; raises the result code's error on failure.
ZEL::tZELVariant GetValue(ZEL::iZELDispatch2* object, const zel_char* name, zel_uint32 flags = 0);
// Stores the value, creating the member; raises on failure.
void SetValue(ZEL::iZELDispatch2* object, const zel_char* name, const ZEL::tZELVariant& value,
              zel_uint32 flags = ZEL::ZEL_F_CREATE);
zel_int MemberCount(ZEL::iZELDispatch2* object);

// A byte stream in memory. Seeks are clamped to the data (as a read-only
// stream's are) and writes stop at Limit bytes; Truncate is the base's, which
// refuses, unless Truncatable is set.
class tMemoryStream : public ZEL::tZELBinaryStream
{
public:
    tMemoryStream() = default;
    explicit tMemoryStream(std::vector<zel_uint8> data) : Data(std::move(data)) {}

    zel_uint64 Seek(zel_int64 offset, zel_int whence) override;
    zel_uint Read(void* buffer, zel_uint size) override;
    zel_uint Write(const void* buffer, zel_uint size) override;
    void Truncate() override;
    zel_uint64 GetSize() override { return Data.size(); }

    std::vector<zel_uint8> Data;
    size_t Position = 0;
    size_t Limit = SIZE_MAX;
    bool Truncatable = false;
};

// ----- native classes for tests

// Counted; remembers its construction and invalidation.
class tZELTestNativeInstance : public ZEL::tZELNativeInstance
{
public:
    tZELTestNativeInstance();
    ~tZELTestNativeInstance() override;
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override { ++InvalidateCount; }

    std::vector<ZEL::tZELVariant> ConstructArgs;
    bool Constructed = false;
    zel_int InvalidateCount = 0;
};

// A native class with its own class ID (registered under its name) whose
// instances are tZELTestNativeInstance. Members are added by the test with
// RegisterConstructor, RegisterMethod and RegisterProperty; tests that need
// several distinct classes make one per name.
class tZELTestNativeClass : public ZEL::tZELNativeClass
{
public:
    explicit tZELTestNativeClass(const zel_char* name);

protected:
    ZEL::iZELNativeInstance* CreateNativeInstance() override;
};

// A test case with an engine (its console recording the lines), shut down and
// released at the end of the test, before the object check. A test that
// releases the engine itself sets Engine to null.
class tZELEngineTest : public tZELObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    tTestConsole Console;
    ZEL::tZEL* Engine = nullptr;
};

// The same with a script block of the engine, released before the engine.
class tZELScriptBlockTest : public tZELEngineTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    ZEL::tZELScriptBlock* Block = nullptr;
};

// Stand-ins for the built-in classes while it lives: the engine's factory
// table makes native test classes named like them ("Array" ... "RegExp").
// The "Exception" stand-in's constructor sets the members "message" and
// "trace" from its arguments (an absent or void one gives ""). The previous
// factories come back at its end.
class tBuiltinClassStandIns
{
public:
    tBuiltinClassStandIns();
    ~tBuiltinClassStandIns();
    tBuiltinClassStandIns(const tBuiltinClassStandIns&) = delete;
    tBuiltinClassStandIns& operator=(const tBuiltinClassStandIns&) = delete;

private:
    ZEL::tZELBuiltinClassFactory Saved[ZEL::ZELBuiltinClassCount];
};

// The native class "Counter", with one reference for the caller:
//   new Counter(start = 0)   constructor (static)
//   inc(n = 1)               adds n, answers the new value
//   value                    the current value, read-only
//   label                    a read-write string, "" at first
//   fail(message)            raises eZELError with the message
//   Counter.live             static, read-only: Counter instances alive
// Its methods called on an object that is no Counter answer
// ZEL_R_NATIVE_CLASS_CRASH.
ZEL::tZELNativeClass* CreateCounterClass();
zel_int32 CounterClassID();

} // namespace ZELTest
