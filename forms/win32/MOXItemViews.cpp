// The item views: the report list view whose captions are edited in place,
// and the read-only tree view.

#include "forms/win32/MOXControls.h"

#include "core/base/win32/MOXWideText.h"
#include "forms/win32/MOXControlSupport.h"

#include <iterator>
#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

// A control's repainting stops while its updates nest (count of them), and
// resumes with the whole control drawn again when the last ends.
void BeginControlUpdate(HWND handle, int& count)
{
    // Only the step from 0 to 1 stops the drawing; a nested call just counts.
    if (count++ == 0) SendMessageW(handle, WM_SETREDRAW, FALSE, 0);
}

void EndControlUpdate(HWND handle, int& count)
{
    // A call without a matching begin is ignored and leaves the count at 0. Turning redraw on does
    // not repaint by itself, hence the invalidation.
    if (count > 0 && --count == 0) {
        SendMessageW(handle, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(handle, nullptr, TRUE);
    }
}

} // namespace

// ----- report list view

TMOXListView::TMOXListView(HWND parent, int id)
{
    MOXEnsureCommonControls();
    Handle = MOXCreateControl(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_EDITLABELS |
                                      LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                              parent, id);
    ListView_SetExtendedListViewStyle(Handle, LVS_EX_FULLROWSELECT);
    if (Handle) {
        // The pointer goes in before the procedure is replaced, because ListProc finds the object
        // through it and bypasses the control's own procedure when it is null.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ListDefault = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    }
}

TMOXListView::~TMOXListView()
{
    if (!Handle) return;
    // The control's own procedure comes back first. With ListProc still in place and the pointer
    // cleared, the messages of the destruction would go to DefWindowProcW and the list view could
    // not free its data.
    SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListDefault));
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    DestroyWindow(Handle);
}

LRESULT CALLBACK TMOXListView::ListProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* list = reinterpret_cast<TMOXListView*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!list) return DefWindowProcW(wnd, msg, wp, lp);
    // The handler only watches: the message still goes on to the control. The casts to short keep
    // coordinates left of or above the window negative, so a low word of 0xFFFB arrives as -5.
    if (msg == WM_MOUSEMOVE && list->OnMouseMove)
        list->OnMouseMove(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    return CallWindowProcW(list->ListDefault, wnd, msg, wp, lp);
}

// Stands in front of the caption's edit box and notes how the edit ends, before the box's own
// procedure acts on the message. Notify reads EditCancelled and EditEmptied when LVN_ENDLABELEDITW
// arrives, since the text pointer alone does not tell an emptied box from a cancelled edit.
LRESULT CALLBACK TMOXListView::EditProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* list = reinterpret_cast<TMOXListView*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!list || !list->EditDefault) return DefWindowProcW(wnd, msg, wp, lp);
    const WNDPROC next = list->EditDefault;
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) list->EditCancelled = true;
        // The length must be read now, because the box's own handling of Return ends the edit.
        if (wp == VK_RETURN) list->EditEmptied = GetWindowTextLengthW(wnd) == 0;
        break;
    case WM_KILLFOCUS: list->EditEmptied = GetWindowTextLengthW(wnd) == 0; break;
    case WM_NCDESTROY:
        // At the box's last message its own procedure is restored and the pointer cleared, then
        // the message still goes on through next.
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return CallWindowProcW(next, wnd, msg, wp, lp);
}

