/*
 * Exchanges text with the system clipboard in both its ANSI and its UTF-16 form. A copy converts
 * the text and fills two global blocks before it opens the clipboard, then empties it and hands
 * the blocks over. A read opens the clipboard, picks the preferred format and copies the text out
 * while the block is locked. Scope objects unlock the block and close the clipboard on every way
 * out. A copy that gets no memory or cannot open the clipboard throws, whereas a read that finds
 * no text returns false.
 */
#include "core/base/MOXClipboard.h"

#include "core/base/MOXAppErrors.h"
#include "core/utils/win32/MOXUtilityWindow.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

// The clipboard's owner while the program writes to it: a hidden window of
// our own, made on first use and kept for the run.
HWND OwnerWindow()
{
    static const HWND owner = MOXAllocateHWnd([](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
        return DefWindowProcW(wnd, msg, wp, lp);
    });
    return owner;
}

class tClipboardOpen
{
public:
    tClipboardOpen() : Opened(OpenClipboard(OwnerWindow()) != FALSE) {}
    ~tClipboardOpen()
    {
        // Only a successful open is paired with a close.
        if (Opened) CloseClipboard();
    }
    tClipboardOpen(const tClipboardOpen&) = delete;
    tClipboardOpen& operator=(const tClipboardOpen&) = delete;
    bool IsOpen() const { return Opened; }

private:
    bool Opened;
};

class tGlobalLock
{
public:
    // A null block is accepted: Data stays null, the size reads as 0 and nothing is unlocked.
    explicit tGlobalLock(HGLOBAL block) : Block(block), Data(block ? GlobalLock(block) : nullptr) {}
    ~tGlobalLock()
    {
        if (Data) GlobalUnlock(Block);
    }
    tGlobalLock(const tGlobalLock&) = delete;
    tGlobalLock& operator=(const tGlobalLock&) = delete;
    const void* GetData() const { return Data; }
    // The block's size: another program made it and may have left out the
    // terminator, so no reading goes beyond it.
    size_t GetSize() const { return Data ? GlobalSize(Block) : 0; }

private:
    HGLOBAL Block;
    void* Data;
};

// A new movable, shareable block (the clipboard owns it once set) holding
// the bytes; raises when the system has no memory for it.
HGLOBAL NewBlock(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    void* data = block ? GlobalLock(block) : nullptr;
    if (!data) {
        if (block) GlobalFree(block);
        throw eMOXAppException(u"copying to clipboard failed.");
    }
    std::copy_n(static_cast<const char*>(bytes), size, static_cast<char*>(data));
    GlobalUnlock(block);
    return block;
}

void SetBlock(UINT format, HGLOBAL block)
{
    // Once the call succeeds the system owns the block and it must not be freed here; after a
    // failure it is still ours, so it is released.
    if (!SetClipboardData(format, block)) GlobalFree(block);
}

} // namespace

bool MOXClipboardHasFormat(tMOXClipboardFormat format)
{
    if (format != cbfText) return false;
    return IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT);
}

bool MOXClipboardGetText(tZELString& text)
{
    const tClipboardOpen open;
    if (!open.IsOpen()) return false;
    // The order is the preference: UTF-16 first, since the ANSI form may have lost characters. An
    // empty clipboard gives 0 and one without either format -1, and both are turned away below.
    UINT formats[] = {CF_UNICODETEXT, CF_TEXT};
    const int format = GetPriorityClipboardFormat(formats, 2);
    if (format != CF_UNICODETEXT && format != CF_TEXT) return false;

    // Declared after the clipboard object and so destroyed before it: the block is unlocked while
    // the clipboard is still open. The block belongs to the clipboard and is not freed.
    const tGlobalLock lock(GetClipboardData(static_cast<UINT>(format)));
    if (!lock.GetData()) return false;
    if (format == CF_UNICODETEXT) {
        const auto* p = static_cast<const zel_char*>(lock.GetData());
        const size_t count = lock.GetSize() / sizeof(zel_char);
        // The text ends at the first zero or at the block's end: a 10-byte block holds 5 units,
        // and with a zero at index 2 the text has 2.
        text = tZELString(p, static_cast<int>(std::find(p, p + count, u'\0') - p));
        return true;
    }
    const auto* p = static_cast<const char*>(lock.GetData());
    const size_t count = lock.GetSize();
    const int length = static_cast<int>(std::find(p, p + count, '\0') - p);
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here, still
    // as success.
    if (length == 0) {
        text = tZELString();
        return true;
    }
    const int wide = MultiByteToWideChar(CP_ACP, 0, p, length, nullptr, 0);
    std::u16string converted(static_cast<size_t>(std::max(wide, 0)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, p, length, reinterpret_cast<wchar_t*>(converted.data()), wide);
    text = tZELString(converted.c_str(), static_cast<int>(converted.size()));
    return true;
}

void MOXClipboardSetText(const tZELString& text)
{
    MOXCopyToClipboard(text);
}

void MOXCopyToClipboard(const tZELString& text)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(text.IsEmpty() ? u"" : text.c_str());
    const int wideLength = text.GetLen();
    const int narrowLength =
            WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    // With an explicit length the conversion adds no terminator; the extra byte supplies it. Empty
    // text converts to 0 bytes and still gives a valid block of one zero.
    std::string narrow(static_cast<size_t>(std::max(narrowLength, 0)) + 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, wideLength, narrow.data(), narrowLength, nullptr, nullptr);

    // Both blocks first: a failure leaves the clipboard as it was.
    HGLOBAL narrowBlock = NewBlock(narrow.data(), narrow.size());
    HGLOBAL wideBlock = nullptr;
    try {
        wideBlock = NewBlock(wide, (static_cast<size_t>(wideLength) + 1) * sizeof(wchar_t));
    } catch (...) {
        // Nothing else owns the first block yet, so it would leak if the second could not be made.
        GlobalFree(narrowBlock);
        throw;
    }
    const tClipboardOpen open;
    if (!open.IsOpen()) {
        GlobalFree(narrowBlock);
        GlobalFree(wideBlock);
        throw eMOXAppException(u"copying to clipboard failed.");
    }
    // Besides clearing the old contents, this makes the window that opened the clipboard its
    // owner, which SetClipboardData needs; it must come before both SetBlock calls.
    EmptyClipboard();
    SetBlock(CF_TEXT, narrowBlock);
    SetBlock(CF_UNICODETEXT, wideBlock);
}

} // namespace MOX
