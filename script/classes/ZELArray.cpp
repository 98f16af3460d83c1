/*
 * Holds the script Array: its methods, the native instance that owns the items, the object that
 * answers access by index, and a few functions for native code. Every method goes through
 * WithArray and every indexed access through ReadItem, WriteItem or DeleteMemberByIndex; all of
 * these reach the items by ZELGetArrayInstance, which also sets Owner. Items bound to the array's
 * own object are kept without a counted reference, so changes to Items go through members such as
 * Store, Append, Remove and ClearItems, which keep that count in balance. Storing, clearing or
 * comparing a value can run other code, so values are copied or swapped out first and released
 * last.
 */
#include "script/classes/ZELArray.h"

#include "script/classes/ZELArraySort.h"
#include "script/classes/ZELRegExpClass.h"
#include "script/classes/ZELTextFile.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMemberValue.h"

#include <algorithm>
#include <string_view>

namespace ZEL {

// The id is drawn once, at the first call. The class object is registered under it and
// ZELGetArrayInstance finds an object's instance by it, so both must use this one function.
zel_int32 ZELArrayClassID()
{
    static const zel_int32 id = ZELRegisterNativeClass(u"Array");
    return id;
}

namespace {

// One counted reference for the length of a scope: a callee may drop the
// caller's last one.
class tHeldObject
{
public:
    explicit tHeldObject(iZELDispatch2* object) : Object(object)
    {
        if (Object) Object->AddRef();
    }
    ~tHeldObject()
    {
        if (Object) Object->Release();
    }
    // A copy would give back the single reference twice.
    tHeldObject(const tHeldObject&) = delete;
    tHeldObject& operator=(const tHeldObject&) = delete;

private:
    iZELDispatch2* const Object;
};

tZELString Slice(const zel_char* text, size_t length)
{
    // The length is passed on because the text is usually a run inside a longer string, with no
    // terminator at its own end.
    return tZELString::Adopt(ZELAllocVariantStringUnits(text, length));
}

// An index or count argument: the low 32 bits of its integer value.
zel_int IndexArgument(const tZELVariant& value)
{
    // 4294967295 thus arrives as -1, which RelativeIndex then takes as the last item.
    return static_cast<zel_int>(value.AsInteger());
}

// A missing argument and a void one both count as false. The test of numparams comes first, so
// params is not read past its end.
bool OptionalFlag(zel_int numparams, tZELVariant** params, zel_int index)
{
    return numparams > index && params[index]->Type() != vtVoid &&
           static_cast<bool>(*params[index]);
}

// The array itself as a result: object and context both the array.
void SetArrayResult(tZELVariant* result, iZELDispatch2* array)
{
    if (result) result->SetObject(array, array);
}

// The body of every method: the Array native instance of this, or
// ZEL_R_NATIVE_CLASS_CRASH; then ZEL_R_BAD_PARAM_COUNT below the minimum.
template <typename FuncT>
zel_int WithArray(iZELDispatch2* objthis, zel_int numparams, zel_int minimum, FuncT func)
{
    // func may read params[0] to params[minimum - 1] without a test of its own; optional arguments
    // beyond them are compared with numparams by each method. The lookup also refreshes Owner, on
    // which the reference counting of the items rests.
    tZELArrayNI* ni = ZELGetArrayInstance(objthis);
    if (!ni) return ZEL_R_NATIVE_CLASS_CRASH;
    if (numparams < minimum) return ZEL_R_BAD_PARAM_COUNT;
    return func(ni);
}

// ----- members

zel_int ArrayConstruct(tZELVariant*, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis)
{
    return ZELConstructNativeInstance(ZELArrayClassID(), numparams, params, objthis);
}

// The whole text is read and cut into lines before the array is emptied, so a read that throws, or
// a line count over the limit, leaves the old items in place.
zel_int ArrayLoad(tZELVariant* result, zel_int numparams, tZELVariant** params,
                  iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        const tZELString name(*params[0]);
        tZELTextFileReader reader(name, ZELOptionalModeArgument(numparams, params, 1));
        const tZELString text = reader.ReadAll();

        // A line ends at CR, LF or CR LF; text after the last line end is a
        // line when it is not empty.
        const zel_char* s = text.c_str();
        const auto length = static_cast<size_t>(text.GetLen());
        // Start and length of each line within text. "a\r\nb\n\nc" gives (0,1), (3,1), (5,0) and
        // (6,1): the lines a, b, an empty one and c. "a\n" gives one line only.
        std::vector<std::pair<size_t, size_t>> lines;
        size_t start = 0;
        for (size_t i = 0; i < length; ++i) {
            if (s[i] != u'\r' && s[i] != u'\n') continue;
            lines.emplace_back(start, i - start);
            // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line.
            if (s[i] == u'\r' && i + 1 < length && s[i + 1] == u'\n') ++i;
            start = i + 1;
        }
        if (start < length) lines.emplace_back(start, length - start);

        // Checked ahead of ClearItems; Append would find the excess only after the old items were
        // gone.
        tZELArrayNI::CheckCount(lines.size());
        ni->ClearItems();
        ni->Items.reserve(lines.size());
        for (const auto& [from, count] : lines)
            ni->Append(tZELVariant(Slice(s + from, count)));
        SetArrayResult(result, objthis);
        return ZEL_R_OK;
    });
}

