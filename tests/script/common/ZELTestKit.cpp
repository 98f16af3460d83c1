#include "tests/script/common/ZELTestKit.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

using namespace ZEL;

namespace ZELTest {

namespace {

// Raised and lowered by the constructors and destructors of both tZELTestNativeInstance and
// tZELNI_Counter, so one comparison in the fixture covers both kinds.
zel_int gLiveInstances = 0;

} // namespace

zel_int LiveTestInstances()
{
    return gLiveInstances;
}

void tZELObjectTest::SetUp()
{
    // The class objects behind ZELCreateArrayObject and
    // ZELCreateDictionaryObject live as long as the process: they are made
    // before the objects of a test are counted.
    ZELCreateArrayObject()->Release();
    ZELCreateDictionaryObject()->Release();
    // The baseline need not be zero: objects that were already alive before the test are in both
    // counts and cancel out.
    Objects = ZELGetDispatchObjectCount();
    Instances = LiveTestInstances();
}

// Compares for equality, so a test that ends with fewer objects than it started with fails as well
// as one that leaks.
void tZELObjectTest::TearDown()
{
    EXPECT_EQ(ZELGetDispatchObjectCount(), Objects) << "script objects outlived the test";
    EXPECT_EQ(LiveTestInstances(), Instances) << "native instances outlived the test";
}

void tZELEngineTest::SetUp()
{
    tZELObjectTest::SetUp();
    Engine = new tZEL;
    Engine->SetConsoleOutput(&Console);
}

void tZELEngineTest::TearDown()
{
    // Engine is null here when the test has released it itself. The base check has to come last,
    // because objects that the engine still holds would otherwise be counted as left over.
    if (Engine) {
        Engine->Shutdown();
        Engine->Release();
        Engine = nullptr;
    }
    tZELObjectTest::TearDown();
}

void tZELScriptBlockTest::SetUp()
{
    tZELEngineTest::SetUp();
    Block = new tZELScriptBlock(Engine);
}

void tZELScriptBlockTest::TearDown()
{
    // The block was made from the engine, so it goes first, while Engine is still valid.
    Block->Release();
    tZELEngineTest::TearDown();
}

void tTestConsole::Write(const zel_char* text)
{
    Pending += text;
}

// Joins the waiting text with the line and starts afresh: Write("a"), Write("b"), WriteLine("c")
// records the single line "abc". Text that no WriteLine follows never reaches Lines.
void tTestConsole::WriteLine(const zel_char* line)
{
    Lines.push_back(Pending + line);
    Pending.clear();
}

tUnhandledErrorCapture::tUnhandledErrorCapture() : Previous(ZELGetUnhandledErrorOutput())
{
    ZELSetUnhandledErrorOutput(this);
}

// Puts back the output found at construction, so nested captures must end in the reverse order of
// their creation.
tUnhandledErrorCapture::~tUnhandledErrorCapture()
{
    ZELSetUnhandledErrorOutput(Previous);
}

// ----- codes and flags ---------------------------------------------------------------

namespace {

const std::pair<const char*, zel_int> kResultCodes[] = {
        {"OK", ZEL_R_OK},
        {"TRUE", ZEL_R_TRUE},
        {"FALSE", ZEL_R_FALSE},
        {"MEMBER_NOT_FOUND", ZEL_R_MEMBER_NOT_FOUND},
        {"NOT_IMPLEMENTED", ZEL_R_NOT_IMPLEMENTED},
        {"INVALID_PARAM", ZEL_R_INVALID_PARAM},
        {"BAD_PARAM_COUNT", ZEL_R_BAD_PARAM_COUNT},
        {"INVALID_TYPE", ZEL_R_INVALID_TYPE},
        {"INVALID_OBJECT", ZEL_R_INVALID_OBJECT},
        {"ACCESS_DENIED", ZEL_R_ACCESS_DENIED},
        {"NATIVE_CLASS_CRASH", ZEL_R_NATIVE_CLASS_CRASH},
};

const std::pair<const char*, zel_uint32> kFlags[] = {
        {"create", ZEL_F_CREATE},
        {"existing", ZEL_F_EXISTING_ONLY},
        {"ignore", ZEL_F_IGNORE_PROPERTY},
        {"hidden", ZEL_F_HIDDEN},
        {"static", ZEL_F_STATIC},
        {"novalue", ZEL_F_ENUM_NO_VALUE},
        {"and", ZEL_OP_AND_ASSIGN},
        {"or", ZEL_OP_OR_ASSIGN},
        {"xor", ZEL_OP_XOR_ASSIGN},
        {"sub", ZEL_OP_SUB_ASSIGN},
        {"add", ZEL_OP_ADD_ASSIGN},
        {"mod", ZEL_OP_MOD_ASSIGN},
        {"div", ZEL_OP_DIV_ASSIGN},
        {"idiv", ZEL_OP_IDIV_ASSIGN},
        {"mul", ZEL_OP_MUL_ASSIGN},
        {"lor", ZEL_OP_LOR_ASSIGN},
        {"land", ZEL_OP_LAND_ASSIGN},
        {"sar", ZEL_OP_SAR_ASSIGN},
        {"sal", ZEL_OP_SAL_ASSIGN},
        {"shr", ZEL_OP_SHR_ASSIGN},
        {"inc", ZEL_OP_INC},
        {"dec", ZEL_OP_DEC},
};

} // namespace

// Names are tried first, then a decimal number that must fill the whole text: "-1" gives -1, while
// "12x" stops after two of three characters and throws. An unknown name makes stoi itself throw.
zel_int ParseResultCode(const std::string& text)
{
    for (const auto& [name, code] : kResultCodes)
        if (text == name) return code;
    size_t used = 0;
    const int code = std::stoi(text, &used);
    if (used != text.size()) throw std::invalid_argument("not a result code: " + text);
    return code;
}

std::string ResultCodeName(zel_int code)
{
    // The first entry with the value wins; a code without an entry comes back as its number, which
    // ParseResultCode can read again.
    for (const auto& [name, value] : kResultCodes)
        if (code == value) return name;
    return std::to_string(code);
}

zel_uint32 ParseFlags(const std::string& text)
{
    if (text == "-") return 0;
    zel_uint32 flags = 0;
    size_t start = 0;
    // The comparison includes the end of the text so that an empty last word is still looked at:
    // "add|" reaches start 4 with size 4, and stoul throws on the empty word. After a normal last
    // word, start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        bool known = false;
        for (const auto& [name, value] : kFlags) {
            if (word == name) {
                flags |= value;
                known = true;
            }
        }
        if (!known) {
            // A word that is no known name is read as a decimal number and its bits are merged in,
            // so "create|8" sets the create flag and bit 3.
            size_t used = 0;
            flags |= static_cast<zel_uint32>(std::stoul(word, &used));
            if (used != word.size()) throw std::invalid_argument("not a flag: " + word);
        }
        start = end + 1;
    }
    return flags;
}

