/*
 * Carries out a message holder's life and the replacement of its text, then defines the static
 * holders of the engine's message table. AssignMessage publishes a fresh copy through the atomic
 * pointer and moves the previous copy to Retired, which is emptied only by the destructor.
 */
#include "script/runtime/ZELMessages.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELMessageMapper.h"

#include <string_view>

namespace ZEL {

tZELMessageHolder::tZELMessageHolder(const zel_char* name, const zel_char* defaultText)
    : Name(name), DefaultText(defaultText)
{
    // Must come before the registration, which has no effect while there is no table.
    ZELMessageMapperAddRef();
    if (Name) ZELMessageMapperRegister(name, this);
}

tZELMessageHolder::~tZELMessageHolder()
{
    if (Name) ZELMessageMapperUnregister(Name);
    delete[] AssignedText.exchange(nullptr);
    for (zel_char* text : Retired)
        delete[] text;
    ZELMessageMapperRelease();
}

void tZELMessageHolder::AssignMessage(const zel_char* text)
{
    // Null counts as the empty text; it does not bring the default text back.
    if (!text) text = u"";
    zel_char* current = AssignedText.load(std::memory_order_acquire);
    // Assigning the same text again adds nothing to Retired.
    if (current && std::u16string_view(current) == text) return;
    // Room first, so that nothing can fail after the switch.
    if (Retired.size() == Retired.capacity())
        Retired.reserve(Retired.empty() ? 4 : Retired.size() * 2);
    const size_t n = ZEL_strlen(text);
    zel_char* copy = new zel_char[n + 1];
    ZEL_strcpy(copy, text);
    zel_char* old = AssignedText.exchange(copy, std::memory_order_acq_rel);
    if (old) Retired.push_back(old);
}

// Defined in table order, so constructed in that order and destroyed in the
// reverse one.
#define ZEL_DEFINE_MESSAGE(name, text)                                                             \
    ZEL_STARTUP_ORDER(ZEL_STARTUP_ENGINE_MESSAGES) tZELMessageHolder name(u"" #name, text);
ZEL_ENGINE_MESSAGES(ZEL_DEFINE_MESSAGE)
#undef ZEL_DEFINE_MESSAGE

} // namespace ZEL