// The body of the save methods: the array written through `write` to the
// text file the first parameter names, in the mode of the second.
template <typename FuncT>
zel_int SaveArray(tZELVariant* result, zel_int numparams, tZELVariant** params,
                  iZELDispatch2* objthis, FuncT write)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        const tZELString name(*params[0]);
        tZELTextFileWriter writer(name, ZELOptionalModeArgument(numparams, params, 1));
        write(ni, writer);
        // Closed before the result is set, so an error thrown here reaches the caller in place of
        // a result.
        writer.Close();
        SetArrayResult(result, objthis);
        return ZEL_R_OK;
    });
}

zel_int ArraySave(tZELVariant* result, zel_int numparams, tZELVariant** params,
                  iZELDispatch2* objthis)
{
    return SaveArray(result, numparams, params, objthis,
                     [](tZELArrayNI* ni, tZELTextFileWriter& writer) {
                         for (size_t i = 0; i < ni->Items.size(); ++i) {
                             const tZELVariant& item = ni->Items[i];
                             const tZELVariantType type = item.Type();
                             // An item of another type writes nothing but its line end, so it
                             // still takes up a line and the items after it keep their places.
                             if (type == vtString || type == vtInteger || type == vtReal)
                                 writer.Write(tZELString(item));
                             writer.Write(u"\r\n");
                         }
                     });
}

zel_int ArraySaveStruct(tZELVariant* result, zel_int numparams, tZELVariant** params,
                        iZELDispatch2* objthis)
{
    return SaveArray(result, numparams, params, objthis,
                     [objthis](tZELArrayNI* ni, tZELTextFileWriter& writer) {
                         // The array is entered on the stack here because SaveStructuredData makes
                         // no entry for itself, unlike AssignStructure, which does. The entry
                         // lasts until the items are written.
                         ZELArrayStructureStack stack;
                         const tZELStructureStackEntry entry(stack, objthis);
                         ni->SaveStructuredData(stack, writer, tZELString());
                     });
}

// The pieces of text between the characters of the delimiter set.
std::vector<tZELString> SplitByCharacters(const tZELString& text, const tZELString& delimiters,
                                          bool ignoreEmpty)
{
    const std::u16string_view set(delimiters.c_str(), static_cast<size_t>(delimiters.GetLen()));
    // With more than eight delimiters, a table with one bit for each 16-bit character replaces the
    // search through the set. An empty table tells isDelimiter to search.
    std::vector<bool> marks;
    if (set.size() > 8) {
        marks.assign(0x10000, false);
        for (const zel_char c : set)
            marks[c] = true;
    }
    auto isDelimiter = [&](zel_char c) {
        return marks.empty() ? set.find(c) != std::u16string_view::npos : marks[c];
    };

    std::vector<tZELString> pieces;
    const zel_char* s = text.c_str();
    const auto length = static_cast<size_t>(text.GetLen());
    size_t start = 0;
    // Takes the text from start up to end as a piece. "a,,b" split at a comma gives "a", "" and
    // "b", or "a" and "b" when empty pieces are ignored.
    auto piece = [&](size_t end) {
        if (!(ignoreEmpty && end == start)) pieces.push_back(Slice(s + start, end - start));
    };
    for (size_t i = 0; i < length; ++i) {
        if (!isDelimiter(s[i])) continue;
        piece(i);
        start = i + 1;
    }
    // What follows the last delimiter is a piece as well: "a," gives "a" and "", and an empty text
    // gives one empty piece, or none with ignoreEmpty.
    piece(length);
    return pieces;
}

// Takes the delimiters or a regular expression, the text, and as fourth argument the flag to drop
// empty pieces; params[2] is not read here.
zel_int ArraySplit(tZELVariant* result, zel_int numparams, tZELVariant** params,
                   iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 2, [&](tZELArrayNI* ni) {
        // An own copy of the text, made before any item is cleared, so it does not depend on what
        // the array held.
        const tZELString text(*params[1]);
        const bool ignoreEmpty = OptionalFlag(numparams, params, 3);
        if (const tZELNI_RegExp* regexp = ZELGetRegExpInstance(*params[0])) {
            // The expression sets the pieces as the items of this array.
            ni->ClearItems();
            iZELDispatch2* array = objthis;
            regexp->Split(array, text, ignoreEmpty);
        } else {
            // All pieces exist and their number is checked before the old items go, so a failure
            // up to that point leaves the array unchanged.
            const std::vector<tZELString> pieces =
                    SplitByCharacters(text, tZELString(*params[0]), ignoreEmpty);
            tZELArrayNI::CheckCount(pieces.size());
            ni->ClearItems();
            ni->Items.reserve(pieces.size());
            for (const tZELString& piece : pieces)
                ni->Append(tZELVariant(piece));
        }
        SetArrayResult(result, objthis);
        return ZEL_R_OK;
    });
}

// The delimiter is the first argument and the ignoreEmpty flag the third; params[1] is not read
// here.
zel_int ArrayJoin(tZELVariant* result, zel_int numparams, tZELVariant** params,
                  iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        const tZELString delimiter(*params[0]);
        const bool ignoreEmpty = OptionalFlag(numparams, params, 2);
        tZELString joined;
        bool first = true;
        for (size_t i = 0; i < ni->Items.size(); ++i) {
            const tZELVariant& item = ni->Items[i];
            // Only void items are skipped, not empty strings: "a", void, "" and "b" joined with a
            // comma give "a,,b".
            if (ignoreEmpty && item.Type() == vtVoid) continue;
            // A flag rather than i > 0, because leading void items may have been skipped and no
            // delimiter may stand before the first item written.
            if (!first) joined += delimiter;
            first = false;
            joined += tZELString(item);
        }
        if (result) *result = joined;
        return ZEL_R_OK;
    });
}

