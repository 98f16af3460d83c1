// Code contexts as the objects that scripts hold. Without a member name the
// object operations give a context its meaning: calling a function runs its
// code, reading or writing a property runs its getter or setter, creating an
// instance of a class runs the class body on a new object and then its
// constructor. With a member name a context is a custom object, and a class
// that lacks the member asks its super classes, the last declared first.

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELExecutor.h"

namespace ZEL {

namespace {

using A = tZELRegisterAccess;

// Null matches nothing, not even another null. The loop ends at the first difference or at the end
// of a, so "Func" against "Function" compares the terminator with 't' and answers false.
bool SameChars(const zel_char* a, const zel_char* b)
{
    if (!a || !b) return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

} // namespace

// The operation is called with a null super for the context's own members, then with each super
// class object in turn. The first answer other than ZEL_R_MEMBER_NOT_FOUND is final, so a real
// failure also ends the search. A super class that is itself such a context searches its own super
// classes inside the operation.
template <class tOperation>
zel_int tZELInterCodeContext::WithSuperClasses(iZELDispatch2* objthis, tOperation operation)
{
    zel_int hr = operation(nullptr, objthis);
    if (hr != ZEL_R_MEMBER_NOT_FOUND || Kind != ZEL_CTX_CLASS || !SuperClassGetterProxy) return hr;
    // Copied: running a super class expression may run any code.
    const std::vector<zel_int> entries = SuperClassGetterProxy->GetSuperClassEntryPoints();
    // Retained for the same reason: code run by Execute may replace SuperClassGetterProxy, and the
    // loop still needs the old one.
    const auto proxy = tZELRef<tZELInterCodeContext>::Retain(SuperClassGetterProxy);
    // With the entry points {0, 25}, the expression at 25 runs first; the one at 0 runs only if
    // the object from 25 lacks the member.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        tZELVariant super;
        proxy->Execute(nullptr, 0, nullptr, &super, *entry);
        if (A::TypeOf(super) != vtObject) ZELThrowVariantConvertError(super, vtObject);
        iZELDispatch2* object = A::Object(super);
        // A null object still has the type vtObject, so the type test above does not catch it.
        if (!object) ZELThrowNullAccess();
        iZELDispatch2* context = A::Context(super);
        // A context stored in the super class value wins, then the caller's objthis, and the super
        // class object itself is the last resort. Passing objthis on lets an inherited method or
        // getter work on the instance it was called for.
        if (!context) context = objthis ? objthis : object;
        hr = operation(object, context);
        if (hr != ZEL_R_MEMBER_NOT_FOUND) return hr;
    }
    return hr;
}

zel_int tZELInterCodeContext::CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                         tZELVariant* result, zel_int numparams,
                                         tZELVariant** params, iZELDispatch2* objthis)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    if (name) {
        return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
            if (!super)
                return tZELCustomObject::CallMember(flags, name, hint, result, numparams, params,
                                                    context);
            return super->CallMember(flags, name, hint, result, numparams, params, context);
        });
    }
    switch (Kind) {
    case ZEL_CTX_TOP_LEVEL: {
        // Top-level code called without an object runs on the global object. Without a block or an
        // engine, self stays null. The caller's arguments are not passed on.
        iZELDispatch2* self = objthis;
        if (!self) {
            tZEL* engine = Block ? Block->GetOwner() : nullptr;
            self = engine ? engine->GetGlobalNoAddRef() : nullptr;
        }
        Execute(self, 0, nullptr, result, 0);
        return ZEL_R_OK;
    }
    case ZEL_CTX_FUNCTION:
    case ZEL_CTX_FUNCTION_EXPRESSION:
    case ZEL_CTX_PROPERTY_SETTER:
    case ZEL_CTX_PROPERTY_GETTER:
    case ZEL_CTX_CLASS: Execute(objthis, numparams, params, result, 0); return ZEL_R_OK;
    case ZEL_CTX_PROPERTY: return ZEL_R_INVALID_TYPE;
    // The remaining kinds succeed without running anything, and result is left as it was.
    default: return ZEL_R_OK;
    }
}

zel_int tZELInterCodeContext::GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                        tZELVariant* result, iZELDispatch2* objthis)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    if (name) {
        return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
            if (!super) return tZELCustomObject::GetMember(flags, name, hint, result, context);
            return super->GetMember(flags, name, hint, result, context);
        });
    }
    if (Kind != ZEL_CTX_PROPERTY)
        return tZELCustomObject::GetMember(flags, name, hint, result, objthis);
    // A property without a getter can only be written.
    if (!GetterContext) return ZEL_R_ACCESS_DENIED;
    // The unnamed call makes the getter's own Kind choose Execute, with objthis as its this; a
    // getter that has been invalidated answers ZEL_R_INVALID_OBJECT.
    return GetterContext->CallMember(0, nullptr, nullptr, result, 0, nullptr, objthis);
}

