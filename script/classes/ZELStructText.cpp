/*
 * Turns nested script values into text and copies them deeply, with dictionaries and arrays as the
 * containers that are descended into. Both paths hand one stack of objects down through the
 * containers' own save or assign methods, which is how a cycle is noticed and replaced by null
 * instead of being followed for ever. The last two functions serve assignment and construction:
 * one extracts the source object of a value, the other instantiates a class.
 */
#include "script/classes/ZELStructText.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELVariantDiagnostics.h"

#include <algorithm>

namespace ZEL {

bool ZELArrayStructureStack::Contains(const iZELDispatch2* object) const
{
    return std::find(Objects.begin(), Objects.end(), object) != Objects.end();
}

void ZELArrayStructureStack::Push(iZELDispatch2* object)
{
    // The test comes before the insertion, so the stack holds at most the limit: with a limit of
    // 3, the fourth push raises the range error and leaves the list unchanged.
    if (Objects.size() >= ZELStructureDepthLimit) ZELThrowError(ZELRangeError);
    Objects.push_back(object);
}

void ZELSaveStructuredDataForObject(iZELDispatch2* object, ZELArrayStructureStack& stack,
                                    iZELTextWriteStream& stream, const tZELString& indent)
{
    if (object && stack.Contains(object)) {
        stream.Write(u"null /* object recursion detected */");
        return;
    }
    tZELSaveStructuredDataCallback* nested = ZELGetDictionaryInstance(object);
    if (!nested) nested = ZELGetArrayInstance(object);
    if (nested) {
        const tZELStructureStackEntry entry(stack, object);
        nested->SaveStructuredData(stack, stream, indent);
        return;
    }
    if (!object) {
        stream.Write(u"null");
        return;
    }
    // Any other object has no structured form, so it is saved as null with its escaped string form
    // in a comment.
    tZELString escaped;
    tZELString(tZELVariant(object, object)).EscapeC(escaped);
    stream.Write(u"null /* (object) \"" + escaped + u"\" */");
}

void ZELSaveStructuredValue(const tZELVariant& value, ZELArrayStructureStack& stack,
                            iZELTextWriteStream& stream, const tZELString& indent)
{
    if (value.Type() != vtObject) {
        stream.Write(ZELVariantToExpressionString(value));
        return;
    }
    const tZELVariantClosure& closure = value.AsObjectClosureNoAddRef();
    // The `this` object takes precedence over the closure's own object; ZELCopyStructuredValue
    // looks at the latter only.
    ZELSaveStructuredDataForObject(closure.ObjThis ? closure.ObjThis : closure.Object, stack,
                                   stream, indent);
}

tZELVariant ZELCopyStructuredValue(const tZELVariant& value, ZELArrayStructureStack& stack)
{
    if (value.Type() != vtObject) return value;
    iZELDispatch2* object = value.AsObjectClosureNoAddRef().Object;
    const bool dictionary = ZELGetDictionaryInstance(object) != nullptr;
    // Objects that are neither container are not cloned: the result refers to the same object.
    if (!dictionary && !ZELGetArrayInstance(object)) return value;

    tZELVariant copy;
    if (stack.Contains(object)) {
        copy.SetObject(nullptr, nullptr);
        return copy;
    }
    iZELDispatch2* created = dictionary ? ZELCreateDictionaryObject() : ZELCreateArrayObject();
    copy.SetObject(created, created);
    // The variant now holds its own reference, so the creation reference is dropped and `created`
    // stays valid only through `copy`.
    created->Release();
    if (dictionary)
        ZELGetDictionaryInstance(created)->AssignStructure(object, stack);
    else
        ZELGetArrayInstance(created)->AssignStructure(object, stack);
    return copy;
}

// The result is borrowed: no reference is added, so the value must outlive its use.
iZELDispatch2* ZELAssignSource(const tZELVariant& value)
{
    if (value.Type() != vtObject) ZELThrowVariantConvertError(value, vtObject);
    const tZELVariantClosure& closure = value.AsObjectClosureNoAddRef();
    iZELDispatch2* source = closure.ObjThis ? closure.ObjThis : closure.Object;
    if (!source) ZELThrowNullAccess();
    return source;
}

iZELDispatch2* ZELNewContainer(iZELDispatch2* cls, iZELDispatch2** classOut)
{
    if (classOut) {
        // The caller receives a counted reference to the class and must release it.
        cls->AddRef();
        *classOut = cls;
    }
    iZELDispatch2* object = nullptr;
    (void)cls->NewInstance(0, nullptr, nullptr, &object, 0, nullptr, cls);
    // Success is judged by the returned object alone, as the call's result code is discarded.
    if (!object) ZELThrowError(ZELInternalError);
    return object;
}

} // namespace ZEL