zel_int ArraySort(tZELVariant*, zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 0, [&](tZELArrayNI* ni) {
        const ZELSortComparator before =
                ZELSortComparator::FromOrder(numparams >= 1 ? params[0] : nullptr);
        const bool stable = OptionalFlag(numparams, params, 1);

        // The items are sorted outside the array, so that a comparator that
        // changes the array cannot move them under the sort. The array is
        // held: a comparator may drop the last other reference.
        const tHeldObject hold(objthis);
        tZELValueVector items;
        // While the sort runs the array is empty to anyone who looks at it, a comparator included.
        // The swap moves no reference counts, so self-bound items stay uncounted in the local
        // vector.
        items.swap(ni->Items);
        // Declared outside the inner block because the destructor of putBack writes it and the
        // test after the block reads it.
        bool changed = false;
        struct tPutBack
        {
            tZELArrayNI* Instance;
            tZELValueVector& Items;
            bool& Changed;
            // Runs at the end of the block whether the sort returns or a comparator throws, so the
            // items come back to the array either way. Changed must be read before ClearItems,
            // which would make it false every time.
            ~tPutBack()
            {
                // What a comparator stored meanwhile goes; the sorted items
                // come back.
                Changed = !Instance->Items.empty();
                Instance->ClearItems();
                Instance->Items.swap(Items);
            }
        };
        {
            const tPutBack putBack{ni, items, changed};
            if (stable)
                ZELStableSortItems(items, before);
            else
                ZELUnstableSortItems(items, before);
        }
        // Thrown only after the sorted items are back in place. A comparator that appended an item
        // loses that item and gets this error; one that appended and cleared again leaves nothing
        // to notice.
        if (changed) ZELThrowError(ZELInvalidParam);
        return ZEL_R_OK;
    });
}

zel_int ArrayReverse(tZELVariant*, zel_int numparams, tZELVariant**, iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 0, [&](tZELArrayNI* ni) {
        // Exchanges items within the vector, so none enters or leaves it and no reference needs
        // adjusting.
        std::reverse(ni->Items.begin(), ni->Items.end());
        return ZEL_R_OK;
    });
}

zel_int ArrayAssign(tZELVariant*, zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        // A counted copy of the argument, which keeps the source alive through ClearItems even if
        // this array held the last other reference to it.
        const tZELVariant argument(*params[0]);
        iZELDispatch2* source = ZELAssignSource(argument);
        ni->ClearItems();
        if (tZELArrayNI* from = ZELGetArrayInstance(source)) {
            // From itself the array stays empty.
            const tZELValueVector items(from->Items);
            ni->Items.reserve(items.size());
            for (const tZELVariant& item : items)
                ni->Append(item);
            return ZEL_R_OK;
        }
        // Any other object gives its visible members as name, value pairs;
        // property objects are taken as they are.
        (void)ZELEnumerateMembers(
                source, ZEL_F_IGNORE_PROPERTY,
                [ni](const tZELVariant& name, zel_uint32 flags, tZELVariant* value) {
                    // True goes on with the enumeration, so a hidden member is passed over without
                    // ending it. A member x of value 1 adds two items, "x" and 1.
                    if (flags & ZEL_F_HIDDEN) return true;
                    ni->Append(name);
                    ni->Append(value ? *value : tZELVariant());
                    return true;
                },
                source);
        return ZEL_R_OK;
    });
}

zel_int ArrayAssignStruct(tZELVariant*, zel_int numparams, tZELVariant** params,
                          iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        const tZELVariant argument(*params[0]);
        iZELDispatch2* source = ZELAssignSource(argument);
        // Refused before ClearItems, so an argument that is no array leaves the items as they
        // were.
        if (!ZELGetArrayInstance(source)) ZELThrowError(ZELSpecifyDicOrArray);
        ni->ClearItems();
        ZELArrayStructureStack stack;
        ni->AssignStructure(source, stack);
        return ZEL_R_OK;
    });
}

zel_int ArrayClear(tZELVariant*, zel_int numparams, tZELVariant**, iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 0, [&](tZELArrayNI* ni) {
        ni->ClearItems();
        return ZEL_R_OK;
    });
}

// An index argument with the count added once when negative.
zel_int64 RelativeIndex(const tZELVariant& value, const tZELArrayNI* ni)
{
    // With 5 items, -1 becomes 4 and -6 becomes -1, which the callers refuse or limit. The sum is
    // taken in 64 bits so that it can stay negative.
    zel_int64 i = IndexArgument(value);
    if (i < 0) i += ni->Count();
    return i;
}

zel_int ArrayErase(tZELVariant*, zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        const zel_int64 i = RelativeIndex(*params[0], ni);
        // After the count has been added, 0 to Count - 1 are accepted; an empty array refuses
        // every index.
        if (i < 0 || i >= ni->Count()) ZELThrowError(ZELRangeError);
        ni->Remove(static_cast<size_t>(i));
        return ZEL_R_OK;
    });
}

