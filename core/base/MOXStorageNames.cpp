/*
 * Cuts and folds storage names purely as text, without looking at any storage. The splitters scan
 * backwards for the last separator or the last component's dot, then cut a view of the caller's
 * string there. The archive delimiter is asked for at each scan rather than kept here.
 */
#include "core/base/MOXStorageNames.h"

#include "core/base/MOXOptions.h"

#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

bool IsSeparator(zel_char c, zel_char delimiter)
{
    return c == u'/' || c == u'\\' || c == delimiter;
}

// The position of the last separator, or npos.
size_t LastSeparator(std::u16string_view name)
{
    const zel_char delimiter = MOXGetArchiveDelimiter();
    // Testing before decrementing makes an empty name end the loop at once and still examines
    // position 0.
    for (size_t i = name.size(); i-- > 0;)
        if (IsSeparator(name[i], delimiter)) return i;
    return std::u16string_view::npos;
}

// The position of the dot that begins the last component's extension, or npos.
size_t ExtensionDot(std::u16string_view name)
{
    const zel_char delimiter = MOXGetArchiveDelimiter();
    for (size_t i = name.size(); i-- > 0;) {
        // A dot before the last separator belongs to a folder or archive: "a.b/c" has no
        // extension.
        if (IsSeparator(name[i], delimiter)) break;
        if (name[i] == u'.') return i;
    }
    return std::u16string_view::npos;
}

} // namespace

void MOXNormalizeMemberName(tZELString& name)
{
    const std::u16string_view in = MOXView(name);
    std::u16string out;
    out.reserve(in.size());
    for (zel_char c : in) {
        if (c == u'\\') c = u'/';
        // Other letters keep their case, so "\\A//B.PNG" becomes "a/b.png".
        if (c >= u'A' && c <= u'Z') c = static_cast<zel_char>(c - u'A' + u'a');
        // Leading delimiters go, and a run of them becomes one.
        if (c == u'/' && (out.empty() || out.back() == u'/')) continue;
        out += c;
    }
    if (out != in) name = MOXString(out);
}

tZELString MOXExtractStorageExt(const tZELString& name)
{
    const std::u16string_view v = MOXView(name);
    const size_t dot = ExtensionDot(v);
    return dot == std::u16string_view::npos ? tZELString() : MOXString(v.substr(dot));
}

tZELString MOXExtractStorageName(const tZELString& name)
{
    const std::u16string_view v = MOXView(name);
    const size_t sep = LastSeparator(v);
    // Joined to the storage path this gives the name back: "a/b.txt" splits into "a/" and "b.txt".
    return sep == std::u16string_view::npos ? name : MOXString(v.substr(sep + 1));
}

tZELString MOXExtractStoragePath(const tZELString& name)
{
    const std::u16string_view v = MOXView(name);
    const size_t sep = LastSeparator(v);
    return sep == std::u16string_view::npos ? tZELString() : MOXString(v.substr(0, sep + 1));
}

tZELString MOXChopStorageExt(const tZELString& name)
{
    const std::u16string_view v = MOXView(name);
    const size_t dot = ExtensionDot(v);
    // A name that begins with its only dot, such as "a/.cfg", keeps just "a/".
    return dot == std::u16string_view::npos ? name : MOXString(v.substr(0, dot));
}

tZELString MOXExtractMediaName(const tZELString& name)
{
    const std::u16string_view v = MOXView(name);
    const size_t colon = v.find(u':');
    return colon == std::u16string_view::npos ? name : MOXString(v.substr(0, colon));
}

bool MOXEndsWithPathDelimiter(const tZELString& name)
{
    // An empty name has no last character to look at, so it is answered first.
    if (name.IsEmpty()) return false;
    const zel_char last = name.GetLastChar();
    return last == u'/' || last == u'\\' || last == MOXGetArchiveDelimiter();
}

} // namespace MOX
