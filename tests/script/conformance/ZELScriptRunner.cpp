/*
 * Runs one script on an engine of its own and hands back its console lines and the change in the
 * number of live script objects. RunScriptText attaches a tCapture as console, installs the output
 * functions and executes the text; a print in the script then goes through tPrintFunction to the
 * engine's console and into the captured lines. An error that escapes is written to the same
 * console as text. The objects are counted only after the engine is shut down and released. The
 * other functions split a script list, derive test names and convert between UTF-8 and UTF-16.
 */
#include "tests/script/conformance/ZELScriptRunner.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELVariantArrayStack.h"

#include <cctype>

using namespace ZEL;

namespace ZELTest {

namespace {

// Holds the caller's function by reference, so a capture must not outlive it; the one in
// RunScriptText is a local and ends first.
class tCapture : public iZELConsoleOutput
{
public:
    explicit tCapture(const std::function<void(const std::u16string&)>& onLine) : OnLine(onLine) {}
    void Write(const zel_char* text) override { Pending += text; }
    void WriteLine(const zel_char* line) override
    {
        // Pending carries what Write gathered since the last line end: Write of "a", then
        // WriteLine of "b", gives the single line "ab".
        Lines.push_back(Pending + line);
        Pending.clear();
        if (OnLine) OnLine(Lines.back());
    }
    std::vector<std::u16string> Lines;
    const std::function<void(const std::u16string&)>& OnLine;

private:
    std::u16string Pending;
};

// print(...): one console line of the arguments' string forms.
class tPrintFunction : public tZELDispatch
{
public:
    explicit tPrintFunction(tZEL* engine) : Engine(engine) {}
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        // A null name means that the object itself is called; a call by name is left to the base
        // class.
        if (name)
            return tZELDispatch::CallMember(flags, name, hint, result, numparams, params, objthis);
        tZELString line;
        for (zel_int i = 0; i < numparams; ++i) {
            if (i > 0) line += u" ";
            line += tZELString(*params[i]);
        }
        // An empty line is passed as a literal, so the result does not depend on what c_str()
        // gives for an empty string.
        Engine->WriteToConsole(line.IsEmpty() ? u"" : line.c_str());
        if (result) result->Clear();
        return ZEL_R_OK;
    }
    zel_int IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                         const zel_char* className, iZELDispatch2* objthis) override
    {
        if (!name && className && std::u16string_view(className) == u"Function") return ZEL_R_TRUE;
        return tZELDispatch::IsInstanceOf(flags, name, hint, className, objthis);
    }

private:
    tZEL* Engine;
};

void SetMember(iZELDispatch2* object, const zel_char* name, const tZELVariant& value)
{
    ZELThrowFromResultCode(object->SetMember(ZEL_F_CREATE, name, nullptr, &value, object), name);
}

} // namespace

void InstallScriptOutput(tZEL* engine)
{
    iZELDispatch2* global = engine->GetGlobalNoAddRef();
    iZELDispatch2* print = new tPrintFunction(engine);
    SetMember(global, u"print", tZELVariant(print, nullptr));
    iZELDispatch2* debug = new tZELCustomObject();
    SetMember(debug, u"message", tZELVariant(print, nullptr));
    SetMember(global, u"Debug", tZELVariant(debug, nullptr));
    debug->Release();
    // print backs both the global and Debug.message, so the reference held here is dropped only
    // after both members are set.
    print->Release();
}

namespace {

std::u16string Text(const tZELString& s)
{
    return s.IsEmpty() ? std::u16string() : std::u16string(s.c_str());
}

} // namespace

tScriptRun RunScriptText(std::u16string_view text, std::u16string_view name,
                         const std::function<void(const std::u16string&)>& onLine)
{
    // The class objects behind the container makers live as long as the
    // process; they are not the script's.
    ZELCreateArrayObject()->Release();
    ZELCreateDictionaryObject()->Release();
    // Taken after the two class objects exist; otherwise they would count as objects the script
    // left behind.
    const zel_int before = ZELGetDispatchObjectCount();

    tScriptRun run;
    tCapture console(onLine);
    tZEL* engine = new tZEL;
    engine->SetConsoleOutput(&console);
    try {
        InstallScriptOutput(engine);
        // The copies supply the terminating zero that a string_view does not promise.
        const tZELString source(std::u16string(text).c_str());
        const tZELString blockName(std::u16string(name).c_str());
        engine->ExecuteScript(source, nullptr, nullptr, &blockName, 0);
    } catch (const eZELScriptError& e) {
        tZELString where;
        // The block turns the position into text such as "case(1)", which ends the line as " at
        // case(1)".
        if (e.GetBlockNoAddRef())
            where = tZELString(u" at ") + e.GetBlockNoAddRef()->GetLineDescription(e.GetPosition());
        console.WriteLine((u"error: " + Text(e.GetMessage()) + Text(where)).c_str());
        if (!e.GetTrace().IsEmpty()) console.WriteLine((u"trace: " + Text(e.GetTrace())).c_str());
    } catch (const eZEL& e) {
        console.WriteLine((u"error: " + Text(e.GetMessage())).c_str());
    }
    // Stands after the handlers, so a failed run is torn down like a good one. The console is
    // declared before the engine and is still alive here.
    engine->Shutdown();
    engine->Release();
    ZELVariantArrayStackCompact();
    // Moved out only after the shutdown, so lines written during it are kept.
    run.Lines = std::move(console.Lines);
    run.LeftObjects = ZELGetDispatchObjectCount() - before;
    return run;
}

std::vector<std::string> CorpusScriptNames(std::string_view list)
{
    std::vector<std::string> names;
    while (!list.empty()) {
        const size_t end = list.find(';');
        // An empty entry is skipped: "a;;b;" gives "a" and "b".
        if (end != 0) names.emplace_back(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return names;
}

std::string CorpusTestName(std::string_view fileName)
{
    std::string name(fileName.substr(0, fileName.find('.')));
    // The cast matters because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::u16string FromUTF8(std::string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Stays U+FFFD for a byte that starts no sequence and for a sequence cut off by the end of
        // the text; both advance by one byte.
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > text.size()) {
                n = 1;
            } else {
                // Keeps the payload bits of the lead byte: C3 A9 has n = 2, so C3 & 1F = 3, and (3
                // << 6) | 29 = E9.
                cp = c & (0x7F >> n);
                for (size_t k = 1; k < n; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 less 0x10000 is F600, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string AsUTF8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Joins a surrogate pair, and ++i consumes its second half: D83D DE00 becomes U+1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace ZELTest
