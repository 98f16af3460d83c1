// The NOVParser script class: a script makes a parser, loads a scenario and
// calls getNextTag in its main loop. The parser raises its events on the
// script object itself, so a script class derived from NOVParser receives
// them as its own methods.

#include "core/base/MOXClassFactories.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELError.h"

namespace MOX {

using namespace ZEL;

namespace {

using tParserNI = tZELNI_NOVParser;

class tZELNC_NOVParser final : public tZELNativeClass
{
public:
    tZELNC_NOVParser() : tZELNativeClass(u"NOVParser")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"NOVParser");
        SetClassID(ClassID);

        RegisterMethod(u"finalize", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tParserNI*) {});
        });
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID, n, p, o);
        });
        RegisterMethod(u"loadScenario",
                       WithText([](tParserNI* ni, const tZELString& s) { ni->LoadScenario(s); }));
        RegisterMethod(u"goToLabel",
                       WithText([](tParserNI* ni, const tZELString& s) { ni->GoToLabel(s); }));
        RegisterMethod(u"callLabel",
                       WithText([](tParserNI* ni, const tZELString& s) { ni->CallLabel(s); }));
        RegisterMethod(u"getNextTag", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [r](tParserNI* ni) {
                iZELDispatch2* tag = ni->GetNextTag();
                if (!r) return;
                if (tag)
                    *r = tZELVariant(tag, tag);
                else
                    r->Clear();
            });
        });
        RegisterMethod(u"assign", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            if (n < 1) return WithCount(o);
            return With(o, [p](tParserNI* ni) {
                iZELDispatch2* source = p[0]->AsObjectNoAddRef();
                tParserNI* from = nullptr;
                if (!source || ZELGetNativeInstance(source, ClassID, from) < 0 || !from)
                    MOXThrowExceptionMessage(MOXNOVSpecifyNOVParser);
                ni->Assign(*from);
            });
        });
        RegisterMethod(u"clear", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tParserNI* ni) { ni->Clear(); });
        });
        RegisterMethod(u"store", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [r](tParserNI* ni) {
                const tZELRef<iZELDispatch2> saved = ni->Store();
                if (r) *r = tZELVariant(saved.Get(), saved.Get());
            });
        });
        RegisterMethod(u"restore", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            if (n < 1) return WithCount(o);
            return With(o, [p](tParserNI* ni) {
                // A null dictionary has nothing to read.
                iZELDispatch2* saved = p[0]->AsObjectNoAddRef();
                if (!saved) ZELThrowNullAccess();
                ni->Restore(saved);
            });
        });
        RegisterMethod(u"clearCallStack",
                       [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
                           return With(o, [](tParserNI* ni) { ni->ClearCallStack(); });
                       });
        RegisterMethod(u"popMacroArgs", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tParserNI* ni) { ni->PopMacroArgs(); });
        });
        RegisterMethod(u"interrupt", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tParserNI* ni) { ni->Interrupted = true; });
        });
        RegisterMethod(u"resetInterrupt",
                       [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
                           return With(o, [](tParserNI* ni) { ni->Interrupted = false; });
                       });

        RegisterProperty(u"curLine",
                         Getter([](tParserNI* ni, tZELVariant* r) { *r = zel_int64(ni->CurLine); }),
                         nullptr);
        RegisterProperty(u"curPos",
                         Getter([](tParserNI* ni, tZELVariant* r) { *r = zel_int64(ni->CurPos); }),
                         nullptr);
        RegisterProperty(u"curLineStr", Getter([](tParserNI* ni, tZELVariant* r) {
                             *r = ni->CurLineStr ? tZELString(ni->CurLineStr, ni->CurLineLength)
                                                 : tZELString();
                         }),
                         nullptr);
        RegisterProperty(u"processSpecialTags", Getter([](tParserNI* ni, tZELVariant* r) {
                             *r = zel_int64(ni->ProcessSpecialTags);
                         }),
                         Setter([](tParserNI* ni, const tZELVariant* v) {
                             ni->ProcessSpecialTags = static_cast<bool>(*v);
                         }));
        RegisterProperty(u"ignoreCR", Getter([](tParserNI* ni, tZELVariant* r) {
                             *r = zel_int64(ni->IgnoreCR);
                         }),
                         Setter([](tParserNI* ni, const tZELVariant* v) {
                             ni->IgnoreCR = static_cast<bool>(*v);
                         }));
        RegisterProperty(
                u"debugLevel",
                Getter([](tParserNI* ni, tZELVariant* r) { *r = zel_int64(ni->DebugLevel); }),
                // The low 8 bits, signed: 255 reads back as -1.
                Setter([](tParserNI* ni, const tZELVariant* v) {
                    ni->DebugLevel = static_cast<zel_int8>(static_cast<zel_uint8>(v->AsInteger()));
                }));
        // The live dictionary: changes made through it are the parser's.
        RegisterProperty(u"macros", Getter([](tParserNI* ni, tZELVariant* r) {
                             iZELDispatch2* macros = ni->Macros.Get();
                             *r = tZELVariant(macros, macros);
                         }),
                         nullptr);
        RegisterProperty(u"macroParams", Getter([](tParserNI* ni, tZELVariant* r) {
                             iZELDispatch2* args = ni->CurrentMacroArgs();
                             *r = tZELVariant(args, args);
                         }),
                         nullptr);
        RegisterProperty(u"callStackDepth", Getter([](tParserNI* ni, tZELVariant* r) {
                             *r = zel_int64(ni->CallStack.size());
                         }),
                         nullptr);
        RegisterProperty(u"curStorage",
                         Getter([](tParserNI* ni, tZELVariant* r) { *r = ni->StorageName; }),
                         Setter([](tParserNI* ni, const tZELVariant* v) {
                             ni->LoadScenario(tZELString(*v));
                         }));
        RegisterProperty(u"curLabel",
                         Getter([](tParserNI* ni, tZELVariant* r) { *r = ni->CurLabel; }), nullptr);
    }

    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tParserNI; }

private:
    template <typename Func>
    static zel_int With(iZELDispatch2* o, Func func)
    {
        return ZELWithNativeInstance<tParserNI>(o, ClassID, [&](tParserNI* ni) {
            func(ni);
            return ZEL_R_OK;
        });
    }

    // Too few arguments: the instance is still looked for first.
    static zel_int WithCount(iZELDispatch2* o)
    {
        return ZELWithNativeInstance<tParserNI>(o, ClassID,
                                                [](tParserNI*) { return ZEL_R_BAD_PARAM_COUNT; });
    }

    // A method of one string argument.
    template <typename Func>
    static tZELNativeClassMethodCallback WithText(Func)
    {
        return [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            if (n < 1) return WithCount(o);
            return With(o, [p](tParserNI* ni) { Func{}(ni, tZELString(*p[0])); });
        };
    }

    template <typename Func>
    static tZELNativeClassPropertyGetCallback Getter(Func)
    {
        return [](tZELVariant* r, iZELDispatch2* o) {
            return With(o, [r](tParserNI* ni) {
                if (r) Func{}(ni, r);
            });
        };
    }

    template <typename Func>
    static tZELNativeClassPropertySetCallback Setter(Func)
    {
        return [](const tZELVariant* v, iZELDispatch2* o) {
            return With(o, [v](tParserNI* ni) { Func{}(ni, v); });
        };
    }
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_NOVParser()
{
    return new tZELNC_NOVParser;
}

} // namespace MOX