zel_int tZELInterCodeContext::SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                        const tZELVariant* param, iZELDispatch2* objthis)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    if (!name) {
        if (Kind != ZEL_CTX_PROPERTY)
            return tZELCustomObject::SetMember(flags, name, hint, param, objthis);
        if (!SetterContext) return ZEL_R_ACCESS_DENIED;
        // The argument array needs pointers to non-const values, so the setter receives a copy and
        // param stays unchanged whatever the setter does to its argument.
        tZELVariant value(*param);
        tZELVariant* args[] = {&value};
        return SetterContext->CallMember(0, nullptr, nullptr, nullptr, 1, args, objthis);
    }
    if (!HasSuperClasses()) return tZELCustomObject::SetMember(flags, name, hint, param, objthis);
    // The create flag is held back while the super classes are asked, so
    // that a member a super class has is changed there.
    const zel_uint32 first = flags & ZEL_F_IGNORE_PROPERTY ? flags : flags & ~ZEL_F_CREATE;
    // For a plain write with ZEL_F_CREATE, a name this class lacks is therefore not found at the
    // first step and the super classes get their turn. With ZEL_F_IGNORE_PROPERTY the create flag
    // stays, so the member is made here at once.
    const zel_int hr = WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
        if (!super) return tZELCustomObject::SetMember(first, name, hint, param, context);
        return super->SetMember(first, name, hint, param, context);
    });
    // No class has the member, so it is created in this one, with the caller's objthis. If first
    // equals flags nothing was held back and a repeat could add nothing; without ZEL_F_CREATE the
    // caller gets ZEL_R_MEMBER_NOT_FOUND.
    if (hr == ZEL_R_MEMBER_NOT_FOUND && (flags & ZEL_F_CREATE) && first != flags)
        return tZELCustomObject::SetMember(flags, name, hint, param, objthis);
    return hr;
}

zel_int tZELInterCodeContext::CountMembers(zel_int* result, const zel_char* name, zel_uint32* hint,
                                           iZELDispatch2* objthis)
{
    if (!name) return tZELCustomObject::CountMembers(result, name, hint, objthis);
    return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
        if (!super) return tZELCustomObject::CountMembers(result, name, hint, context);
        return super->CountMembers(result, name, hint, context);
    });
}

// A caller that gets this answer has to fall back to SetMember, as the callback in
// CopyMembersToThis does.
zel_int tZELInterCodeContext::SetMemberByString(zel_uint32, tZELVariantString*, const tZELVariant*,
                                                iZELDispatch2*)
{
    // Every write goes through SetMember, which knows the super classes.
    return ZEL_R_NOT_IMPLEMENTED;
}

// A name that only a super class has is deleted from that super class itself, not merely hidden
// from this one.
zel_int tZELInterCodeContext::DeleteMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                           iZELDispatch2* objthis)
{
    if (!name) return tZELCustomObject::DeleteMember(flags, name, hint, objthis);
    return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
        if (!super) return tZELCustomObject::DeleteMember(flags, name, hint, context);
        return super->DeleteMember(flags, name, hint, context);
    });
}

// Without a name the context itself is meant; with one, the member in the first class that has it.
zel_int tZELInterCodeContext::Invalidate(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                         iZELDispatch2* objthis)
{
    if (!name) return tZELCustomObject::Invalidate(flags, name, hint, objthis);
    return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
        if (!super) return tZELCustomObject::Invalidate(flags, name, hint, context);
        return super->Invalidate(flags, name, hint, context);
    });
}

zel_int tZELInterCodeContext::IsValid(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                      iZELDispatch2* objthis)
{
    if (!name) return tZELCustomObject::IsValid(flags, name, hint, objthis);
    return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
        if (!super) return tZELCustomObject::IsValid(flags, name, hint, context);
        return super->IsValid(flags, name, hint, context);
    });
}

zel_int tZELInterCodeContext::NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                          iZELDispatch2** result, zel_int numparams,
                                          tZELVariant** params, iZELDispatch2* objthis)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    if (name) {
        return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
            if (!super)
                return tZELCustomObject::NewInstance(flags, name, hint, result, numparams, params,
                                                     context);
            return super->NewInstance(flags, name, hint, result, numparams, params, context);
        });
    }
    if (Kind != ZEL_CTX_CLASS) return ZEL_R_INVALID_TYPE;
    // The reference is owned from here on, so an exception or an early return below releases the
    // half-made instance.
    auto instance = tZELRef<tZELCustomObject>::Adopt(new tZELCustomObject(3));
    // The body runs with the instance as its this and gets no arguments; those go to the
    // constructor. It has to come first, because the constructor may use the members the body sets
    // up.
    Execute(instance.Get(), 0, nullptr, nullptr, 0);
    // The constructor is the member named like the class. A class without
    // one makes its instances all the same; any other failure of the
    // constructor is the failure of the creation.
    const zel_int hr =
            CallMember(0, GetName(), nullptr, nullptr, numparams, params, instance.Get());
    // The lookup uses this class's name in the super classes too: a class B without a member B
    // asks its super class A for B, not for A, so this call does not run A's constructor.
    if (hr < 0 && hr != ZEL_R_MEMBER_NOT_FOUND) return hr;
    // Leak hands the reference to the caller. When result is null, the instance is released on
    // return, after its constructor has run.
    if (result) *result = instance.Leak();
    return ZEL_R_OK;
}