// ----- calls ----------------------------------------------------------------------

zel_int CallMethod(iZELDispatch2* object, const zel_char* name, tZELVariant* result,
                   std::initializer_list<tZELVariant> args, iZELDispatch2* objthis)
{
    // The arguments are copied because the elements of an initializer_list are const while the
    // call takes pointers to non-const values. The pointers are collected only once the vector is
    // complete, so no reallocation can leave them dangling.
    std::vector<tZELVariant> values(args);
    std::vector<tZELVariant*> params;
    for (tZELVariant& v : values)
        params.push_back(&v);
    // The raw result code goes back to the caller, unlike in the helpers below, so a test can
    // check for an expected failure. Without an objthis the object serves as its own this.
    return object->CallMember(0, name, nullptr, result, static_cast<zel_int>(params.size()),
                              params.data(), objthis ? objthis : object);
}

tObjectRef NewObject(iZELDispatch2* cls, std::initializer_list<tZELVariant> args)
{
    std::vector<tZELVariant> values(args);
    std::vector<tZELVariant*> params;
    for (tZELVariant& v : values)
        params.push_back(&v);
    iZELDispatch2* object = nullptr;
    // A failure code raises here, before the reference holder is made; on success the holder takes
    // over the reference in object.
    ZELThrowFromResultCode(cls->NewInstance(
            0, nullptr, nullptr, &object, static_cast<zel_int>(params.size()), params.data(), cls));
    return tObjectRef(object);
}