// Removes the items equal to the value, all of them when no second argument is given, or just the
// first when that argument is false. The result is how many went, 0 if none matched.
zel_int ArrayRemove(tZELVariant* result, zel_int numparams, tZELVariant** params,
                    iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        // Copied so that the value compared with does not depend on the caller's variant while
        // items are removed.
        const tZELVariant value(*params[0]);
        // A given second argument counts as a truth value even when void.
        const bool all = numparams >= 2 ? static_cast<bool>(*params[1]) : true;
        // Filled in ascending order without repeats, as RemoveAt requires. Removal waits for the
        // end of the search, so the indexes stay right.
        std::vector<size_t> indexes;
        for (size_t i = 0; i < ni->Items.size(); ++i) {
            if (!value.DiscernCompare(ni->Items[i])) continue;
            indexes.push_back(i);
            if (!all) break;
        }
        ni->RemoveAt(indexes);
        if (result) *result = static_cast<zel_int64>(indexes.size());
        return ZEL_R_OK;
    });
}

zel_int ArrayInsert(tZELVariant*, zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 2, [&](tZELArrayNI* ni) {
        const zel_int64 i = RelativeIndex(*params[0], ni);
        // Unlike erase, the index may equal the count, which inserts at the end. With 3 items, -1
        // becomes 2 and the value goes before the last item.
        if (i < 0 || i > ni->Count()) ZELThrowError(ZELRangeError);
        ni->Insert(static_cast<size_t>(i), *params[1]);
        return ZEL_R_OK;
    });
}

zel_int ArrayAdd(tZELVariant* result, zel_int numparams, tZELVariant** params,
                 iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        ni->Append(*params[0]);
        // The index of the new item, not the new count.
        if (result) *result = static_cast<zel_int64>(ni->Count()) - 1;
        return ZEL_R_OK;
    });
}

// push and unshift: the arguments in order at the position.
zel_int InsertArguments(tZELVariant* result, zel_int numparams, tZELVariant** params,
                        iZELDispatch2* objthis, bool atEnd)
{
    // No minimum is asked for, so a call without arguments changes nothing and gives the present
    // count.
    return WithArray(objthis, 0, 0, [&](tZELArrayNI* ni) {
        if (numparams > 0) {
            const size_t position = atEnd ? ni->Items.size() : 0;
            // Room for all arguments is made in one step, so the limit is checked for the whole
            // number before anything changes and later items move once. unshift(a, b) on [c] makes
            // [void, void, c], which Store then fills to [a, b, c].
            ni->InsertVoid(position, static_cast<size_t>(numparams));
            for (zel_int j = 0; j < numparams; ++j)
                ni->Store(position + static_cast<size_t>(j), *params[j]);
        }
        if (result) *result = static_cast<zel_int64>(ni->Count());
        return ZEL_R_OK;
    });
}

zel_int ArrayPush(tZELVariant* result, zel_int numparams, tZELVariant** params,
                  iZELDispatch2* objthis)
{
    return InsertArguments(result, numparams, params, objthis, true);
}

zel_int ArrayUnshift(tZELVariant* result, zel_int numparams, tZELVariant** params,
                     iZELDispatch2* objthis)
{
    return InsertArguments(result, numparams, params, objthis, false);
}

// pop and shift: the last or first item, removed.
zel_int TakeItem(tZELVariant* result, zel_int numparams, iZELDispatch2* objthis, bool last)
{
    return WithArray(objthis, numparams, 0, [&](tZELArrayNI* ni) {
        // An empty array gives void and no error.
        if (ni->Items.empty()) {
            if (result) result->Clear();
            return ZEL_R_OK;
        }
        const size_t i = last ? ni->Items.size() - 1 : 0;
        // Copied out before Remove, so the result has its own hold on the value.
        if (result) *result = ni->Items[i];
        ni->Remove(i);
        return ZEL_R_OK;
    });
}

zel_int ArrayPop(tZELVariant* result, zel_int numparams, tZELVariant**, iZELDispatch2* objthis)
{
    return TakeItem(result, numparams, objthis, true);
}

zel_int ArrayShift(tZELVariant* result, zel_int numparams, tZELVariant**, iZELDispatch2* objthis)
{
    return TakeItem(result, numparams, objthis, false);
}

zel_int ArrayFind(tZELVariant* result, zel_int numparams, tZELVariant** params,
                  iZELDispatch2* objthis)
{
    return WithArray(objthis, numparams, 1, [&](tZELArrayNI* ni) {
        // Without a place for the result there is nothing to report, so the search is left out.
        if (!result) return ZEL_R_OK;
        // With 3 items a start of -1 searches from item 2, and -10 becomes -7 and then 0. A start
        // at or past the count finds nothing and gives -1.
        zel_int64 start = numparams >= 2 ? RelativeIndex(*params[1], ni) : 0;
        if (start < 0) start = 0;
        for (auto i = static_cast<size_t>(start); i < ni->Items.size(); ++i) {
            if (params[0]->DiscernCompare(ni->Items[i])) {
                *result = static_cast<zel_int64>(i);
                return ZEL_R_OK;
            }
        }
        *result = static_cast<zel_int64>(-1);
        return ZEL_R_OK;
    });
}

zel_int ArrayGetCount(tZELVariant* result, iZELDispatch2* objthis)
{
    return WithArray(objthis, 0, 0, [&](tZELArrayNI* ni) {
        if (result) *result = static_cast<zel_int64>(ni->Count());
        return ZEL_R_OK;
    });
}

zel_int ArraySetCount(const tZELVariant* param, iZELDispatch2* objthis)
{
    return WithArray(objthis, 0, 0, [&](tZELArrayNI* ni) {
        // The value is cut to 32 unsigned bits, so -1 goes to CheckCount in Resize as 4294967295.
        ni->Resize(static_cast<zel_uint32>(param->AsInteger()));
        return ZEL_R_OK;
    });
}

} // namespace

