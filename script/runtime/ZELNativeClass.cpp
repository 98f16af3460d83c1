/*
 * Implements the class objects, the member objects that wrap C++ callbacks, and the list that
 * gives class names their IDs. A class is filled first: the Register methods wrap each callback
 * and store it in the class through ZELNativeClassRegisterNCM. NewInstance then makes a plain
 * object, has ApplyTo attach the native instance and copy the members, and calls the constructor.
 * When a copied member runs, its callback gets back to the native state with ZELGetNativeInstance,
 * using the class ID under which ApplyTo attached it, so the ID must be set before the class is
 * applied.
 */
#include "script/runtime/ZELNativeClass.h"

#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELObjectTracking.h"
#include "script/runtime/ZELRef.h"

#include <string_view>
#include <vector>

namespace ZEL {

namespace {

// Native member registration always creates the member and stores property
// objects as themselves.
constexpr zel_uint32 kRegisterFlags = ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY;

// The list is made at the first call, so a class registered while static objects are still being
// constructed finds it ready. A name's position in it is its ID, so entries are only appended,
// never removed or reordered.
std::vector<tZELString>& Registry()
{
    static std::vector<tZELString> names;
    return names;
}

// A null name, an empty name and an entry without text are all equal.
bool SameClassName(const tZELString& entry, const zel_char* name)
{
    const std::u16string_view a(entry.c_str(), static_cast<size_t>(entry.GetLen()));
    return a == std::u16string_view(name ? name : u"");
}

// A null text matches no name, unlike in SameClassName, where null equals the empty name.
bool IsName(const zel_char* text, std::u16string_view name)
{
    return text && std::u16string_view(text) == name;
}

using tObjectHolder = tZELRef<iZELDispatch2>;

} // namespace

// ----- the registry ------------------------------------------------------------------

zel_int32 ZELRegisterNativeClass(const zel_char* name)
{
    // A repeated name gets its first ID back: registering A, B and A again on an empty list
    // answers 0, 1 and 0.
    const zel_int32 found = ZELFindNativeClassID(name);
    if (found >= 0) return found;
    std::vector<tZELString>& names = Registry();
    names.push_back(ZELMapGlobalStringMap(tZELString(name)));
    return static_cast<zel_int32>(names.size() - 1);
}

zel_int32 ZELFindNativeClassID(const zel_char* name)
{
    const std::vector<tZELString>& names = Registry();
    for (size_t i = 0; i < names.size(); ++i)
        if (SameClassName(names[i], name)) return static_cast<zel_int32>(i);
    return -1;
}

const zel_char* ZELFindNativeClassName(zel_int32 id)
{
    const std::vector<tZELString>& names = Registry();
    // The -1 that ZELFindNativeClassID answers for an unknown name may be passed on here and gives
    // null.
    if (id < 0 || static_cast<size_t>(id) >= names.size()) return nullptr;
    return names[static_cast<size_t>(id)].c_str();
}

// ----- member objects ------------------------------------------------------------------

tZELNativeClassMethod::tZELNativeClassMethod(tZELNativeClassMethodCallback callback)
    : Callback(callback)
{
    // The cast fixes which address is recorded: the interface pointer, which is also what the
    // destructor removes and what ZELNativeClassRegisterNCM gives a type name.
    if (ZELObjectMapEnabled()) ZELObjectMapAdd(static_cast<iZELDispatch2*>(this));
}

tZELNativeClassMethod::~tZELNativeClassMethod()
{
    if (ZELObjectMapEnabled()) ZELObjectMapRemove(static_cast<iZELDispatch2*>(this));
}

zel_int tZELNativeClassMethod::CallMember(zel_uint32, const zel_char* name, zel_uint32*,
                                          tZELVariant* result, zel_int numparams,
                                          tZELVariant** params, iZELDispatch2* objthis)
{
    // A name would ask for a member of the method object itself, and it offers none. Only the call
    // without a name reaches the callback.
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    if (!objthis) return ZEL_R_NATIVE_CLASS_CRASH;
    // Cleared before the callback runs, so a callback that sets no result leaves no old value
    // behind.
    if (result) result->Clear();
    return Callback(result, numparams, params, objthis);
}

zel_int tZELNativeClassMethod::IsInstanceOf(zel_uint32, const zel_char* name, zel_uint32*,
                                            const zel_char* className, iZELDispatch2*)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    return IsName(className, u"Function") ? ZEL_R_TRUE : ZEL_R_NOT_IMPLEMENTED;
}

