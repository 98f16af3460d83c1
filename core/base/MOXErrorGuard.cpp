/*
 * Brings caught exceptions into the engine's own types, offers them to the script's handler and
 * shows those it does not take. Control runs from MOXConvertToEngineError to
 * MOXHandleGuardedException, then through an offer overload to Offer, which looks the handler up
 * anew for each error. The convert and handle functions rethrow the current exception to learn its
 * type, so they may only be called while one is being handled; otherwise the rethrow terminates
 * the program.
 */
#include "core/base/MOXErrorGuard.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXErrorDisplay.h"

#include <exception>
#include <string>

namespace MOX {

using namespace ZEL;

// ----- System.exceptionHandler

tZELClosureRef MOXGetExceptionHandlerClosure()
{
    return MOXGetSystemMemberClosure(u"exceptionHandler");
}

tZELClosureRef MOXGetSystemMemberClosure(const zel_char* name)
{
    tZEL* engine = MOXGetScriptEngine();
    if (!engine) return {};
    iZELDispatch2* global = engine->GetGlobalNoAddRef();
    if (!global) return {};

    tZELVariant system;
    if (global->GetMember(ZEL_F_EXISTING_ONLY, u"System", nullptr, &system, global) < 0) return {};
    if (system.Type() != vtObject) return {};
    const tZELVariantClosure& owner = system.AsObjectClosureNoAddRef();
    if (!owner.Object) return {};

    // The lookup's return code is ignored; the type and null tests below decide whether a member
    // was found.
    tZELVariant handler;
    (void)owner.Object->GetMember(ZEL_F_EXISTING_ONLY, name, nullptr, &handler,
                                  owner.ObjThis ? owner.ObjThis : owner.Object);
    if (handler.Type() != vtObject) return {};
    const tZELVariantClosure& found = handler.AsObjectClosureNoAddRef();
    if (!found.Object) return {};
    // found refers into the local handler variant, so the references must be taken before that is
    // destroyed.
    return tZELClosureRef::Retain(found);
}

namespace {

// UTF-16 of a thrown wide text, whatever the width of wchar_t.
tZELString FromWideText(const wchar_t* text)
{
    std::u16string out;
    for (const wchar_t* p = text; p && *p; ++p) {
        auto c = static_cast<char32_t>(*p);
        // Splits a code point into surrogates: 0x1F600 becomes 0xF600, then 0xD83D and 0xDE00.
        // Smaller values, including surrogates already present, pass through unchanged.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return tZELString(out.c_str());
}

template <typename MakeArgument>
bool Offer(MakeArgument makeArgument)
{
    tZEL* engine = MOXGetScriptEngine();
    if (!engine) return false;
    // Held for the whole call, so a handler that replaces System.exceptionHandler while running is
    // not released under its own feet.
    const tZELClosureRef closure = MOXGetExceptionHandlerClosure();
    if (!closure) return false;
    try {
        tZELVariant argument;
        // Inside the try, so an engine error raised while building the argument is shown like one
        // from the handler.
        makeArgument(*engine, argument);
        tZELVariant* params[] = {&argument};
        tZELVariant result;
        (void)closure.GetObject()->CallMember(0, nullptr, nullptr, &result, 1, params,
                                              closure.GetCallThis());
        return static_cast<bool>(result);
    } catch (const eZELScriptError& handlerError) {
        MOXShowScriptErrorWithSource(handlerError);
    } catch (const eZEL& handlerError) {
        MOXShowExceptionMessage(handlerError);
    }
    // The handler failed: the caller shows the error it offered as well.
    return false;
}

} // namespace

bool MOXOfferToExceptionHandler(const eZELScriptException& e)
{
    return Offer([&e](tZEL&, tZELVariant& argument) { argument = e.GetValue(); });
}

bool MOXOfferToExceptionHandler(const eZELScriptError& e)
{
    // Overloads are chosen by static type, and the guard holds a thrown script value as
    // eZELScriptError. Without this cast the handler would get an Exception object instead of the
    // value.
    if (const auto* thrown = dynamic_cast<const eZELScriptException*>(&e))
        return MOXOfferToExceptionHandler(*thrown);
    return Offer([&e](tZEL& engine, tZELVariant& argument) {
        const tZELVariant message(e.GetMessage());
        const tZELVariant trace(e.GetTrace());
        ZELCreateExceptionObject(&engine, &argument, &message, &trace);
    });
}

bool MOXOfferToExceptionHandler(const eZEL& e)
{
    if (const auto* scriptError = dynamic_cast<const eZELScriptError*>(&e))
        return MOXOfferToExceptionHandler(*scriptError);
    return Offer([&e](tZEL& engine, tZELVariant& argument) {
        const tZELVariant message(e.GetMessage());
        ZELCreateExceptionObject(&engine, &argument, &message, nullptr);
    });
}

void MOXConvertToEngineError()
{
    try {
        // A type that no clause names, such as a thrown int, leaves here unchanged, so each path
        // still ends in a throw.
        throw;
    } catch (const eZELSilent&) {
        throw;
    } catch (const eZELError&) {
        // Script errors, thrown script values and plain engine errors alike.
        throw;
    } catch (const eZEL& e) {
        // A new object is thrown, so only the message carries over.
        throw eZELError(e.GetMessage());
    } catch (const std::exception& e) {
        // The forms' own exceptions derive from std::exception as well.
        throw eZELError(MOXDescribeForeignError(e));
    } catch (const zel_char* text) {
        throw eZELError(tZELString(text));
    } catch (const wchar_t* text) {
        throw eZELError(FromWideText(text));
    } catch (const char* text) {
        throw eZELError(tZELString(text));
    }
}

// ----- the error guard

void MOXConvertEngineErrorForGuard()
{
    // Throwing out of the inner catch lets the outer one in MOXRunGuarded receive the converted
    // error.
    MOXConvertToEngineError();
}

void MOXHandleGuardedException(const zel_char* place)
{
    try {
        throw;
    } catch (eZELScriptError& e) {
        // A thrown script value too: the offer passes it to the handler raw.
        MOXDumpHardwareException();
        (void)e.AppendTrace(tZELString(place));
        // The place is appended before the offer, so the handler's Exception object carries it
        // too. A false answer also covers a missing engine, a missing handler and one that failed.
        if (!MOXOfferToExceptionHandler(e)) MOXShowScriptErrorWithSource(e);
    } catch (const eZEL& e) {
        MOXDumpHardwareException();
        if (!MOXOfferToExceptionHandler(e)) MOXShowExceptionMessage(e);
    } catch (...) {
        MOXDumpHardwareException();
        throw;
    }
}

} // namespace MOX