// ----- the native instance -------------------------------------------------------

tZELArrayNI::~tZELArrayNI()
{
    // The object may still point at Items for access in place; it has to forget them before the
    // vector goes.
    if (tZELItemListObject* list = tZELItemListObject::AsItemList(Owner))
        list->ForgetItemsInPlace(&Items);
    // Items still held when the object goes (stored after its finalization):
    // a self-bound one gives back the reference it does not hold.
    for (const tZELVariant& item : Items)
        if (IsSelfBound(item)) Owner->AddRef();
    for (tZELVariant& item : Items)
        item.Clear();
}

zel_int tZELArrayNI::Construct(zel_int numparams, tZELVariant**, iZELDispatch2*)
{
    return numparams > 0 ? ZEL_R_BAD_PARAM_COUNT : ZEL_R_OK;
}

// True for an object value whose ObjThis is the object of this array. If that reference counted,
// the array would keep itself alive. So the code that puts such a value into Items calls
// Owner->Release, and the code that takes one out calls Owner->AddRef before clearing it. Any new
// way of changing Items must do the same. Without an Owner no value is self-bound.
bool tZELArrayNI::IsSelfBound(const tZELVariant& value) const
{
    return Owner && value.Type() == vtObject && value.AsObjectClosureNoAddRef().ObjThis == Owner;
}

// Takes 64 bits so that a sum of a size and an addition can be tested before anything is narrowed
// or allocated. A count equal to the limit passes.
void tZELArrayNI::CheckCount(zel_uint64 count)
{
    if (count > ZELArrayMaxItems) ZELThrowError(ZELRangeError);
}

void tZELArrayNI::ClearItems()
{
    // The items leave the array before any is cleared, so code that runs when an object is
    // released finds the array empty and may even store into it without disturbing the loops here.
    tZELValueVector old;
    old.swap(Items);
    // The missing references are all given back before the first item is cleared, because each
    // Clear then drops one.
    for (const tZELVariant& item : old)
        if (IsSelfBound(item)) Owner->AddRef();
    for (tZELVariant& item : old)
        item.Clear();
}

// The slot must exist. Replacing a self-bound value by another leaves Owner's count as it was: the
// copy in old, the AddRef and the assignment add three, and the overwritten value, the Release and
// the end of old take three away.
void tZELArrayNI::Store(size_t index, const tZELVariant& value)
{
    // Keeps the previous value alive until the function returns, so its object is released only
    // once the slot holds the new value.
    const tZELVariant old(Items[index]);
    const bool self = IsSelfBound(value);
    if (IsSelfBound(old)) Owner->AddRef();
    Items[index] = value;
    if (self) Owner->Release();
}

void tZELArrayNI::Append(const tZELVariant& value)
{
    CheckCount(static_cast<zel_uint64>(Items.size()) + 1);
    Items.push_back(value);
    // The stored copy is tested rather than value, which may refer to an item of this same vector
    // and be left dangling when push_back moves the items.
    if (IsSelfBound(Items.back())) Owner->Release();
}

void tZELArrayNI::Insert(size_t index, const tZELVariant& value)
{
    CheckCount(static_cast<zel_uint64>(Items.size()) + 1);
    const auto at = Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(index), value);
    // Tested through the iterator for the same reason as in Append: insert may have moved whatever
    // value refers to.
    if (IsSelfBound(*at)) Owner->Release();
}

void tZELArrayNI::InsertVoid(size_t index, size_t count)
{
    CheckCount(static_cast<zel_uint64>(Items.size()) + count);
    // Void items hold no object, so Owner's count stays as it is. InsertArguments fills them with
    // Store afterwards.
    Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(index), count, tZELVariant());
}

void tZELArrayNI::Remove(size_t index)
{
    // This copy is cleared last, after erase has closed the gap, so code run by the release sees
    // the array in its final state.
    tZELVariant old(Items[index]);
    if (IsSelfBound(old)) Owner->AddRef();
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(index));
    old.Clear();
}

// The indexes must be ascending, distinct and within the items, since they are matched in a single
// walk. An empty list changes nothing.
void tZELArrayNI::RemoveAt(const std::vector<size_t>& indexes)
{
    if (indexes.empty()) return;
    tZELValueVector old;
    // The copies hold the removed values while their slots are overwritten, so nothing is released
    // until the array is whole again.
    old.reserve(indexes.size());
    for (const size_t i : indexes)
        old.push_back(Items[i]);
    // The kept items close up in one pass.
    size_t to = indexes.front(), next = 0;
    // Removing 1 and 3 from five items: 1 is skipped, 2 moves to 1, 3 is skipped, 4 moves to 2,
    // and the vector is cut to three.
    for (size_t from = indexes.front(); from < Items.size(); ++from) {
        if (next < indexes.size() && indexes[next] == from) {
            ++next;
            continue;
        }
        Items[to++] = Items[from];
    }
    Items.resize(to);
    // Overwriting or cutting off a self-bound item dropped a reference it did not hold; this makes
    // it good before the copies drop their own.
    for (const tZELVariant& item : old)
        if (IsSelfBound(item)) Owner->AddRef();
    for (tZELVariant& item : old)
        item.Clear();
}