zel_int tZELNativeClassConstructor::CallMember(zel_uint32, const zel_char* name, zel_uint32*,
                                               tZELVariant* result, zel_int numparams,
                                               tZELVariant** params, iZELDispatch2* objthis)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    // There is no test of objthis here, so the callback must stand a null one.
    // ZELConstructNativeInstance does, by answering ZEL_R_NATIVE_CLASS_CRASH.
    if (result) result->Clear();
    return Callback(result, numparams, params, objthis);
}

tZELNativeClassProperty::tZELNativeClassProperty(tZELNativeClassPropertyGetCallback getter,
                                                 tZELNativeClassPropertySetCallback setter)
    : Getter(getter), Setter(setter)
{
    if (ZELObjectMapEnabled()) ZELObjectMapAdd(static_cast<iZELDispatch2*>(this));
}

tZELNativeClassProperty::~tZELNativeClassProperty()
{
    if (ZELObjectMapEnabled()) ZELObjectMapRemove(static_cast<iZELDispatch2*>(this));
}

zel_int tZELNativeClassProperty::GetMember(zel_uint32, const zel_char* name, zel_uint32*,
                                           tZELVariant* result, iZELDispatch2* objthis)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    if (!objthis) return ZEL_R_NATIVE_CLASS_CRASH;
    // The getter may write through result without a test of its own, because a null one ends here.
    if (!result) return -1;
    return Getter(result, objthis);
}

zel_int tZELNativeClassProperty::SetMember(zel_uint32, const zel_char* name, zel_uint32*,
                                           const tZELVariant* param, iZELDispatch2* objthis)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    if (!objthis) return ZEL_R_NATIVE_CLASS_CRASH;
    // Likewise, the setter is never handed a null param.
    if (!param) return -1;
    return Setter(param, objthis);
}

bool tZELNativeClassProperty::IsReadOnly() const
{
    // Recognises the function itself, which RegisterProperty puts in place of a null setter. A
    // setter that merely answers ZEL_R_ACCESS_DENIED on its own does not count as read-only.
    return Setter == ZELNativeClassDenyWrite;
}

zel_int tZELNativeClassProperty::IsInstanceOf(zel_uint32, const zel_char* name, zel_uint32*,
                                              const zel_char* className, iZELDispatch2*)
{
    if (name) return ZEL_R_MEMBER_NOT_FOUND;
    return IsName(className, u"Property") ? ZEL_R_TRUE : ZEL_R_NOT_IMPLEMENTED;
}

iZELDispatch2* ZELCreateNativeClassMethod(tZELNativeClassMethodCallback callback)
{
    return new tZELNativeClassMethod(callback);
}

iZELDispatch2* ZELCreateNativeClassConstructor(tZELNativeClassMethodCallback callback)
{
    return new tZELNativeClassConstructor(callback);
}

iZELDispatch2* ZELCreateNativeClassProperty(tZELNativeClassPropertyGetCallback getter,
                                            tZELNativeClassPropertySetCallback setter)
{
    return new tZELNativeClassProperty(getter, setter);
}

zel_int ZELNativeClassDenyRead(tZELVariant*, iZELDispatch2*)
{
    return ZEL_R_ACCESS_DENIED;
}

zel_int ZELNativeClassDenyWrite(const tZELVariant*, iZELDispatch2*)
{
    return ZEL_R_ACCESS_DENIED;
}

// ----- registration ---------------------------------------------------------------------

void ZELNativeClassRegisterNCM(tZELNativeClass* cls, const zel_char* name, iZELDispatch2* member,
                               const zel_char* className, tZELNativeInstanceType kind,
                               zel_uint32 flags)
{
    // The class now holds the member; the caller's reference goes at the end.
    const auto held = tObjectHolder::Adopt(member);
    // The mapped name serves the type name below and both ways of storing the member.
    const tZELString memberName = ZELMapGlobalStringMap(tZELString(name));
    // The type name is built only while objects are tracked. For the method inc of the class
    // Counter it reads "(native function) Counter.inc"; a null className leaves nothing before the
    // dot.
    if (ZELObjectMapEnabled() && (kind == ZEL_NCM_METHOD || kind == ZEL_NCM_PROPERTY)) {
        tZELString type(kind == ZEL_NCM_METHOD ? u"(native function) " : u"(native property) ");
        if (className) type += className;
        type += u".";
        type += memberName;
        ZELObjectMapSetTypeName(member, type);
    }
    const tZELVariant value(member);
    iZELDispatch2* target = cls;
    const zel_int hr = target->SetMemberByString(flags | kRegisterFlags,
                                                 memberName.AsVariantStringNoAddRef(), &value, cls);
    // A target that does not implement the call by string object gets the same value and flags
    // through the call by plain characters.
    if (hr == ZEL_R_NOT_IMPLEMENTED)
        (void)target->SetMember(flags | kRegisterFlags, memberName.c_str(), nullptr, &value, cls);
}