zel_int tZELInterCodeContext::IsInstanceOf(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                           const zel_char* className, iZELDispatch2* objthis)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    if (name) {
        return WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
            if (!super)
                return tZELCustomObject::IsInstanceOf(flags, name, hint, className, context);
            return super->IsInstanceOf(flags, name, hint, className, context);
        });
    }
    // Each kind answers to a built-in class name of its own. A name that does not match is no
    // refusal yet: the base class decides below. Getter and setter contexts have no name here and
    // go straight there.
    switch (Kind) {
    case ZEL_CTX_FUNCTION:
    case ZEL_CTX_FUNCTION_EXPRESSION:
        if (SameChars(className, u"Function")) return ZEL_R_TRUE;
        break;
    case ZEL_CTX_PROPERTY:
        if (SameChars(className, u"Property")) return ZEL_R_TRUE;
        break;
    case ZEL_CTX_CLASS:
        if (SameChars(className, u"Class")) return ZEL_R_TRUE;
        break;
    default: break;
    }
    return tZELCustomObject::IsInstanceOf(flags, name, hint, className, objthis);
}

zel_int tZELInterCodeContext::DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                          tZELVariant* result, const tZELVariant* param,
                                          iZELDispatch2* objthis)
{
    if (!name) {
        // A property reads through its getter and writes through its setter.
        if (Kind == ZEL_CTX_PROPERTY)
            return tZELDispatch::DoOperation(flags, name, hint, result, param, objthis);
        return tZELCustomObject::DoOperation(flags, name, hint, result, param, objthis);
    }
    if (!HasSuperClasses())
        return tZELCustomObject::DoOperation(flags, name, hint, result, param, objthis);
    const zel_uint32 first = flags & ZEL_F_IGNORE_PROPERTY ? flags : flags & ~ZEL_F_CREATE;
    const zel_int hr = WithSuperClasses(objthis, [&](iZELDispatch2* super, iZELDispatch2* context) {
        if (!super) return tZELCustomObject::DoOperation(first, name, hint, result, param, context);
        return super->DoOperation(first, name, hint, result, param, context);
    });
    // The repeat uses the caller's full flags on this class alone, so a member that may be created
    // is made here and not in a super class.
    if (hr == ZEL_R_MEMBER_NOT_FOUND)
        return tZELCustomObject::DoOperation(flags, name, hint, result, param, objthis);
    return hr;
}

// ----- copying a class's members into an instance ---------------------------------

void tZELInterCodeContext::CopyMembersToThis(tZELVariant* base)
{
    // The register at -1 holds this, the object that receives the members.
    if (A::TypeOf(base[-1]) != vtObject) ZELThrowVariantConvertError(base[-1], vtObject);
    iZELDispatch2* destination = A::Object(base[-1]);
    if (!destination) ZELThrowNullAccess();

    // Receives (name, flags, value) per member of the class.
    class tCallback : public tZELDispatch
    {
    public:
        // The object is not retained: the callback serves only the enumeration below, while
        // base[-1] still names it.
        explicit tCallback(iZELDispatch2* destination) : Destination(destination) {}
        zel_int CallMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant* result,
                           zel_int numparams, tZELVariant** params, iZELDispatch2*) override
        {
            if (name) return ZEL_R_MEMBER_NOT_FOUND;
            if (numparams < 3) return ZEL_R_BAD_PARAM_COUNT;
            const auto memberFlags = static_cast<zel_uint32>(params[1]->AsInteger());
            // Static members stay with the class and are not copied into instances.
            if (!(memberFlags & ZEL_F_STATIC)) {
                // The context is changed in a copy, so the class keeps its own value unbound to
                // this instance. The copied method or property then works on the destination.
                tZELVariant value(*params[2]);
                if (A::TypeOf(value) == vtObject) value.ChangeClosureObjThis(Destination);
                // The create flag is needed because a new instance lacks the member. Ignoring
                // properties stores a property object as it is instead of calling a setter.
                const zel_uint32 flags = memberFlags | ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY;
                const tZELString memberName = tZELString::Adopt(params[0]->AsString());
                const zel_int hr = Destination->SetMemberByString(
                        flags, memberName.AsVariantStringNoAddRef(), &value, Destination);
                // A destination that is itself a code context always refuses the string form, so
                // the write is repeated by name.
                if (hr == ZEL_R_NOT_IMPLEMENTED)
                    (void)Destination->SetMember(flags, memberName.c_str(), nullptr, &value,
                                                 Destination);
            }
            // A skipped static member answers the same as a copied one.
            if (result) *result = static_cast<zel_int64>(1);
            return ZEL_R_OK;
        }

    private:
        iZELDispatch2* Destination;
    };

    const auto callback = tZELRef<tCallback>::Adopt(new tCallback(destination));
    tZELVariantClosure closure{callback.Get(), nullptr};
    // Properties are ignored here as well, so the callback receives the property objects and not
    // the values their getters would return.
    ZELThrowFromResultCode(EnumerateMembers(ZEL_F_IGNORE_PROPERTY, &closure, this));
}

} // namespace ZEL
