#include "script/runtime/ZELMessages.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELMessageMapper.h"

namespace ZEL {

tZELMessageHolder::tZELMessageHolder(const zel_char* name, const zel_char* defaultText)
    : Name(name), DefaultText(defaultText)
{
    ZELMessageMapperAddRef();
    ZELMessageMapperRegister(name, this);
}

tZELMessageHolder::~tZELMessageHolder()
{
    ZELMessageMapperUnregister(Name);
    delete[] AssignedText;
    AssignedText = nullptr;
    ZELMessageMapperRelease();
}

void tZELMessageHolder::AssignMessage(const zel_char* text)
{
    const size_t n = ZEL_strlen(text);
    zel_char* copy = new zel_char[n + 1];
    ZEL_strcpy(copy, text);
    delete[] AssignedText;
    AssignedText = copy;
}

// Defined in table order, so constructed in that order and destroyed in the
// reverse one.
#define ZEL_DEFINE_MESSAGE(name, text) tZELMessageHolder name(u"" #name, text);
ZEL_ENGINE_MESSAGES(ZEL_DEFINE_MESSAGE)
#undef ZEL_DEFINE_MESSAGE

} // namespace ZEL