void tZELArrayNI::Resize(zel_uint64 count)
{
    CheckCount(count);
    const auto n = static_cast<size_t>(count);
    // Growing adds void items, for which no reference needs adjusting.
    if (n >= Items.size()) {
        Items.resize(n);
        return;
    }
    // The items cut off are copied first and released last, after Items has its new size.
    tZELValueVector old(Items.begin() + static_cast<std::ptrdiff_t>(n), Items.end());
    Items.resize(n);
    for (const tZELVariant& item : old)
        if (IsSelfBound(item)) Owner->AddRef();
    for (tZELVariant& item : old)
        item.Clear();
}

// Replaces the items by structured copies of those of source. Nested values get the same stack, on
// which source stays entered until this call ends.
void tZELArrayNI::AssignStructure(iZELDispatch2* source, ZELArrayStructureStack& stack)
{
    tZELArrayNI* from = ZELGetArrayInstance(source);
    if (!from) ZELThrowError(ZELSpecifyDicOrArray);
    const tZELStructureStackEntry entry(stack, source);
    ClearItems();
    // From itself the array stays empty; the copies may create objects.
    const tZELValueVector items(from->Items);
    Items.reserve(items.size());
    // Append checks the limit and the self-binding of each copy.
    for (const tZELVariant& item : items)
        Append(ZELCopyStructuredValue(item, stack));
}

// Writes the items between brackets, each on its own line and one space deeper than indent. For 1
// and 2 with no indent the lines are "(const) [", the two items with one leading space each, and
// "]". An empty array gives just the two bracket lines.
void tZELArrayNI::SaveStructuredData(ZELArrayStructureStack& stack, iZELTextWriteStream& stream,
                                     const tZELString& indent)
{
    const tZELString inner = indent + u" ";
    stream.Write(u"(const) [\r\n");
    // A snapshot, so the number of items and the commas stay consistent whatever happens to the
    // array during writing.
    const tZELValueVector items(Items);
    for (size_t i = 0; i < items.size(); ++i) {
        stream.Write(inner);
        ZELSaveStructuredValue(items[i], stack, stream, inner);
        // The last item takes no comma.
        stream.Write(i + 1 < items.size() ? u",\r\n" : u"\r\n");
    }
    stream.Write(indent);
    stream.Write(u"]");
}

// Finds the array behind an object, or gives nullptr if it has none. This is more than a lookup:
// it records the object as Owner, without a counted reference, and offers Items for access in
// place. Code that works on an instance should therefore get it from here.
tZELArrayNI* ZELGetArrayInstance(iZELDispatch2* object)
{
    tZELArrayNI* array = nullptr;
    if (ZELGetNativeInstance(object, ZELArrayClassID(), array) < 0) return nullptr;
    array->Owner = object;
    // An Array object's own items, which the executor may now reach in place.
    if (tZELItemListObject* list = tZELItemListObject::AsItemList(object))
        if (!list->IsInvalidated()) list->SetItemsInPlace(&array->Items);
    return array;
}

// ----- the class object -------------------------------------------------------------

tZELArrayClass::tZELArrayClass() : tZELNativeClass(u"Array")
{
    // Must be the id that ArrayConstruct and ZELGetArrayInstance use, or the instance of a new
    // object would not be found.
    SetClassID(ZELArrayClassID());
    RegisterConstructor(ArrayConstruct);
    RegisterMethod(u"load", ArrayLoad);
    RegisterMethod(u"save", ArraySave);
    RegisterMethod(u"saveStruct", ArraySaveStruct);
    RegisterMethod(u"split", ArraySplit);
    RegisterMethod(u"join", ArrayJoin);
    RegisterMethod(u"sort", ArraySort);
    RegisterMethod(u"reverse", ArrayReverse);
    RegisterMethod(u"assign", ArrayAssign);
    RegisterMethod(u"assignStruct", ArrayAssignStruct);
    RegisterMethod(u"clear", ArrayClear);
    RegisterMethod(u"erase", ArrayErase);
    RegisterMethod(u"remove", ArrayRemove);
    RegisterMethod(u"insert", ArrayInsert);
    RegisterMethod(u"add", ArrayAdd);
    RegisterMethod(u"push", ArrayPush);
    RegisterMethod(u"pop", ArrayPop);
    RegisterMethod(u"shift", ArrayShift);
    RegisterMethod(u"unshift", ArrayUnshift);
    RegisterMethod(u"find", ArrayFind);
    // count and length are two names for the same pair of functions, so both can also resize the
    // array.
    RegisterProperty(u"count", ArrayGetCount, ArraySetCount);
    RegisterProperty(u"length", ArrayGetCount, ArraySetCount);
}

tZELArrayClass::~tZELArrayClass() = default;

iZELNativeInstance* tZELArrayClass::CreateNativeInstance()
{
    return new tZELArrayNI;
}

// Access by index is answered by this object, while the items live in the native instance made
// above; the two meet in ZELGetArrayInstance.
iZELDispatch2* tZELArrayClass::CreateBaseObject()
{
    return new tZELArrayObject;
}

iZELDispatch2* ZELCreateArrayClass()
{
    return new tZELArrayClass;
}

// ----- the object --------------------------------------------------------------------