void TMOXListView::AddColumn(const tZELString& caption, int width)
{
    std::wstring text(MOXWide(caption));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = text.data();
    // The present number of columns is the index of the new one, so columns appear in the order
    // they are added.
    const int index = Header_GetItemCount(ListView_GetHeader(Handle));
    SendMessageW(Handle, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

int TMOXListView::GetColumnWidth(int column) const
{
    return ListView_GetColumnWidth(Handle, column);
}

void TMOXListView::SetColumnWidth(int column, int width)
{
    ListView_SetColumnWidth(Handle, column, width);
}

int TMOXListView::GetCount() const
{
    return ListView_GetItemCount(Handle);
}

// Appends at the end and returns the new item's index, or -1 when the control refuses it.
int TMOXListView::AddItem(const tZELString& caption)
{
    std::wstring text(MOXWide(caption));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = GetCount();
    item.pszText = text.data();
    return static_cast<int>(
            SendMessageW(Handle, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void TMOXListView::DeleteItem(int index)
{
    ListView_DeleteItem(Handle, index);
}

namespace {

// Reads a text of any length by enlarging the buffer until the text surely fits.
tZELString ListItemText(HWND list, int index, int subItem)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        LVITEMW item{};
        item.iSubItem = subItem;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT length =
                SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
        // A result that fills the buffer may have been cut, so it is read again. With 1024
        // characters, a length of 1022 is accepted, while 1023 leads to another try with 4096.
        if (length < static_cast<LRESULT>(buffer.size()) - 1) return MOXFromWide(buffer.data());
        buffer.resize(buffer.size() * 4);
    }
}

void SetListItemText(HWND list, int index, int subItem, const tZELString& text)
{
    std::wstring copy(MOXWide(text));
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = copy.data();
    SendMessageW(list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

} // namespace

tZELString TMOXListView::GetCaption(int index) const
{
    return ListItemText(Handle, index, 0);
}

void TMOXListView::SetCaption(int index, const tZELString& caption)
{
    SetListItemText(Handle, index, 0, caption);
}

tZELString TMOXListView::GetSubItem(int index) const
{
    return ListItemText(Handle, index, 1);
}

void TMOXListView::SetSubItem(int index, const tZELString& text)
{
    SetListItemText(Handle, index, 1, text);
}

bool TMOXListView::GetSelected(int index) const
{
    return ListView_GetItemState(Handle, index, LVIS_SELECTED) != 0;
}

void TMOXListView::SetSelected(int index, bool selected)
{
    // The last argument limits the change to the selected state, so the item's focus mark stays as
    // it is.
    ListView_SetItemState(Handle, index, selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

int TMOXListView::GetSelectedIndex() const
{
    // The search starts before the first item; the result is the first selected index, or -1 when
    // nothing is selected.
    return ListView_GetNextItem(Handle, -1, LVNI_SELECTED);
}

int TMOXListView::ItemAt(POINT client) const
{
    LVHITTESTINFO hit{};
    hit.pt = client;
    // The subitem test also finds the row when the point lies in a column other than the first. It
    // gives -1 where there is no item.
    return ListView_SubItemHitTest(Handle, &hit);
}

HWND TMOXListView::EditCaption(int index)
{
    // The list view must have the focus before it accepts the request to edit a label. The result
    // is the edit box, or null when no edit began.
    SetFocus(Handle);
    return reinterpret_cast<HWND>(SendMessageW(Handle, LVM_EDITLABELW, index, 0));
}

bool TMOXListView::IsEditing() const
{
    return ListView_GetEditControl(Handle) != nullptr;
}

void TMOXListView::BeginUpdate()
{
    BeginControlUpdate(Handle, UpdateCount);
}

void TMOXListView::EndUpdate()
{
    EndControlUpdate(Handle, UpdateCount);
}

// Handles the control's notifications; the result is the answer to the notification, whose meaning
// depends on its code.
LRESULT TMOXListView::Notify(const NMHDR& header)
{
    switch (header.code) {
    case LVN_BEGINLABELEDITW: {
        // Cleared for each edit, so that the end of the last one cannot decide this one.
        EditCancelled = EditEmptied = false;
        HWND edit = ListView_GetEditControl(Handle);
        // Each edit has a box of its own, all of one class.
        if (edit) {
            SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            EditDefault = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
        }
        // FALSE lets the edit begin.
        return FALSE;
    }
    case LVN_ENDLABELEDITW: {
        const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header);
        // Without a handler TRUE makes the control take the new text itself.
        if (!OnEdited) return TRUE;
        // Clearing the box and pressing Return gives a null text with EditEmptied set, which
        // counts as an empty caption. Escape sets EditCancelled, so the handler gets null instead,
        // even if the box was empty.
        const bool emptied = !info.item.pszText && EditEmptied && !EditCancelled;
        if (info.item.pszText || emptied) {
            const tZELString caption = emptied ? tZELString() : MOXFromWide(info.item.pszText);
            // The new caption is the item's before the handler looks.
            SetCaption(info.item.iItem, caption);
            OnEdited(info.item.iItem, &caption);
        } else {
            OnEdited(info.item.iItem, nullptr);
        }
        // The caption is already stored, so the control is told not to apply its own text, which
        // would also overwrite a caption the handler had set.
        return FALSE;
    }
    case NM_DBLCLK:
        if (OnDoubleClick) OnDoubleClick();
        return 0;
    case LVN_KEYDOWN:
        if (OnKeyDown) OnKeyDown(reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey);
        return 0;
    default: return 0;
    }
}

// ----- tree view

TMOXTreeView::TMOXTreeView(HWND parent, int id)
{
    MOXEnsureCommonControls();
    Handle = MOXCreateControl(WS_EX_CLIENTEDGE, WC_TREEVIEWW,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                      TVS_FULLROWSELECT | TVS_SHOWSELALWAYS,
                              parent, id);
}

TMOXTreeView::~TMOXTreeView()
{
    if (Handle) DestroyWindow(Handle);
}

// A null parent puts the item at the top level. Siblings keep the order in which they are added,
// and data comes back from GetData.
HTREEITEM TMOXTreeView::Add(HTREEITEM parent, const tZELString& text, LPARAM data)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(MOXWide(text));
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(
            SendMessageW(Handle, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TMOXTreeView::Clear()
{
    SendMessageW(Handle, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

tZELString TMOXTreeView::GetText(HTREEITEM item) const
{
    // Zeroed, so a failed request gives an empty text. At most 1023 characters are returned.
    wchar_t text[1024] = {};
    TVITEMW info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = static_cast<int>(std::size(text));
    SendMessageW(Handle, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    return MOXFromWide(text);
}

void TMOXTreeView::SetText(HTREEITEM item, const tZELString& text)
{
    TVITEMW info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = const_cast<wchar_t*>(MOXWide(text));
    SendMessageW(Handle, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
}

LPARAM TMOXTreeView::GetData(HTREEITEM item) const
{
    TVITEMW info{};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    // A failed request gives 0, the same as an item whose data is 0.
    if (!SendMessageW(Handle, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return 0;
    return info.lParam;
}

HTREEITEM TMOXTreeView::GetSelected() const
{
    return TreeView_GetSelection(Handle);
}

void TMOXTreeView::Select(HTREEITEM item)
{
    TreeView_SelectItem(Handle, item);
}

// Lists the items from top to bottom, each parent before its children, whether expanded or not.
// For A with children A1 and A2, followed by B, the result is A, A1, A2, B.
std::vector<HTREEITEM> TMOXTreeView::GetItems() const
{
    std::vector<HTREEITEM> items;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM item = TreeView_GetRoot(Handle); item;) {
        items.push_back(item);
        if (HTREEITEM child = TreeView_GetChild(Handle, item)) {
            // pending holds the ancestors whose next siblings are still to be visited.
            pending.push_back(item);
            item = child;
            continue;
        }
        HTREEITEM next = TreeView_GetNextSibling(Handle, item);
        // After a last child the walk climbs until an ancestor has a next sibling. After A2, A is
        // taken from pending and leads to B; with pending empty and no sibling found, the walk
        // ends.
        while (!next && !pending.empty()) {
            next = TreeView_GetNextSibling(Handle, pending.back());
            pending.pop_back();
        }
        item = next;
    }
    return items;
}

void TMOXTreeView::ExpandAll()
{
    for (HTREEITEM item : GetItems())
        if (TreeView_GetChild(Handle, item)) TreeView_Expand(Handle, item, TVE_EXPAND);
}

void TMOXTreeView::BeginUpdate()
{
    BeginControlUpdate(Handle, UpdateCount);
}

void TMOXTreeView::EndUpdate()
{
    EndControlUpdate(Handle, UpdateCount);
}

LRESULT TMOXTreeView::Notify(const NMHDR& header)
{
    // The handler gets the newly selected item, not the one left.
    if (header.code == TVN_SELCHANGEDW && OnChange)
        OnChange(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem);
    return 0;
}

} // namespace MOX
