/*
 * Implements a script map whose entries are the members of an ordinary script object. A native
 * instance attached to that object points back to it as Owner, and the class functions reach it
 * through one shared gate that checks the object, its validity and the argument count. Copying and
 * saving both enumerate members and skip hidden ones; the structured forms pass one stack down
 * through nested values. The object type itself only changes what happens when a member is not
 * found.
 */
#include "script/classes/ZELDictionary.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELTextFile.h"
#include "script/runtime/ZELError.h"

namespace ZEL {

zel_int32 ZELDictionaryClassID()
{
    // The registration runs once, so the constructor, the instance lookup and the class object all
    // use the same ID.
    static const zel_int32 id = ZELRegisterNativeClass(u"Dictionary");
    return id;
}

namespace {

// The body of every class function: the Dictionary native instance of this
// (ZEL_R_NATIVE_CLASS_CRASH without one), a dictionary not yet invalidated
// (ZEL_R_INVALID_OBJECT), at least the minimum of arguments
// (ZEL_R_BAD_PARAM_COUNT).
template <typename FuncT>
zel_int WithDictionary(iZELDispatch2* objthis, zel_int numparams, zel_int minimum, FuncT func)
{
    tZELDictionaryNI* ni = ZELGetDictionaryInstance(objthis);
    if (!ni) return ZEL_R_NATIVE_CLASS_CRASH;
    if (!ni->GetOwner()) return ZEL_R_INVALID_OBJECT;
    if (numparams < minimum) return ZEL_R_BAD_PARAM_COUNT;
    // The function runs only after all checks, so the bodies below use GetOwner() and the
    // parameters within their minimum without testing them again.
    return func(ni);
}

// Stores a member with flags (create, and a property object replaced rather
// than written through).
void SetEntry(tZELCustomObject* owner, const tZELVariant& name, const tZELVariant& value,
              zel_uint32 flags)
{
    // The owner is both the object called and the context of the call. The result code is dropped,
    // so a store that answers an error does not stop the copy around it.
    iZELDispatch2* target = owner;
    (void)target->SetMemberByString(flags | ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY,
                                    name.AsStringNoAddRef(), &value, target);
}

zel_int DictionaryConstruct(tZELVariant*, zel_int numparams, tZELVariant** params,
                            iZELDispatch2* objthis)
{
    // The argument count is not checked here; tZELDictionaryNI::Construct refuses any argument.
    return ZELConstructNativeInstance(ZELDictionaryClassID(), numparams, params, objthis);
}

// load and save are kept for the scripts that call them: they do nothing.
zel_int DictionaryNothing(tZELVariant*, zel_int numparams, tZELVariant**, iZELDispatch2* objthis)
{
    // The gate still applies, so a call on something other than a dictionary, or on an invalidated
    // one, answers an error.
    return WithDictionary(objthis, numparams, 0, [](tZELDictionaryNI*) { return ZEL_R_OK; });
}

zel_int DictionarySaveStruct(tZELVariant* result, zel_int numparams, tZELVariant** params,
                             iZELDispatch2* objthis)
{
    return WithDictionary(objthis, numparams, 1, [&](tZELDictionaryNI* ni) {
        const tZELString name(*params[0]);
        tZELTextFileWriter writer(name, ZELOptionalModeArgument(numparams, params, 1));
        ZELArrayStructureStack stack;
        {
            // The owner is on the stack while its entries are written, and the inner scope takes
            // it off again before the writer is closed.
            const tZELStructureStackEntry entry(stack, ni->GetOwner());
            ni->SaveStructuredData(stack, writer, tZELString());
        }
        writer.Close();
        // The result is the dictionary itself, so a script can go on working with the value of the
        // call.
        if (result) result->SetObject(objthis, objthis);
        return ZEL_R_OK;
    });
}

zel_int DictionaryAssign(tZELVariant*, zel_int numparams, tZELVariant** params,
                         iZELDispatch2* objthis)
{
    return WithDictionary(objthis, numparams, 1, [&](tZELDictionaryNI* ni) {
        // The owner is emptied first by default. A missing or void second argument keeps that; 0
        // merges the source into the existing entries.
        bool clearFirst = true;
        if (numparams >= 2 && params[1]->Type() != vtVoid)
            clearFirst = static_cast<zel_int32>(params[1]->AsInteger()) != 0;
        // The copy lives until Assign returns, so the source taken from it does not depend on the
        // caller's variant.
        const tZELVariant argument(*params[0]);
        ni->Assign(ZELAssignSource(argument), clearFirst);
        return ZEL_R_OK;
    });
}

zel_int DictionaryAssignStruct(tZELVariant*, zel_int numparams, tZELVariant** params,
                               iZELDispatch2* objthis)
{
    return WithDictionary(objthis, numparams, 1, [&](tZELDictionaryNI* ni) {
        const tZELVariant argument(*params[0]);
        iZELDispatch2* source = ZELAssignSource(argument);
        // Each call starts with an empty stack. AssignStructure enters the source itself, whereas
        // saveStruct has to enter the owner before it saves.
        ZELArrayStructureStack stack;
        ni->AssignStructure(source, stack);
        return ZEL_R_OK;
    });
}

zel_int DictionaryClear(tZELVariant*, zel_int numparams, tZELVariant**, iZELDispatch2* objthis)
{
    return WithDictionary(objthis, numparams, 0, [](tZELDictionaryNI* ni) {
        // Only the members go; Owner stays set, so the dictionary can be filled again.
        ni->GetOwner()->ClearMembers();
        return ZEL_R_OK;
    });
}

} // namespace

// ----- the native instance -------------------------------------------------------

zel_int tZELDictionaryNI::Construct(zel_int numparams, tZELVariant**, iZELDispatch2* objthis)
{
    if (numparams > 0) return ZEL_R_BAD_PARAM_COUNT;
    // The entries are the members of a script object.
    auto* owner = dynamic_cast<tZELCustomObject*>(objthis);
    if (!owner) return ZEL_R_NATIVE_CLASS_CRASH;
    // Set last: after either failure above GetOwner() still answers null.
    Owner = owner;
    return ZEL_R_OK;
}

void tZELDictionaryNI::Assign(iZELDispatch2* source, bool clearFirst)
{
    // Arrays are tested first because their items are read as pairs; any other source is copied
    // member by member.
    if (tZELArrayNI* array = ZELGetArrayInstance(source)) {
        if (clearFirst) Owner->ClearMembers();
        // Item 2k names item 2k + 1; a void name sets nothing, a name that is
        // no string raises. A last name without its value is only checked.
        const tZELValueVector items(array->Items);
        // Runs over a copy, so changes to the array during the stores cannot shift the pairs. The
        // items "a", 1, "b", 2, "c" give a = 1 and b = 2, while "c" has no value and sets nothing.
        for (size_t k = 0; k < items.size(); k += 2) {
            const tZELVariant& name = items[k];
            (void)name.AsStringNoAddRef();
            if (name.Type() == vtVoid || k + 1 >= items.size()) continue;
            SetEntry(Owner, name, items[k + 1], 0);
        }
        return;
    }
    if (clearFirst) Owner->ClearMembers();
    // The lambda captures the pointer's value, so it does not read Owner again if that is reset
    // during the copy.
    tZELCustomObject* owner = Owner;
    (void)ZELEnumerateMembers(
            source, ZEL_F_IGNORE_PROPERTY,
            [owner](const tZELVariant& name, zel_uint32 flags, tZELVariant* value) {
                // Answering true goes on with the next member; hidden ones are passed over without
                // ending the copy.
                if (flags & ZEL_F_HIDDEN) return true;
                // The member's flags travel with it, unlike in AssignStructure, which stores with
                // none of them. A missing value is stored as void.
                SetEntry(owner, name, value ? *value : tZELVariant(), flags);
                return true;
            },
            source);
}

void tZELDictionaryNI::AssignStructure(iZELDispatch2* source, ZELArrayStructureStack& stack)
{
    // Both checks come before ClearMembers, so a refused call leaves the entries alone. The Owner
    // test serves native callers, which do not pass through WithDictionary.
    if (!ZELGetDictionaryInstance(source)) ZELThrowError(ZELSpecifyDicOrArray);
    if (!Owner) ZELThrowError(ZELInvalidObject);
    // Keeps the source on the stack for the whole copy; the nested copies below receive the same
    // stack.
    const tZELStructureStackEntry entry(stack, source);
    Owner->ClearMembers();
    tZELCustomObject* owner = Owner;
    (void)ZELEnumerateMembers(
            source, ZEL_F_IGNORE_PROPERTY,
            [owner, &stack](const tZELVariant& name, zel_uint32 flags, tZELVariant* value) {
                if (flags & ZEL_F_HIDDEN) return true;
                SetEntry(owner, name, ZELCopyStructuredValue(value ? *value : tZELVariant(), stack),
                         0);
                return true;
            },
            source);
}

// Writes the entries as text, one per line. With an empty indent, a = 1 and b = 2 come out as the
// opening line, then one line for each entry indented by a space with a comma between them, then
// the closing bracket on a line of its own.
void tZELDictionaryNI::SaveStructuredData(ZELArrayStructureStack& stack,
                                          iZELTextWriteStream& stream, const tZELString& indent)
{
    // One space deeper than the bracket; nested values receive it as their own indent.
    const tZELString inner = indent + u" ";
    // No indent is written here, because a nested dictionary opens on the line of its name, right
    // after the arrow.
    stream.Write(u"(const) %[\r\n");
    bool first = true;
    if (Owner) {
        (void)ZELEnumerateMembers(
                Owner, ZEL_F_IGNORE_PROPERTY,
                [&](const tZELVariant& name, zel_uint32 flags, tZELVariant* value) {
                    if (flags & ZEL_F_HIDDEN) return true;
                    // The separator goes before every entry but the first, so none trails the
                    // last. The hidden test comes earlier, so a skipped member leaves no stray
                    // comma.
                    if (!first) stream.Write(u",\r\n");
                    first = false;
                    tZELString escaped;
                    // Names are free text, so they are escaped before being put between quotes.
                    tZELString(name).EscapeC(escaped);
                    stream.Write(inner + u"\"" + escaped + u"\" => ");
                    ZELSaveStructuredValue(value ? *value : tZELVariant(), stack, stream, inner);
                    return true;
                },
                Owner);
    }
    // Ends the last entry's line. An empty dictionary skips this, and its bracket follows the
    // opening line directly.
    if (!first) stream.Write(u"\r\n");
    stream.Write(indent + u"]");
}

tZELDictionaryNI* ZELGetDictionaryInstance(iZELDispatch2* object)
{
    tZELDictionaryNI* dictionary = nullptr;
    // A negative code means the object carries no instance under this ID; callers use the null
    // answer as a type test.
    if (ZELGetNativeInstance(object, ZELDictionaryClassID(), dictionary) < 0) return nullptr;
    return dictionary;
}

// ----- the class object -------------------------------------------------------------

tZELDictionaryClass::tZELDictionaryClass() : tZELNativeClass(u"Dictionary")
{
    // Must be the ID that ZELGetDictionaryInstance looks up, or the class functions would not find
    // their instances.
    SetClassID(ZELDictionaryClassID());
    RegisterConstructor(DictionaryConstruct);
    RegisterMethod(u"load", DictionaryNothing, ZEL_F_STATIC);
    RegisterMethod(u"save", DictionaryNothing, ZEL_F_STATIC);
    RegisterMethod(u"saveStruct", DictionarySaveStruct, ZEL_F_STATIC);
    RegisterMethod(u"assign", DictionaryAssign, ZEL_F_STATIC);
    RegisterMethod(u"assignStruct", DictionaryAssignStruct, ZEL_F_STATIC);
    RegisterMethod(u"clear", DictionaryClear, ZEL_F_STATIC);
}

tZELDictionaryClass::~tZELDictionaryClass() = default;

iZELNativeInstance* tZELDictionaryClass::CreateNativeInstance()
{
    // The new instance has no owner until Construct succeeds.
    return new tZELDictionaryNI;
}

iZELDispatch2* tZELDictionaryClass::CreateBaseObject()
{
    // This type supplies the handling of missing entries, and as a tZELCustomObject it passes the
    // cast in Construct.
    return new tZELDictionaryObject;
}

iZELDispatch2* ZELCreateDictionaryClass()
{
    return new tZELDictionaryClass;
}

// ----- the object --------------------------------------------------------------------

tZELDictionaryObject::tZELDictionaryObject() : tZELCustomObject(3) {}

tZELDictionaryObject::~tZELDictionaryObject() = default;

zel_int tZELDictionaryObject::GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                        tZELVariant* result, iZELDispatch2* objthis)
{
    const zel_int hr = tZELCustomObject::GetMember(flags, name, hint, result, objthis);
    // Only "not found" is softened; other codes pass through unchanged. Reading a missing entry
    // does not create it, and a null result pointer is allowed.
    if (hr != ZEL_R_MEMBER_NOT_FOUND || (flags & ZEL_F_EXISTING_ONLY)) return hr;
    if (result) result->Clear();
    return ZEL_R_OK;
}