bool ZELParseArrayIndexName(zel_int& index, const zel_char* name)
{
    // Accepts a decimal number with optional white space around it and an optional sign: "3", " +3
    // " and "-1" pass, while "", "-", "3a" and ".5" do not. index is written only on success.
    if (!name || !*name) return false;
    const zel_char* p = name;
    while (ZELIsCSpace(*p))
        ++p;
    if (!*p) return false;
    const zel_char* number = p;
    if (*p == u'-') {
        ++p;
    } else if (*p == u'+') {
        // A plus sign is left out of the text given to ZEL_atoi; a minus sign stays in it.
        number = ++p;
    }
    if (!*p) return false;
    while (ZELIsCSpace(*p))
        ++p;
    if (!ZELIsDecimalDigit(*p)) return false;
    // Points are accepted after the first digit, so "1.5" also counts as an index name; its value
    // is what ZEL_atoi makes of it.
    while (ZELIsDecimalDigit(*p) || *p == u'.')
        ++p;
    while (ZELIsCSpace(*p))
        ++p;
    if (*p) return false;
    index = ZEL_atoi(number);
    return true;
}

tZELArrayObject::tZELArrayObject() : tZELItemMembers(3)
{
    ZELArrayObjectTable = ZELGetClassTable(this);
}

tZELArrayObject::~tZELArrayObject()
{
    // The pointer to the items is dropped while this object is still whole, before the base
    // classes are destroyed.
    SetItemsInPlace(nullptr);
}

// Releases the items while the object still works, then ends access in place and leaves the rest
// to the base class.
void tZELArrayObject::Finalize()
{
    tZELArrayNI* ni = ZELGetArrayInstance(this);
    if (!ni) ZELThrowError(ZELNativeClassCrash);
    ni->ClearItems();
    // Needed after the lookup above, which may itself have offered Items for access in place
    // again.
    SetItemsInPlace(nullptr);
    tZELCustomObject::Finalize();
}

// The read side of the by-index operations: the member-value operation
// (flags, item, args..., objthis) on a copy of the item (void outside the
// items).
template <typename FuncT, typename... ArgsT>
zel_int tZELArrayObject::ReadItem(zel_uint32 flags, zel_int index, iZELDispatch2* objthis,
                                  FuncT operation, ArgsT... args)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    tZELArrayNI* ni = ZELGetArrayInstance(objthis);
    if (!ni) return ZEL_R_NATIVE_CLASS_CRASH;
    zel_int64 i = index;
    const auto count = static_cast<zel_int64>(ni->Items.size());
    // With 4 items, -1 reads item 3, while -5 becomes -1 and lies outside.
    if (i < 0) i += count;
    const bool inside = i >= 0 && i < count;
    if ((flags & ZEL_F_EXISTING_ONLY) && !inside) return ZEL_R_MEMBER_NOT_FOUND;
    // The operation may run code that changes the array, so it gets a copy and not a reference
    // into Items.
    const tZELVariant item = inside ? ni->Items[static_cast<size_t>(i)] : tZELVariant();
    return operation(flags, &item, args..., objthis);
}

// The write side: the array grows to the index first unless the item must
// exist; func(instance, index) stores.
template <typename FuncT>
zel_int tZELArrayObject::WriteItem(zel_uint32 flags, zel_int index, iZELDispatch2* objthis,
                                   FuncT func)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    tZELArrayNI* ni = ZELGetArrayInstance(objthis);
    if (!ni) return ZEL_R_NATIVE_CLASS_CRASH;
    zel_int64 i = index;
    const auto count = static_cast<zel_int64>(ni->Items.size());
    if (i < 0) i += count;
    // Writing index 5 to an array of 2 resizes it to 6, with items 2 to 5 void, before func runs.
    if (i >= count) {
        if (flags & ZEL_F_EXISTING_ONLY) return ZEL_R_MEMBER_NOT_FOUND;
        ni->Resize(static_cast<zel_uint64>(i) + 1);
    }
    // A negative index before the first item cannot be reached by growing, so it is refused.
    if (i < 0) return ZEL_R_MEMBER_NOT_FOUND;
    // func may run code that drops the last other reference to the array, whose instance it still
    // uses afterwards.
    const tHeldObject hold(objthis);
    return func(ni, static_cast<size_t>(i));
}

zel_int tZELArrayObject::CallMemberByIndex(zel_uint32 flags, zel_int index, tZELVariant* result,
                                           zel_int numparams, tZELVariant** params,
                                           iZELDispatch2* objthis)
{
    return ReadItem(flags, index, objthis, ZELCallMemberValue, result, numparams, params);
}

zel_int tZELArrayObject::GetMemberByIndex(zel_uint32 flags, zel_int index, tZELVariant* result,
                                          iZELDispatch2* objthis)
{
    return ReadItem(flags, index, objthis, ZELGetMemberValue, result);
}

zel_int tZELArrayObject::SetMemberByIndex(zel_uint32 flags, zel_int index, const tZELVariant* param,
                                          iZELDispatch2* objthis)
{
    return WriteItem(flags, index, objthis, [&](tZELArrayNI* ni, size_t i) {
        if (!(flags & ZEL_F_IGNORE_PROPERTY) && ZELIsObjectWithObject(ni->Items[i])) {
            // The copy keeps the property object alive even if its setter replaces or removes this
            // item.
            const tZELVariant item(ni->Items[i]);
            const zel_int hr = ZELSetPropertyValue(item, param, objthis);
            // Success and real errors end here. Only a result saying that the object is no
            // property goes on to overwrite the item.
            if (hr >= 0 || !ZELIsNoPropertyResult(hr)) return hr;
            // The object may have changed the array.
            if (i >= ni->Items.size()) return ZEL_R_MEMBER_NOT_FOUND;
        }
        if (!param) return ZEL_R_INVALID_PARAM;
        ni->Store(i, *param);
        return ZEL_R_OK;
    });
}