void ZELNativeClassSetClassID(tZELNativeClass* cls, zel_int32 id)
{
    cls->SetClassID(id);
}

void tZELNativeClass::RegisterConstructor(tZELNativeClassMethodCallback callback)
{
    // ZEL_F_STATIC keeps ApplyTo from copying the constructor into instances. NewInstance finds it
    // on the class object itself, under this same name.
    ZELNativeClassRegisterNCM(this, ClassName.c_str(), ZELCreateNativeClassConstructor(callback),
                              ClassName.c_str(), ZEL_NCM_METHOD, ZEL_F_STATIC);
}

void tZELNativeClass::RegisterMethod(const zel_char* name, tZELNativeClassMethodCallback callback,
                                     zel_uint32 flags)
{
    ZELNativeClassRegisterNCM(this, name, ZELCreateNativeClassMethod(callback), ClassName.c_str(),
                              ZEL_NCM_METHOD, flags);
}

void tZELNativeClass::RegisterProperty(const zel_char* name,
                                       tZELNativeClassPropertyGetCallback getter,
                                       tZELNativeClassPropertySetCallback setter, zel_uint32 flags)
{
    // Null accessors are replaced before the property is made, so GetMember and SetMember can call
    // theirs without testing for null, and IsReadOnly has a function to compare with.
    ZELNativeClassRegisterNCM(
            this, name,
            ZELCreateNativeClassProperty(getter ? getter : ZELNativeClassDenyRead,
                                         setter ? setter : ZELNativeClassDenyWrite),
            ClassName.c_str(), ZEL_NCM_PROPERTY, flags);
}

// ----- the class object ----------------------------------------------------------------

tZELNativeClass::tZELNativeClass(const tZELString& name)
    : tZELCustomObject(3), ClassName(ZELMapGlobalStringMap(name))
{
    SetCallFinalize(false);
    if (ZELObjectMapEnabled())
        ZELObjectMapSetTypeName(static_cast<iZELDispatch2*>(this), u"(native class) " + ClassName);
}

tZELNativeClass::~tZELNativeClass() = default;

void tZELNativeClass::Finalize()
{
    tZELCustomObject::Finalize();
}

iZELNativeInstance* tZELNativeClass::CreateNativeInstance()
{
    return nullptr;
}

iZELDispatch2* tZELNativeClass::CreateBaseObject()
{
    return new tZELCustomObject(3);
}

zel_int tZELNativeClass::CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                    tZELVariant* result, zel_int numparams, tZELVariant** params,
                                    iZELDispatch2* objthis)
{
    // Tested before both uses, so an invalidated class neither answers for its members nor can be
    // applied.
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    if (name)
        return tZELCustomObject::CallMember(flags, name, hint, result, numparams, params, objthis);
    // A call without a name applies the class, so result and the arguments are not used. The
    // object to work on comes in as objthis and must not be null.
    if (!objthis) return ZEL_R_NATIVE_CLASS_CRASH;
    return ApplyTo(objthis);
}