zel_int tZELDictionaryObject::NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                          iZELDispatch2** result, zel_int numparams,
                                          tZELVariant** params, iZELDispatch2* objthis)
{
    const zel_int hr =
            tZELCustomObject::NewInstance(flags, name, hint, result, numparams, params, objthis);
    if (hr != ZEL_R_MEMBER_NOT_FOUND || (flags & ZEL_F_EXISTING_ONLY)) return hr;
    // The name could be read as void, so the failure is reported as a wrong type and not as a
    // missing member.
    return ZEL_R_INVALID_TYPE;
}

zel_int tZELDictionaryObject::DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                          tZELVariant* result, const tZELVariant* param,
                                          iZELDispatch2* objthis)
{
    const zel_int hr = tZELCustomObject::DoOperation(flags, name, hint, result, param, objthis);
    if (hr != ZEL_R_MEMBER_NOT_FOUND || (flags & ZEL_F_EXISTING_ONLY)) return hr;
    const tZELVariant nothing;
    // For d.count += 1 with no count, the first attempt answers "not found", the entry is created
    // as void here, and the second attempt adds 1 to that void. If the creation fails, its code is
    // returned and the operation is not repeated.
    if (const zel_int created = SetMember(ZEL_F_CREATE, name, hint, &nothing, objthis); created < 0)
        return created;
    return tZELCustomObject::DoOperation(flags, name, hint, result, param, objthis);
}

// ----- functions for native code -------------------------------------------------------

iZELDispatch2* ZELCreateDictionaryObject(iZELDispatch2** classOut)
{
    // Kept for the life of the process, as the functions that use it are.
    static iZELDispatch2* const cls = ZELCreateDictionaryClass();
    // Objects from all calls share the one class object made at the first call; it is distinct
    // from any that a separate call of ZELCreateDictionaryClass returns.
    return ZELNewContainer(cls, classOut);
}

} // namespace ZEL
