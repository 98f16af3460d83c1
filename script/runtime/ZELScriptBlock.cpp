#include "script/runtime/ZELScriptBlock.h"

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"

namespace ZEL {

tZELScriptBlock::tZELScriptBlock(tZEL* owner) : Owner(owner)
{
    // Listed first: a list that cannot grow leaves no reference behind.
    Owner->AddScriptBlock(this);
    Owner->AddRef();
}

tZELScriptBlock::~tZELScriptBlock()
{
    ReleaseContexts();
    DetachContexts();
    Owner->RemoveScriptBlock(this);
    Owner->Release();
}

// GCC cannot follow the count where a caller releases twice in a row (a
// holder's reference, then the creator's) and warns of the second as a use
// after the first's delete, which the count rules out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
void tZELScriptBlock::Release()
{
    if (--RefCount == 0) delete this;
}
#pragma GCC diagnostic pop

void tZELScriptBlock::SetName(const zel_char* name, zel_int lineOffset)
{
    Named = name != nullptr;
    Name = name;
    LineOffset = Named ? lineOffset : 0;
}

// ----- compiling and running -------------------------------------------------------

void tZELScriptBlock::SetText(tZELVariant* result, const zel_char* text, iZELDispatch2* context,
                              bool expressionMode)
{
    if (!text || !*text) return;
    LoadText(text);
    try {
        Parse(Text.c_str(), expressionMode, result != nullptr);
        ExecuteTopLevel(result, context);
    } catch (...) {
        Trim();
        throw;
    }
    Trim();
}

void tZELScriptBlock::LoadText(const zel_char* text)
{
    Text = text;
    BuildLineTables();
}

void tZELScriptBlock::Trim()
{
    // A block whose only context is its top-level code can run again (the
    // script cache keeps such expressions).
    if (GetContextCount() == 1 && TopLevelContext) return;
    ReleaseContexts();
}

// ----- lines -------------------------------------------------------------------------

void tZELScriptBlock::BuildLineTables()
{
    LineStarts.clear();
    LineLengths.clear();
    const zel_char* text = Text.c_str();
    const zel_int length = Text.GetLen();
    zel_int start = 0;
    for (zel_int i = 0; i < length; ++i) {
        const zel_char c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        LineStarts.push_back(start);
        LineLengths.push_back(i - start);
        if (c == u'\r' && i + 1 < length && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < length) {
        LineStarts.push_back(start);
        LineLengths.push_back(length - start);
    }
}

zel_int tZELScriptBlock::PositionToLine(zel_int position) const
{
    size_t lo = 0, hi = LineStarts.size();
    while (lo != hi && hi - lo != 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (position < LineStarts[mid]) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return static_cast<zel_int>(lo) + LineOffset;
}

zel_int tZELScriptBlock::LineToPosition(zel_int line) const
{
    const zel_int index = line - LineOffset;
    if (index < 0 || index >= GetLineCount()) return -1;
    return LineStarts[static_cast<size_t>(index)];
}

const zel_char* tZELScriptBlock::GetLineText(zel_int line, zel_int* length) const
{
    const zel_int index = line - LineOffset;
    if (index < 0 || index >= GetLineCount()) {
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = LineLengths[static_cast<size_t>(index)];
    return Text.c_str() + LineStarts[static_cast<size_t>(index)];
}

tZELString tZELScriptBlock::GetLineDescription(zel_int position) const
{
    tZELString description;
    if (Named) {
        description = Name;
    } else {
        description.Format(u"anonymous@0x%p", static_cast<const void*>(this));
    }
    return description + u"(" + tZELString(PositionToLine(position) + 1) + u")";
}

tZELString tZELScriptBlock::GetNameDescription() const
{
    if (LineOffset == 0) return Name;
    return Name + u"(line +" + tZELString(LineOffset) + u")";
}

} // namespace ZEL