// Works in three steps on an object that may already carry other classes: adds the class name,
// attaches the native instance, then copies the members. A refused instance ends the work before
// any member is copied, so no method arrives without the state it needs.
zel_int tZELNativeClass::ApplyTo(iZELDispatch2* object)
{
    tZELVariant className(ClassName);
    (void)object->AccessInstanceInfo(ZEL_III_ADD_CLASS_NAME, 0, &className);

    iZELNativeInstance* instance = CreateNativeInstance();
    // Null from CreateNativeInstance means the class has no native state, as in the base class. A
    // refusal therefore counts only when there is an instance that would be lost.
    if (object->AccessNativeInstance(ZEL_NIR_REGISTER, ClassID, &instance) < 0 && instance) {
        // No room on the object (four native classes at most): the instance
        // would be left to nobody.
        instance->Destroy();
        return ZEL_R_NATIVE_CLASS_CRASH;
    }

    // Property objects are copied as themselves; methods and properties are
    // bound to the object so that they run with it as this.
    (void)ZELEnumerateMembers(
            this, ZEL_F_IGNORE_PROPERTY,
            [object](const tZELVariant& name, zel_uint32 memberFlags, tZELVariant* value) {
                // Static members stay on the class object alone. Returning true moves on to the
                // next member.
                if (memberFlags & ZEL_F_STATIC) return true;
                // The binding is made on a copy, because the value in the class must stay unbound
                // for the next object the class is applied to.
                tZELVariant copy(*value);
                // A closure that already has a this object keeps it, and values that are not
                // objects are copied unchanged.
                if (copy.Type() == vtObject && !copy.AsObjectClosureNoAddRef().ObjThis)
                    copy.ChangeClosureObjThis(object);
                // The member's own flags go along, so the copy is stored with the same attributes
                // it has in the class.
                const zel_uint32 flags = memberFlags | kRegisterFlags;
                const zel_int hr =
                        object->SetMemberByString(flags, name.AsStringNoAddRef(), &copy, object);
                if (hr == ZEL_R_NOT_IMPLEMENTED)
                    (void)object->SetMember(flags, name.GetString(), nullptr, &copy, object);
                // The enumeration goes on whatever the store answered, so one member that could
                // not be stored does not keep the later ones from the object.
                return true;
            },
            this);
    return ZEL_R_OK;
}

// For the Counter class in the header, creating one with the argument 5 first attaches a native
// instance whose Value is 0 and copies inc and value. The constructor then sets Value to 5, and a
// later inc without arguments makes it 6.
zel_int tZELNativeClass::NewInstance(zel_uint32, const zel_char*, zel_uint32*,
                                     iZELDispatch2** result, zel_int numparams,
                                     tZELVariant** params, iZELDispatch2*)
{
    // The holder owns the new object's reference, so each early return below releases the object.
    auto object = tObjectHolder::Adopt(CreateBaseObject());
    if (ZELObjectMapEnabled())
        ZELObjectMapSetTypeName(object.Get(), u"instance of class " + ClassName);

    iZELDispatch2* self = this;
    // Applying the class has to come before the constructor, whose callback looks for the native
    // instance attached here. Without it, ZELConstructNativeInstance would answer
    // ZEL_R_NATIVE_CLASS_CRASH.
    zel_int hr = self->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, object.Get());
    if (hr < 0) return hr;
    // A class without a member named like itself has nothing to construct.
    hr = self->CallMember(0, ClassName.c_str(), ClassName.GetHint(), nullptr, numparams, params,
                          object.Get());
    if (hr < 0 && hr != ZEL_R_MEMBER_NOT_FOUND) return hr;
    // Leak hands the reference over to the caller. When result is null the object is still
    // constructed, and the holder gives its reference up on return.
    if (result) *result = object.Leak();
    return ZEL_R_OK;
}

zel_int tZELNativeClass::IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                      const zel_char* className, iZELDispatch2* objthis)
{
    // The test for a null className matters, since SameClassName would take null for the empty
    // name and match a class whose name is empty. Names other than "Class" and the class's own are
    // left to the base class.
    if (!name && className && (IsName(className, u"Class") || SameClassName(ClassName, className)))
        return ZEL_R_TRUE;
    return tZELCustomObject::IsInstanceOf(flags, name, hint, className, objthis);
}

// ----- the callbacks' side ----------------------------------------------------------------

zel_int ZELGetNativeInstance(iZELDispatch2* objthis, zel_int32 classId,
                             iZELNativeInstance*& instance)
{
    // Set first, so that the caller sees null on every failing path.
    instance = nullptr;
    if (!objthis) return ZEL_R_NATIVE_CLASS_CRASH;
    // A successful answer with a null pointer counts as failure too. Callers may therefore use the
    // instance without a test once the answer is not negative, as ZELWithNativeInstance does.
    if (objthis->AccessNativeInstance(ZEL_NIR_GET, classId, &instance) < 0 || !instance) {
        instance = nullptr;
        return ZEL_R_NATIVE_CLASS_CRASH;
    }
    return ZEL_R_OK;
}

zel_int ZELConstructNativeInstance(zel_int32 classId, zel_int numparams, tZELVariant** params,
                                   iZELDispatch2* objthis)
{
    iZELNativeInstance* instance = nullptr;
    if (const zel_int hr = ZELGetNativeInstance(objthis, classId, instance); hr < 0) return hr;
    const zel_int hr = instance->Construct(numparams, params, objthis);
    // Negative answers from Construct pass through unchanged, and all others become ZEL_R_OK.
    return hr < 0 ? hr : ZEL_R_OK;
}

} // namespace ZEL
