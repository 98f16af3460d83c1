/*
 * Opens a pre-rendered font file, checks it once and binds it to font descriptions. Opening runs
 * Parse, which decodes the glyph bitmaps without output to learn their coded lengths; Retrieve
 * later decodes the same bytes into pixels and relies on that check. One shared state holds the
 * table of open files by name, without references, and the list of bindings, which own theirs. A
 * file thus stays open while a binding or another holder has a reference, and its destructor takes
 * it out of the table. Changes to the bindings raise the generation.
 */
#include "core/visual/MOXPrerenderedFont.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXLocalTempStorageHolder.h"
#include "core/base/MOXPlacedPath.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELRef.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

constexpr char kSignature[22] = {'M', 'O', 'X', ' ', 'p', 'r', 'e', '-', 'r', 'e', 'n',
                                 'd', 'e', 'r', 'e', 'd', ' ', 'f', 'o', 'n', 't', 0x1A};
constexpr size_t kHeaderSize = 36;
constexpr size_t kEntrySize = 20;

struct tBinding
{
    tMOXFont Font;
    tZELRef<tMOXPrerenderedFont> Object;
};

struct tPrerenderedState
{
    // Names of the open files; the table holds no reference.
    tZELHashTable<tZELString, tMOXPrerenderedFont*, tZELHashFunc<tZELString>, 64> Open;
    // At most one entry per equal font, since MOXBindPrerenderedFont looks for a match before it
    // appends.
    std::vector<tBinding> Bindings;
    zel_int Generation = 0;
};

tPrerenderedState& PrerenderedState()
{
    // Allocated once and never deleted, so no static destructor closes fonts during exit;
    // MOXUnbindAllPrerenderedFonts lets the references go instead.
    static tPrerenderedState* state = new tPrerenderedState;
    return *state;
}

zel_uint32 U32(const zel_uint8* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return zel_uint32(p[0]) | zel_uint32(p[1]) << 8 | zel_uint32(p[2]) << 16 |
           zel_uint32(p[3]) << 24;
}

zel_uint16 U16(const zel_uint8* p)
{
    return zel_uint16(p[0] | p[1] << 8);
}

[[noreturn]] void FailFont(const zel_char* reason)
{
    MOXThrowExceptionMessage(MOXPrerenderedFontMappingFailed, tZELString(reason));
}

void BindingsChanged()
{
    // the glyph cache follows this generation
    ++PrerenderedState().Generation;
}

void EnsureAtExit()
{
    // The initialiser of the static runs on the first call only, so later bindings do not add the
    // handler again.
    static const bool added = (MOXAddAtExitHandler(tMOXAtExitRow::PrerenderedFonts,
                                                   [] { MOXUnbindAllPrerenderedFonts(); }),
                               true);
    (void)added;
}

class tMemoryFileView : public tMOXFileView
{
public:
    explicit tMemoryFileView(std::vector<zel_uint8> bytes) : Bytes(std::move(bytes))
    {
        // Taken from the member, because the parameter was emptied by the move. The pointer stays
        // valid since Bytes is not changed afterwards.
        Data = Bytes.data();
        Size = Bytes.size();
    }

private:
    std::vector<zel_uint8> Bytes;
};

} // namespace

std::unique_ptr<tMOXFileView> MOXMakeMemoryFileView(std::vector<zel_uint8> bytes)
{
    return std::make_unique<tMemoryFileView>(std::move(bytes));
}

// Walks the coded bytes until total pixels are made; checking and drawing share this loop, so both
// accept the same input. With total 4, the version 1 bytes 05 43 give 5 and then 0x43 - 64 = 3
// copies: 05 05 05 05, with used 2. Version 0 needs 05 41 03 for the same pixels, with used 3.
tMOXGlyphDecodeResult MOXDecodePrerenderedGlyph(zel_int version, const zel_uint8* coded,
                                                size_t codedSize, zel_uint8* out, size_t total,
                                                size_t* used)
{
    size_t o = 0, i = 0;
    while (o < total) {
        if (i >= codedSize) return tMOXGlyphDecodeResult::OutOfData;
        const zel_uint8 c = coded[i++];
        size_t run = 0;
        bool isRun = false;
        if (version == 0) {
            if (c == 0x41) {
                if (i >= codedSize) return tMOXGlyphDecodeResult::OutOfData;
                run = coded[i++];
                isRun = true;
            }
        } else if (c >= 0x41) {
            run = size_t(c) - 64;
            isRun = true;
        }
        if (!isRun) {
            // In version 0 a byte above 0x41 is a plain pixel and is cut to 64 here; in version 1
            // such bytes have already been taken as runs.
            if (out) out[o] = std::min<zel_uint8>(c, 64);
            ++o;
            continue;
        }
        // A run needs a pixel before it to copy. The loop condition keeps o below total, so total
        // - o cannot wrap, and comparing this way avoids an overflowing o + run.
        if (o == 0 || run > total - o) return tMOXGlyphDecodeResult::BadRun;
        if (out) std::fill_n(out + o, run, out[o - 1]);
        o += run;
    }
    if (used) *used = i;
    return tMOXGlyphDecodeResult::Done;
}