tZELVariant GetValue(iZELDispatch2* object, const zel_char* name, zel_uint32 flags)
{
    tZELVariant value;
    ZELThrowFromResultCode(object->GetMember(flags, name, nullptr, &value, object), name);
    return value;
}

void SetValue(iZELDispatch2* object, const zel_char* name, const tZELVariant& value,
              zel_uint32 flags)
{
    ZELThrowFromResultCode(object->SetMember(flags, name, nullptr, &value, object), name);
}

zel_int MemberCount(iZELDispatch2* object)
{
    // Starts at -1 so that a call that succeeds without storing a count can't pass for an empty
    // object.
    zel_int count = -1;
    ZELThrowFromResultCode(object->CountMembers(&count, nullptr, nullptr, object));
    return count;
}

// ----- memory stream -------------------------------------------------------------------

zel_uint64 tMemoryStream::Seek(zel_int64 offset, zel_int whence)
{
    // Stays 0 for a seek from the start, and for any whence that is neither of the two tested
    // below.
    zel_int64 base = 0;
    if (whence == ZEL_BS_SEEK_CUR) base = static_cast<zel_int64>(Position);
    if (whence == ZEL_BS_SEEK_END) base = static_cast<zel_int64>(Data.size());
    const zel_int64 target = base + offset;
    // With 10 bytes of data, an offset of -3 from the end gives 7, and 5 from the end gives 10
    // rather than 15. Read subtracts Position from the size and relies on it not lying beyond the
    // end.
    Position = static_cast<size_t>(std::clamp<zel_int64>(target, 0, zel_int64(Data.size())));
    return Position;
}

zel_uint tMemoryStream::Read(void* buffer, zel_uint size)
{
    // Gives what is left when less than size remains, and 0 at the end. The copy is skipped for 0
    // bytes, as an empty vector may have a null data pointer.
    const size_t n = std::min<size_t>(size, Data.size() - Position);
    if (n) std::memcpy(buffer, Data.data() + Position, n);
    Position += n;
    return static_cast<zel_uint>(n);
}

zel_uint tMemoryStream::Write(const void* buffer, zel_uint size)
{
    // A write that crosses Limit is cut short and answers the smaller count: with Limit 10 and
    // Position 8, writing 5 bytes stores 2. The test on Position keeps the unsigned subtraction
    // from wrapping.
    const size_t n = Position >= Limit ? 0 : std::min<size_t>(size, Limit - Position);
    if (Position + n > Data.size()) Data.resize(Position + n);
    if (n) std::memcpy(Data.data() + Position, buffer, n);
    Position += n;
    return static_cast<zel_uint>(n);
}

void tMemoryStream::Truncate()
{
    if (!Truncatable) return tZELBinaryStream::Truncate();
    Data.resize(Position);
}

// ----- test native classes ----------------------------------------------------------

tZELTestNativeInstance::tZELTestNativeInstance()
{
    ++gLiveInstances;
}

tZELTestNativeInstance::~tZELTestNativeInstance()
{
    --gLiveInstances;
}

zel_int tZELTestNativeInstance::Construct(zel_int numparams, tZELVariant** params, iZELDispatch2*)
{
    Constructed = true;
    for (zel_int i = 0; i < numparams; ++i)
        ConstructArgs.push_back(*params[i]);
    return ZEL_R_OK;
}

