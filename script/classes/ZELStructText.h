// Nests of arrays and dictionaries: the structure text that `saveStruct`
// writes and the deep copy that `assignStruct` makes.
//
// The structure text is ZEL source: a constant array or dictionary
// expression, one item or entry a line, indented one blank per level, lines
// ended by CR LF:
//
//   (const) [
//    1,
//    "a",
//    (const) %[
//     "k" => void
//    ]
//   ]
//
// Values other than objects are written in their expression form (reals in
// the exact hexadecimal form with the decimal text in a comment); objects
// that are neither arrays nor dictionaries become a null with their object
// text in a comment.
//
// The deep copy rebuilds every nested array and dictionary as a new object
// and shares everything else.
//
// Both walks keep a stack of the arrays and dictionaries whose contents are in
// progress (plain pointers, outermost first). An object met again while it is
// on the stack is a cycle: it is written, or copied, as null. An object merely
// referenced twice is written and copied twice. The stack also bounds the
// nesting depth, so that a deep but acyclic nest (easily built by a loop)
// raises an error instead of overflowing the machine stack.

#pragma once

#include "script/runtime/ZELTextStream.h"
#include "script/runtime/ZELVariant.h"

#include <vector>

namespace ZEL {

// The deepest nest written or copied; one level more raises ZELRangeError.
inline constexpr size_t ZELStructureDepthLimit = 1000;

class ZELArrayStructureStack
{
public:
    bool Contains(const iZELDispatch2* object) const;
    // Raises ZELRangeError when the stack already holds ZELStructureDepthLimit
    // objects.
    void Push(iZELDispatch2* object);
    void Pop() { Objects.pop_back(); }
    size_t Depth() const { return Objects.size(); }

private:
    std::vector<iZELDispatch2*> Objects;
};

// Pushes an object for the length of a scope.
class tZELStructureStackEntry
{
public:
    tZELStructureStackEntry(ZELArrayStructureStack& stack, iZELDispatch2* object) : Stack(stack)
    {
        Stack.Push(object);
    }
    ~tZELStructureStackEntry() { Stack.Pop(); }
    tZELStructureStackEntry(const tZELStructureStackEntry&) = delete;
    tZELStructureStackEntry& operator=(const tZELStructureStackEntry&) = delete;

private:
    ZELArrayStructureStack& Stack;
};

// Implemented by the native instances of Array and Dictionary: writes the
// text of the object's contents at the given indent (the indent of the line
// the text starts on).
class tZELSaveStructuredDataCallback
{
public:
    virtual void SaveStructuredData(ZELArrayStructureStack& stack, iZELTextWriteStream& stream,
                                    const tZELString& indent) = 0;

protected:
    ~tZELSaveStructuredDataCallback() = default;
};

// The text of one object: the recursion marker, a nested array or dictionary,
// the null comment of another object, or "null".
void ZELSaveStructuredDataForObject(iZELDispatch2* object, ZELArrayStructureStack& stack,
                                    iZELTextWriteStream& stream, const tZELString& indent);
// The text of any value: objects through their context half when it is not
// null, else their object half.
void ZELSaveStructuredValue(const tZELVariant& value, ZELArrayStructureStack& stack,
                            iZELTextWriteStream& stream, const tZELString& indent);
// The deep copy of a value, by its object half: a new array or dictionary for
// one not on the stack, null for one on it, the value itself otherwise.
tZELVariant ZELCopyStructuredValue(const tZELVariant& value, ZELArrayStructureStack& stack);

// ----- shared by Array and Dictionary

// The object that assign and assignStruct read from their argument: the
// context of an object value, else its object. Raises
// ZELVariantConvertErrorToObject for a value that is no object and
// ZELNullAccess when both halves are null.
iZELDispatch2* ZELAssignSource(const tZELVariant& value);

// A new instance (one reference) of a container class object kept by the
// creator for the life of the process; classOut, when not null, receives the
// class object with a reference added.
iZELDispatch2* ZELNewContainer(iZELDispatch2* cls, iZELDispatch2** classOut);

} // namespace ZEL