// ----- the file

tMOXPrerenderedFont::tMOXPrerenderedFont(const tZELString& name) : Name(name)
{
    // Declared before View, so it is destroyed after it: the view is gone before the holder of the
    // local file is.
    LocalName = std::make_unique<tMOXLocalTempStorageHolder>(name);
    switch (MOXOpenFileView(LocalName->GetLocalName(), View)) {
    case tMOXFileViewResult::Done: break;
    case tMOXFileViewResult::CannotOpen: MOXThrowExceptionMessage(MOXCannotOpenStorage, name);
    case tMOXFileViewResult::CannotMap: FailFont(u"CreateFileMapping failed.");
    case tMOXFileViewResult::CannotView: FailFont(u"MapViewOfFile failed.");
    }
    Parse();
    // Registered only after Parse has succeeded. If it raises, the destructor does not run, and
    // the table must not be left with a pointer to a dead object.
    PrerenderedState().Open.Insert(Name, this);
    Registered = true;
}

tMOXPrerenderedFont::tMOXPrerenderedFont(const tZELString& name, std::unique_ptr<tMOXFileView> view)
    : Name(name), View(std::move(view))
{
    Parse();
}

tMOXPrerenderedFont::~tMOXPrerenderedFont()
{
    if (Registered) PrerenderedState().Open.Delete(Name);
}

void tMOXPrerenderedFont::Parse()
{
    const zel_uint8* data = View->GetData();
    const zel_uint64 size = View->GetSize();
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        FailFont(u"Signature not found or invalid pre-rendered font file.");
    // The size test comes first, since the signature check guarantees 22 bytes only and this reads
    // bytes 22 and 23.
    if (size < 24 || data[23] != 2) FailFont(u"Not a 16-bit UNICODE font file.");
    if (data[22] > 1) FailFont(u"Invalid header version.");
    Version = data[22];
    if (size < kHeaderSize) FailFont(u"Character table out of file.");
    const zel_uint64 count = U32(data + 24);
    const zel_uint64 codeOffset = U32(data + 28);
    const zel_uint64 glyphOffset = U32(data + 32);
    // The sums are 64-bit: with 32-bit fields, offset + count * 20 stays below 2^37 and cannot
    // wrap past the test.
    if (codeOffset + count * 2 > size) FailFont(u"Character table out of file.");
    if (glyphOffset + count * kEntrySize > size) FailFont(u"Glyph table out of file.");

    Codes.resize(size_t(count));
    Glyphs.resize(size_t(count));
    // Glyphs that share their bitmap (one offset, one size) are checked once,
    // so that many entries on one long bitmap cost no more than it.
    std::map<std::pair<zel_uint32, size_t>, zel_uint32> checked;
    for (size_t n = 0; n < count; ++n) {
        Codes[n] = U16(data + codeOffset + 2 * n);
        const zel_uint8* e = data + glyphOffset + kEntrySize * n;
        tMOXPrerenderedGlyph& g = Glyphs[n];
        g.Offset = U32(e);
        g.Width = U16(e + 4);
        g.Height = U16(e + 6);
        // The cast restores the sign: stored bytes FE FF read as 65534 and become -2.
        g.OriginX = zel_int16(U16(e + 8));
        g.OriginY = zel_int16(U16(e + 10));
        g.CellIncX = zel_int16(U16(e + 12));
        g.CellIncY = zel_int16(U16(e + 14));
        g.Advance = zel_int16(U16(e + 16));
        // A glyph without pixels, such as a blank that only advances, keeps CodedSize 0 and its
        // offset goes unchecked; Retrieve returns early for it and never uses the offset.
        if (!g.Width || !g.Height) continue;
        if (g.Offset >= size) FailFont(u"Glyph bitmap out of file.");
        const size_t total = size_t(g.Width) * g.Height;
        auto known = checked.find({g.Offset, total});
        if (known != checked.end()) {
            g.CodedSize = known->second;
            continue;
        }
        size_t used = 0;
        const size_t available = size_t(size - g.Offset);
        // A null output makes this a dry run that still reports how many coded bytes the glyph
        // takes.
        switch (MOXDecodePrerenderedGlyph(Version, data + g.Offset, available, nullptr, total,
                                          &used)) {
        case tMOXGlyphDecodeResult::Done: break;
        case tMOXGlyphDecodeResult::OutOfData: FailFont(u"Glyph bitmap out of file.");
        case tMOXGlyphDecodeResult::BadRun: FailFont(u"Invalid glyph bitmap run length.");
        }
        g.CodedSize = zel_uint32(used);
        checked.emplace(std::make_pair(g.Offset, total), g.CodedSize);
    }
}