tZELTestNativeClass::tZELTestNativeClass(const zel_char* name) : tZELNativeClass(name)
{
    SetClassID(ZELRegisterNativeClass(name));
}

iZELNativeInstance* tZELTestNativeClass::CreateNativeInstance()
{
    return new tZELTestNativeInstance;
}

// ----- Counter --------------------------------------------------------------------------

namespace {

zel_int gLiveCounters = 0;
// Negative until the first Counter class is made, then kept for the rest of the process, so that
// later class objects share the ID and recognise each other's instances.
zel_int32 gCounterClassID = -1;

class tZELNI_Counter : public tZELNativeInstance
{
public:
    tZELNI_Counter()
    {
        ++gLiveInstances;
        ++gLiveCounters;
    }
    ~tZELNI_Counter() override
    {
        --gLiveInstances;
        --gLiveCounters;
    }
    zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2*) override
    {
        // Refuses before touching Value. The instance is already counted as live by then, since
        // counting happens in the C++ constructor, and stays so until it is deleted.
        if (numparams > 1) return ZEL_R_BAD_PARAM_COUNT;
        Value = numparams == 1 ? params[0]->AsInteger() : 0;
        return ZEL_R_OK;
    }

    zel_int64 Value = 0;
    tZELString Label;
};

// Finds the Counter instance behind objthis by class ID and runs func on it. The inc, value and
// label members go through here; fail and live don't need an instance.
template <typename FuncT>
zel_int OnCounter(iZELDispatch2* objthis, FuncT&& func)
{
    return ZELWithNativeInstance<tZELNI_Counter>(objthis, gCounterClassID, func);
}

class tZELNC_Counter : public tZELNativeClass
{
public:
    tZELNC_Counter() : tZELNativeClass(u"Counter")
    {
        if (gCounterClassID < 0) gCounterClassID = ZELRegisterNativeClass(u"Counter");
        SetClassID(gCounterClassID);

        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* objthis) {
            return ZELConstructNativeInstance(gCounterClassID, n, p, objthis);
        });
        RegisterMethod(u"inc",
                       [](tZELVariant* result, zel_int n, tZELVariant** p, iZELDispatch2* objthis) {
                           return OnCounter(objthis, [&](tZELNI_Counter* ni) {
                               // Counting from 5, inc(2) gives 7 and a plain inc() then gives 8; a
                               // negative argument counts down. The addition happens even when no
                               // result is wanted.
                               ni->Value += n >= 1 ? p[0]->AsInteger() : 1;
                               if (result) *result = ni->Value;
                               return ZEL_R_OK;
                           });
                       });
        RegisterMethod(u"fail",
                       [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*) -> zel_int {
                           ZELThrowError(n >= 1 ? tZELString(*p[0]) : tZELString(u"fail"));
                       });
        RegisterProperty(
                u"value",
                [](tZELVariant* result, iZELDispatch2* objthis) {
                    return OnCounter(objthis, [&](tZELNI_Counter* ni) {
                        *result = ni->Value;
                        return ZEL_R_OK;
                    });
                },
                nullptr);
        RegisterProperty(
                u"label",
                [](tZELVariant* result, iZELDispatch2* objthis) {
                    return OnCounter(objthis, [&](tZELNI_Counter* ni) {
                        *result = ni->Label;
                        return ZEL_R_OK;
                    });
                },
                [](const tZELVariant* param, iZELDispatch2* objthis) {
                    return OnCounter(objthis, [&](tZELNI_Counter* ni) {
                        ni->Label = tZELString(*param);
                        return ZEL_R_OK;
                    });
                });
        // Reads gLiveCounters rather than gLiveInstances, which also includes instances of the
        // other test classes.
        RegisterProperty(
                u"live",
                [](tZELVariant* result, iZELDispatch2*) -> zel_int {
                    *result = gLiveCounters;
                    return ZEL_R_OK;
                },
                nullptr, ZEL_F_STATIC);
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Counter; }
};

} // namespace