zel_int tZELArrayObject::SetMemberByString(zel_uint32 flags, tZELVariantString* name,
                                           const tZELVariant* param, iZELDispatch2* objthis)
{
    // A name that reads as a number sets the item of that index, so "3" and 3 reach the same one;
    // other names are ordinary members.
    zel_int index;
    if (name && ZELParseArrayIndexName(index, name->GetText()))
        return SetMemberByIndex(flags, index, param, objthis);
    return tZELCustomObject::SetMemberByString(flags, name, param, objthis);
}

zel_int tZELArrayObject::EnumerateMembers(zel_uint32, tZELVariantClosure*, iZELDispatch2*)
{
    return ZEL_R_NOT_IMPLEMENTED;
}

// An index outside the items gives an error code here, where the erase method throws. The flags
// play no part.
zel_int tZELArrayObject::DeleteMemberByIndex(zel_uint32, zel_int index, iZELDispatch2* objthis)
{
    if (IsInvalidated()) return ZEL_R_INVALID_OBJECT;
    tZELArrayNI* ni = ZELGetArrayInstance(objthis);
    if (!ni) return ZEL_R_NATIVE_CLASS_CRASH;
    zel_int64 i = index;
    const auto count = static_cast<zel_int64>(ni->Items.size());
    if (i < 0) i += count;
    if (i < 0 || i >= count) return ZEL_R_MEMBER_NOT_FOUND;
    ni->Remove(static_cast<size_t>(i));
    return ZEL_R_OK;
}

zel_int tZELArrayObject::InvalidateByIndex(zel_uint32 flags, zel_int index, iZELDispatch2* objthis)
{
    return ReadItem(flags, index, objthis, ZELInvalidateMemberValue);
}

zel_int tZELArrayObject::IsValidByIndex(zel_uint32 flags, zel_int index, iZELDispatch2* objthis)
{
    return ReadItem(flags, index, objthis, ZELIsValidMemberValue);
}

zel_int tZELArrayObject::NewInstanceByIndex(zel_uint32 flags, zel_int index, iZELDispatch2** result,
                                            zel_int numparams, tZELVariant** params,
                                            iZELDispatch2* objthis)
{
    return ReadItem(flags, index, objthis, ZELNewInstanceOfMemberValue, result, numparams, params);
}

zel_int tZELArrayObject::IsInstanceOfByIndex(zel_uint32 flags, zel_int index,
                                             const zel_char* className, iZELDispatch2* objthis)
{
    return ReadItem(flags, index, objthis, ZELIsInstanceOfValue, className);
}

zel_int tZELArrayObject::DoOperationByIndex(zel_uint32 flags, zel_int index, tZELVariant* result,
                                            const tZELVariant* param, iZELDispatch2* objthis)
{
    const zel_uint32 op = flags & ZEL_F_OPERATION_MASK;
    // Tested before WriteItem, so an operation that is refused cannot first have grown the array.
    if (!ZELIsValidOperation(op, param)) return ZEL_R_INVALID_PARAM;
    return WriteItem(flags, index, objthis, [&](tZELArrayNI* ni, size_t i) {
        // An object value is a property whatever the flags say.
        if (ZELIsObjectWithObject(ni->Items[i])) {
            const tZELVariant item(ni->Items[i]);
            const zel_int hr = ZELDoOperationOnProperty(op, item, result, objthis, param);
            if (hr >= 0 || !ZELIsNoPropertyResult(hr)) return hr;
            if (i >= ni->Items.size()) return ZEL_R_MEMBER_NOT_FOUND;
        }
        // The operation works on a copy and Store puts the outcome back, which keeps the counting
        // of self-bound items right for the old value and the new.
        tZELVariant value(ni->Items[i]);
        ZELDoVariantOperation(op, value, param);
        ni->Store(i, value);
        if (result) *result = value;
        return ZEL_R_OK;
    });
}

// ----- functions for native code -------------------------------------------------------

iZELDispatch2* ZELCreateArrayObject(iZELDispatch2** classOut)
{
    // Kept for the life of the process, as the functions that use it are.
    static iZELDispatch2* const cls = ZELCreateArrayClass();
    return ZELNewContainer(cls, classOut);
}

zel_int ZELGetArrayElementCount(iZELDispatch2* array)
{
    const tZELArrayNI* ni = ZELGetArrayInstance(array);
    if (!ni) ZELThrowError(ZELSpecifyArray);
    return static_cast<zel_int>(ni->Count());
}

// Copies items from start on and returns how many; a negative count means all the rest. Of 10
// items, start 7 gives 3 for a count of 5 or of -1, and start 10 gives 0. dest must have room for
// that many.
zel_int ZELCopyArrayElementTo(iZELDispatch2* array, tZELVariant* dest, zel_uint start,
                              zel_int count)
{
    const tZELArrayNI* ni = ZELGetArrayInstance(array);
    if (!ni) ZELThrowError(ZELSpecifyArray);
    const zel_uint total = ni->Count();
    if (start >= total) return 0;
    // start is below total here, so the unsigned difference cannot wrap.
    zel_uint n = total - start;
    if (count >= 0 && static_cast<zel_uint>(count) < n) n = static_cast<zel_uint>(count);
    for (zel_uint i = 0; i < n; ++i)
        dest[i] = ni->Items[start + i];
    return static_cast<zel_int>(n);
}

} // namespace ZEL
