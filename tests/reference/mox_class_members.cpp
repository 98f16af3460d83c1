// Lists the members of every script class as the engine registers them, for
// the class reference's check: one line per member,
//
//   <Class> <member> <kind>
//
// kind: constructor, method, property, read-only, class (a class object kept
// as a member of its owner, e.g. Window.PassThroughDrawDevice) or value (a
// plain value). A member registered as class-level (static) gets "static"
// after its kind. The classes are made the way the script manager makes
// them: the engine's built-in classes, then the host's classes in their
// table's order, those with an owner stored in the owner's class object.
// WaveFlags, which scripts never reach by name, comes last. A class without
// members (a subsystem not built yet) is listed as "<Class> - none".
//
// Two lists that are not classes follow, under names of their own: the
// global constants that the constants script defines ("constants <name>
// constant") and the program's options ("options <name> option").

#include "core/base/MOXOptionTable.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXUtf8.h"
#include "core/sound/WaveFlagsClass.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELRef.h"

#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <vector>

using namespace ZEL;
using namespace MOX;

namespace {

std::string Utf8(const zel_char* text)
{
    std::string out(static_cast<size_t>(MOXWideCharToUtf8String(text, nullptr)), '\0');
    MOXWideCharToUtf8String(text, out.data());
    return out;
}

std::string KindOf(const tZELString& name, const tZELVariant& value, const std::string& className)
{
    if (value.Type() != vtObject) return "value";
    iZELDispatch2* object = value.AsObjectNoAddRef();
    if (!object) return "value";
    if (auto* cls = dynamic_cast<tZELNativeClass*>(object)) {
        (void)cls;
        return "class";
    }
    if (dynamic_cast<tZELNativeClassConstructor*>(object))
        return Utf8(name.c_str()) == className ? "constructor" : "method";
    if (auto* property = dynamic_cast<tZELNativeClassProperty*>(object))
        return property->IsReadOnly() ? "read-only" : "property";
    if (object->IsInstanceOf(0, nullptr, nullptr, u"Function", object) == ZEL_R_TRUE)
        return "method";
    if (object->IsInstanceOf(0, nullptr, nullptr, u"Property", object) == ZEL_R_TRUE)
        return "property";
    return "value";
}

void List(const std::string& className, iZELDispatch2* cls)
{
    struct tLine
    {
        std::string Name, Kind;
    };
    std::vector<tLine> lines;
    (void)ZELEnumerateMembers(
            cls, ZEL_F_IGNORE_PROPERTY,
            [&](const tZELVariant& name, zel_uint32 flags, tZELVariant* value) {
                const tZELString text(name);
                std::string kind = value ? KindOf(text, *value, className) : "value";
                if ((flags & ZEL_F_STATIC) && kind != "constructor") kind += " static";
                lines.push_back({Utf8(text.c_str()), kind});
                return true;
            },
            cls);
    if (lines.empty()) std::printf("%s - none\n", className.c_str());
    for (const tLine& line : lines)
        std::printf("%s %s %s\n", className.c_str(), line.Name.c_str(), line.Kind.c_str());
}

iZELDispatch2* Member(iZELDispatch2* owner, const zel_char* name, tZELVariant& holder)
{
    if (owner->GetMember(ZEL_F_IGNORE_PROPERTY, name, nullptr, &holder, owner) < 0) return nullptr;
    return holder.Type() == vtObject ? holder.AsObjectNoAddRef() : nullptr;
}

int Run()
{
    tZELRef<tZEL> engine = tZELRef<tZEL>::Adopt(new tZEL);
    iZELDispatch2* global = engine->GetGlobalNoAddRef();

    // The host's classes, stored the way the script manager stores them.
    std::vector<std::pair<std::string, tZELRef<iZELDispatch2>>> host;
    for (const tMOXHostClass& entry : MOXGetHostClasses()) {
        iZELDispatch2* target = global;
        for (const auto& [name, cls] : host)
            if (entry.Owner && name == Utf8(entry.Owner)) target = cls.Get();
        tZELRef<iZELDispatch2> cls = tZELRef<iZELDispatch2>::Adopt(entry.Create());
        const tZELVariant value(cls.Get(), nullptr);
        zel_uint32 flags = ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY;
        if (entry.Owner) flags |= ZEL_F_STATIC;
        if (target->SetMember(flags, entry.Name, nullptr, &value, target) < 0) return 1;
        host.emplace_back(Utf8(entry.Name), std::move(cls));
    }

    for (const zel_char* name :
         {u"Array", u"Dictionary", u"Date", u"Math", u"Exception", u"RegExp"}) {
        tZELVariant holder;
        iZELDispatch2* cls = Member(global, name, holder);
        if (!cls) return 1;
        List(Utf8(name), cls);
        if (std::u16string(name) == u"Math") {
            tZELVariant inner;
            iZELDispatch2* generator = Member(cls, u"RandomGenerator", inner);
            if (!generator) return 1;
            List("RandomGenerator", generator);
        }
    }
    for (const auto& [name, cls] : host)
        List(name, cls.Get());
    List("WaveFlags", MOXGetWaveFlagsClass());

    // The constants: what the constants script adds to a global object
    // that holds only the classes.
    std::set<std::string> before;
    (void)ZELEnumerateMembers(global, ZEL_F_ENUM_NO_VALUE,
                              [&](const tZELVariant& name, zel_uint32, tZELVariant*) {
                                  before.insert(Utf8(tZELString(name).c_str()));
                                  return true;
                              });
    engine->ExecuteScript(tZELString(MOXConstantsScript));
    (void)ZELEnumerateMembers(global, ZEL_F_ENUM_NO_VALUE,
                              [&](const tZELVariant& name, zel_uint32, tZELVariant*) {
                                  const std::string text = Utf8(tZELString(name).c_str());
                                  if (!before.count(text))
                                      std::printf("constants %s constant\n", text.c_str());
                                  return true;
                              });

    for (const tMOXOptionInfo& option : MOXGetOptionTable())
        std::printf("options %s option\n", Utf8(option.Name).c_str());

    host.clear();
    engine->Shutdown();
    return 0;
}

} // namespace

int main()
{
    try {
        return Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mox_class_members: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "mox_class_members: the classes could not be made\n");
    }
    return 1;
}
