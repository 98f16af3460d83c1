// The script class `Dictionary`: the language's map from names to values. A
// dictionary is an ordinary script object whose named members are its
// entries; reading a missing entry gives void, and a compound assignment to a
// missing entry creates it.
//
// The class functions (assign, clear, saveStruct, ...) are static members of
// the class object, so a dictionary carries none of them and every name is
// free for data. Scripts call them through the class, bound to a dictionary:
// (Dictionary.assign incontextof d)(source).

#pragma once

#include "script/classes/ZELStructText.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELNativeClass.h"

namespace ZEL {

// The class ID of "Dictionary", registered on first use.
zel_int32 ZELDictionaryClassID();

class tZELDictionaryNI : public tZELNativeInstance, public tZELSaveStructuredDataCallback
{
public:
    // Succeeds without arguments and makes the object the owner; any argument
    // answers ZEL_R_BAD_PARAM_COUNT.
    zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis) override;
    // The dictionary is invalidated: the class functions answer
    // ZEL_R_INVALID_OBJECT from now on.
    void Invalidate() override { Owner = nullptr; }
    void SaveStructuredData(ZELArrayStructureStack& stack, iZELTextWriteStream& stream,
                            const tZELString& indent) override;

    // The dictionary whose entries this instance manages (not counted); null
    // before construction and after invalidation.
    tZELCustomObject* GetOwner() const { return Owner; }

    // Copies the entries of an object, or the name and value pairs of an
    // Array, into the owner.
    void Assign(iZELDispatch2* source, bool clearFirst);
    // Replaces the owner's entries by a deep copy of a Dictionary's entries;
    // raises ZELSpecifyDicOrArray for any other source, changing nothing.
    void AssignStructure(iZELDispatch2* source, ZELArrayStructureStack& stack);

private:
    tZELCustomObject* Owner = nullptr;
};

// The Dictionary native instance of an object, or null.
tZELDictionaryNI* ZELGetDictionaryInstance(iZELDispatch2* object);

class tZELDictionaryClass : public tZELNativeClass
{
public:
    tZELDictionaryClass();

protected:
    ~tZELDictionaryClass() override;
    iZELNativeInstance* CreateNativeInstance() override;
    iZELDispatch2* CreateBaseObject() override;
};

class tZELDictionaryObject : public tZELCustomObject
{
public:
    tZELDictionaryObject();

    // A missing entry reads as void unless it must exist.
    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override;
    // A missing entry is no class: ZEL_R_INVALID_TYPE unless it must exist.
    zel_int NewInstance(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        iZELDispatch2** result, zel_int numparams, tZELVariant** params,
                        iZELDispatch2* objthis) override;
    // A missing entry is created void first unless it must exist.
    zel_int DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        tZELVariant* result, const tZELVariant* param,
                        iZELDispatch2* objthis) override;

protected:
    ~tZELDictionaryObject() override;
};

// A new Dictionary class object (one reference): the global "Dictionary".
iZELDispatch2* ZELCreateDictionaryClass();

} // namespace ZEL