const tMOXPrerenderedGlyph* tMOXPrerenderedFont::Find(zel_char ch) const
{
    if (Codes.empty()) return nullptr;
    size_t lo = 0, hi = Codes.size();
    // Keeps the candidate in lo to hi - 1 and stops at one entry, which is then compared. For
    // codes 41, 43, 45 and ch 43: mid 1 sets lo to 1, mid 2 sets hi to 2, and entry 1 matches.
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (ch < Codes[mid])
            hi = mid;
        else
            lo = mid;
    }
    return Codes[lo] == ch ? &Glyphs[lo] : nullptr;
}

void tMOXPrerenderedFont::Retrieve(const tMOXPrerenderedGlyph& entry, zel_uint8* buffer,
                                   zel_int pitch) const
{
    if (!entry.Width || !entry.Height) return;
    // Decoded without gaps first, because a run may cross from one row into the next; the rows are
    // then copied pitch apart, leaving the bytes between them untouched.
    std::vector<zel_uint8> pixels(size_t(entry.Width) * entry.Height);
    // Checked when the file was opened.
    (void)MOXDecodePrerenderedGlyph(Version, View->GetData() + entry.Offset, entry.CodedSize,
                                    pixels.data(), pixels.size());
    for (zel_int r = 0; r < entry.Height; ++r)
        std::memcpy(buffer + size_t(r) * size_t(pitch), pixels.data() + size_t(r) * entry.Width,
                    entry.Width);
}

// ----- the bindings

void MOXMapPrerenderedFont(const tMOXFont& font, const tZELString& storage)
{
    // The resolved name is the key of the open table, so different spellings that resolve alike
    // share one file.
    const tZELString name = MOXSearchPlacedPath(storage);
    tPrerenderedState& s = PrerenderedState();
    tZELRef<tMOXPrerenderedFont> object;
    // An open file gets an additional reference, while a new object already starts with one, which
    // is adopted. Either way one reference is passed on below.
    if (tMOXPrerenderedFont** open = s.Open.FindAndTouch(name))
        object = tZELRef<tMOXPrerenderedFont>::Retain(*open);
    else
        object = tZELRef<tMOXPrerenderedFont>::Adopt(new tMOXPrerenderedFont(name));
    MOXBindPrerenderedFont(font, object.Leak());
}

void MOXBindPrerenderedFont(const tMOXFont& font, tMOXPrerenderedFont* object)
{
    // Adopted before anything can throw, so the caller's reference is released even if the binding
    // is not stored.
    auto held = tZELRef<tMOXPrerenderedFont>::Adopt(object);
    tPrerenderedState& s = PrerenderedState();
    EnsureAtExit();
    auto same = std::find_if(s.Bindings.begin(), s.Bindings.end(),
                             [&](const tBinding& b) { return b.Font == font; });
    if (same != s.Bindings.end())
        same->Object = std::move(held);
    else
        s.Bindings.push_back({font, std::move(held)});
    BindingsChanged();
}

void MOXUnmapPrerenderedFont(const tMOXFont& font)
{
    tPrerenderedState& s = PrerenderedState();
    auto same = std::find_if(s.Bindings.begin(), s.Bindings.end(),
                             [&](const tBinding& b) { return b.Font == font; });
    if (same == s.Bindings.end()) return;
    // The reference is moved out before the erase, so if it was the last one, the file closes when
    // the list is already in order.
    tZELRef<tMOXPrerenderedFont> object = std::move(same->Object);
    s.Bindings.erase(same);
    object.Reset();
    BindingsChanged();
}

tMOXPrerenderedFont* MOXFindPrerenderedFontFor(const tMOXFont& font)
{
    // The caller gets a reference of its own and must Release it; the font then survives an
    // unmapping in between.
    for (const tBinding& b : PrerenderedState().Bindings)
        if (b.Font == font) return tZELRef<tMOXPrerenderedFont>::Retain(b.Object.Get()).Leak();
    return nullptr;
}

zel_int MOXGetFontMappingGeneration()
{
    return PrerenderedState().Generation;
}

void MOXUnbindAllPrerenderedFonts()
{
    tPrerenderedState& s = PrerenderedState();
    std::vector<tBinding> bindings;
    // Emptied by the swap before the first release, so the shared list never shows half-released
    // bindings.
    bindings.swap(s.Bindings);
    for (tBinding& b : bindings)
        b.Object.Reset();
    ++s.Generation;
}

bool MOXIsPrerenderedFontOpen(const tZELString& name)
{
    // Can still be true after the last unmapping, while someone else holds a reference.
    return PrerenderedState().Open.Lookup(name) != nullptr;
}

} // namespace MOX
