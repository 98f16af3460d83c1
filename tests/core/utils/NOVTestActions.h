// Test support of the tag reader that needs nothing but the reader: a parser
// outside any script object, and macro definitions as the program's special
// tags make them (macro, endmacro, macropop), for tests and fuzzers of the
// reader's recording and of calls, installed into a hooks record of their
// own.

#pragma once

#include "core/utils/NOVParserIntf.h"

#include <memory>

namespace MOXTest {

// A parser made by the test: invalidated and destroyed as its script object
// would do.
struct tNOVParserEnd
{
    void operator()(MOX::tZELNI_NOVParser* parser) const
    {
        parser->Invalidate();
        parser->Destroy();
    }
};
using tNOVParser = std::unique_ptr<MOX::tZELNI_NOVParser, tNOVParserEnd>;

inline MOX::tMOXNOVNext NOVDefineMacro(MOX::tZELNI_NOVParser& parser, const MOX::tMOXNOVTag& tag)
{
    parser.RecordingMacroName = parser.GetTagAttribute(ZEL::tZELString(u"name"));
    parser.RecordingMacroName.ToLowerCase();
    parser.RecordingMacro = true;
    parser.RecordingMacroBody.Clear();
    parser.AdvancePastTag(tag);
    return MOX::tMOXNOVNext::Continue;
}

inline MOX::tMOXNOVNext NOVEndMacro(MOX::tZELNI_NOVParser& parser, const MOX::tMOXNOVTag& tag)
{
    parser.RecordingMacro = false;
    const ZEL::tZELVariant body(parser.RecordingMacroBody + u"[macropop]");
    ZEL::iZELDispatch2* macros = parser.Macros.Get();
    (void)macros->SetMember(ZEL::ZEL_F_CREATE, parser.RecordingMacroName.c_str(), nullptr, &body,
                            macros);
    parser.AdvancePastTag(tag);
    return MOX::tMOXNOVNext::Continue;
}

inline MOX::tMOXNOVNext NOVPopMacro(MOX::tZELNI_NOVParser& parser, const MOX::tMOXNOVTag& tag)
{
    parser.PopMacroArgs();
    parser.AdvancePastTag(tag);
    return MOX::tMOXNOVNext::Continue;
}

// The record in force with the three actions added.
inline MOX::tMOXNOVHooks NOVHooksWithMacroActions()
{
    MOX::tMOXNOVHooks hooks = MOX::MOXGetNOVHooks();
    hooks.Actions[size_t(MOX::tMOXNOVSpecial::Macro)] = NOVDefineMacro;
    hooks.Actions[size_t(MOX::tMOXNOVSpecial::Endmacro)] = NOVEndMacro;
    hooks.Actions[size_t(MOX::tMOXNOVSpecial::Macropop)] = NOVPopMacro;
    return hooks;
}

} // namespace MOXTest