// ----- built-in class stand-ins ----------------------------------------------------

namespace {

// The index is a template parameter because a factory takes no arguments: each built-in class
// needs a function of its own that already knows its name.
template <tZELBuiltinClassIndex Index>
iZELDispatch2* CreateStandIn()
{
    return new tZELTestNativeClass(ZELGetBuiltinClassName(Index));
}

iZELDispatch2* CreateExceptionStandIn()
{
    tZELTestNativeClass* cls = new tZELTestNativeClass(u"Exception");
    cls->RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* objthis) {
        if (!objthis) return ZEL_R_NATIVE_CLASS_CRASH;
        const zel_char* names[] = {u"message", u"trace"};
        for (zel_int i = 0; i < 2; ++i) {
            // The index is compared with the argument count before p[i] is read. With one
            // argument, message takes it and trace gets the default, so both members exist on
            // every successfully constructed object.
            const tZELVariant value = i < n && p[i]->Type() != vtVoid ? *p[i] : tZELVariant(u"");
            if (const zel_int hr =
                        objthis->SetMember(ZEL_F_CREATE, names[i], nullptr, &value, objthis);
                hr < 0)
                return hr;
        }
        return ZEL_R_OK;
    });
    return cls;
}

} // namespace

tBuiltinClassStandIns::tBuiltinClassStandIns()
{
    // The entries must stand in the order of tZELBuiltinClassIndex, because the loop below uses
    // the position as the index.
    const tZELBuiltinClassFactory factories[ZELBuiltinClassCount] = {
            CreateStandIn<ZELBuiltinArray>,
            CreateStandIn<ZELBuiltinDictionary>,
            CreateStandIn<ZELBuiltinDate>,
            CreateStandIn<ZELBuiltinMath>,
            CreateStandIn<ZELBuiltinRandomGenerator>,
            CreateExceptionStandIn,
            CreateStandIn<ZELBuiltinRegExp>};
    for (zel_int i = 0; i < ZELBuiltinClassCount; ++i)
        Saved[i] = ZELSetBuiltinClassFactory(static_cast<tZELBuiltinClassIndex>(i), factories[i]);
}

tBuiltinClassStandIns::~tBuiltinClassStandIns()
{
    for (zel_int i = 0; i < ZELBuiltinClassCount; ++i)
        ZELSetBuiltinClassFactory(static_cast<tZELBuiltinClassIndex>(i), Saved[i]);
}

tZELNativeClass* CreateCounterClass()
{
    return new tZELNC_Counter;
}

zel_int32 CounterClassID()
{
    return gCounterClassID;
}

// ----- native stacks ---------------------------------------------------------------

void RunOnStack(size_t stackBytes, const std::function<void()>& body)
{
#if defined(__SANITIZE_ADDRESS__)
    stackBytes *= 8;
#endif
    // Carries the body in and any exception out. It lives on the caller's stack, which is sound
    // because the caller joins the thread before leaving.
    struct tCall
    {
        const std::function<void()>* Body;
        std::exception_ptr Error;
    } call{&body, {}};
    const auto run = [](void* data) -> void* {
        tCall* c = static_cast<tCall*>(data);
        try {
            (*c->Body)();
        } catch (...) {
            // An exception that left the thread function would end the process, so it is stored
            // and raised again on the calling thread after the join.
            c->Error = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, run, &call);
    pthread_attr_destroy(&attributes);
    // pthread_create reports failure by its return value. Checking it after the attributes are
    // destroyed frees them on both paths, and the throw keeps pthread_join from using an unset
    // thread.
    if (created != 0) throw std::runtime_error("no thread with the stack");
    pthread_join(thread, nullptr);
    if (call.Error) std::rethrow_exception(call.Error);
}

} // namespace ZELTest
