// The layer tree: construction and defaults, types, the dump, the rules of
// the tree, visibility and geometry, the order of siblings and the exchange
// of layers, and a model of all of it under random changes.

#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXLayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

// Empty lines and lines starting with '#' are dropped, so the data files may hold comments and
// spacing. The lines that are kept are unchanged, including their leading blanks.
std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

using tLayerTreeTest = tLayerTest;

TEST_F(tLayerTreeTest, PrimaryAndChildStartWithTheirDefaults)
{
    // This is set before the layers are made, and the "hold alpha" row then expects 1 for both of
    // them.
    MOXGetSubsystemSettings().LayerHoldAlphaDefault = true;
    tZELNI_BaseLayer* primary = NewLayer(nullptr, "P");
    tZELNI_BaseLayer* child = NewLayer(primary, "C");

    // A row pairs one getter with the value expected from the primary layer and the one expected
    // from its child. Everything is widened to 64 bits, so flags, enums and colours share one
    // type. A colour of 0xFFFFFFFF has to arrive as 4294967295; a getter returning it as a signed
    // 32-bit number would give -1 and fail.
    struct tRow
    {
        const char* Field;
        std::function<zel_int64(tZELNI_BaseLayer*)> Read;
        zel_int64 Primary;
        zel_int64 Child;
    };
    const tRow rows[] = {
            {"visible", [](auto* l) { return l->GetVisible(); }, 1, 0},
            {"opacity", [](auto* l) { return l->GetOpacity(); }, 255, 255},
            {"type", [](auto* l) { return l->GetType(); }, ltOpaque, ltAlpha},
            {"display type", [](auto* l) { return l->GetDisplayType(); }, ltOpaque, ltAlpha},
            {"draw face", [](auto* l) { return l->GetDrawFace(); }, dfOpaque, dfAlpha},
            {"face", [](auto* l) { return l->GetFace(); }, dfAuto, dfAuto},
            {"neutral colour", [](auto* l) { return l->GetNeutralColor(); }, 0xFFFFFFFF, 0xFFFFFF},
            {"type neutral colour", [](auto* l) { return l->GetTypeNeutralColor(); }, 0xFFFFFFFF,
             0xFFFFFF},
            {"hit threshold", [](auto* l) { return l->GetHitThreshold(); }, 0, 16},
            {"hit type", [](auto* l) { return l->GetHitType(); }, 0, 0},
            {"left", [](auto* l) { return l->GetLeft(); }, 0, 0},
            {"top", [](auto* l) { return l->GetTop(); }, 0, 0},
            {"width", [](auto* l) { return l->GetWidth(); }, 32, 32},
            {"height", [](auto* l) { return l->GetHeight(); }, 32, 32},
            {"primary", [](auto* l) { return l->IsPrimary(); }, 1, 0},
            {"has image", [](auto* l) { return l->HasImage(); }, 1, 1},
            {"can have image", [](auto* l) { return l->GetCanHaveImage(); }, 1, 1},
            {"image pixel", [](auto* l) { return l->GetMainPixel(31, 31); }, 0x00FFFFFF,
             0x00FFFFFF},
            {"image width", [](auto* l) { return l->GetImageWidth(); }, 32, 32},
            {"clip right", [](auto* l) { return l->GetClipRect().right; }, 32, 32},
            {"clip bottom", [](auto* l) { return l->GetClipRect().bottom; }, 32, 32},
            {"hold alpha", [](auto* l) { return l->GetHoldAlpha(); }, 1, 1},
            {"image modified", [](auto* l) { return l->GetImageModified(); }, 1, 1},
            {"font changed", [](auto* l) { return l->GetFontChanged(); }, 1, 1},
            {"enabled", [](auto* l) { return l->GetEnabled(); }, 1, 1},
            {"focusable", [](auto* l) { return l->GetFocusable(); }, 0, 0},
            {"join focus chain", [](auto* l) { return l->GetJoinFocusChain(); }, 1, 1},
            {"show parent hint", [](auto* l) { return l->GetShowParentHint(); }, 1, 1},
            {"cached", [](auto* l) { return l->GetCached(); }, 0, 0},
            {"absolute order mode", [](auto* l) { return l->GetAbsoluteOrderMode(); }, 0, 0},
            {"order", [](auto* l) { return l->GetOrderIndex(); }, 0, 0},
            {"overall order", [](auto* l) { return l->GetOverallOrderIndex(); }, 0, 1},
    };
    // The field name goes into the message because all rows share these two checks and the line
    // number alone would not tell which getter failed.
    for (const tRow& row : rows) {
        EXPECT_EQ(row.Read(primary), row.Primary) << "primary " << row.Field;
        EXPECT_EQ(row.Read(child), row.Child) << "child " << row.Field;
    }
    EXPECT_EQ(child->GetParent(), primary);
    EXPECT_EQ(child->GetManager(), primary->GetManager());
    EXPECT_TRUE(child->GetActionOwner().Is(Window, Window));
    // The whole record is compared, so a further call left in it by making the child would fail
    // here as well as a missing one.
    EXPECT_EQ(Manager().Calls, (std::vector<std::string>{"attach ", "register -"}));
    // The count is taken after the table has read pixels from both layers, so it also shows that
    // reading a pixel leaves the buffer shared.
    EXPECT_EQ(primary->GetMainImage()->GetBitmap().GetRefCount(), 3)
            << "the holder's bitmap and both layers share one buffer";
}

// Three kinds of answer are told apart: a lone argument gives an error number, a wrong object
// gives the text of the thrown message, and success gives "0". The window is checked before the
// parent, as the row with two void arguments shows: it reports the window.
TEST_F(tLayerTreeTest, ConstructorArgumentsAreChecked)
{
    tZELNI_BaseLayer* primary = NewLayer(nullptr, "P");
    // An array is a valid script object that is neither a window nor a layer, so it reaches the
    // check of the object's class and not just a check for void.
    iZELDispatch2* array = ZELCreateArrayObject();
    const struct
    {
        std::vector<tZELVariant> Args;
        std::string Answer;
    } rows[] = {
            {{tZELVariant(Window, Window)}, "-1004"},
            {{tZELVariant(), tZELVariant()}, "error: " + Message(MOXSpecifyWindow)},
            {{tZELVariant(array, array), tZELVariant()}, "error: " + Message(MOXSpecifyWindow)},
            {{tZELVariant(Window, Window), tZELVariant(Window, Window)},
             "error: " + Message(MOXSpecifyLayer)},
            {{tZELVariant(Window, Window), tZELVariant(primary->GetOwner(), primary->GetOwner())},
             "0"},
    };
    // From here on the array is used only through the variants in the rows, so the reference from
    // its creation can go before the loop.
    array->Release();
    for (const auto& row : rows)
        EXPECT_EQ(Construct(row.Args), row.Answer);
    EXPECT_EQ(primary->GetChildrenCount(), 0) << "the layer made last has gone again";
}

TEST_F(tLayerTreeTest, TypesSetTheirColoursImagesAndFaces)
{
    tZELNI_BaseLayer* primary = NewLayer(nullptr, "P");
    // A data line has seven columns split by blanks: type, display type, whether an image is
    // allowed, whether there is one, neutral colour, draw face and type name. The numbers are
    // decimal except the colour, which is read as text and converted from base 16 below.
    for (const std::string& line : Lines(MoxTestData("layer_types.tsv"))) {
        std::istringstream in(line);
        zel_int type, display, can, has, face;
        std::string neutral, name;
        in >> type >> display >> can >> has >> neutral >> face >> name;
        // Each row gets a new layer, so an image dropped or a face chosen by one type cannot
        // colour the result of the next.
        tZELNI_BaseLayer* layer = NewLayer(primary);
        // Writing a province pixel makes sure there is a province image before the type changes.
        // Otherwise the later check could not tell an image that was dropped from one that was
        // never made.
        layer->SetProvincePixel(0, 0, 1);
        layer->SetType(type);
        EXPECT_EQ(layer->GetType(), type);
        EXPECT_EQ(layer->GetDisplayType(), display) << type;
        EXPECT_EQ(layer->GetCanHaveImage(), can != 0) << type;
        EXPECT_EQ(layer->HasImage(), has != 0) << type;
        // The province image shares the fate of the main image: the same column answers for both.
        EXPECT_EQ(layer->GetProvinceImage() != nullptr, has != 0) << type;
        EXPECT_EQ(layer->GetNeutralColor(), std::stoul(neutral, nullptr, 16)) << type;
        EXPECT_EQ(layer->GetTypeNeutralColor(), std::stoul(neutral, nullptr, 16)) << type;
        EXPECT_EQ(layer->GetDrawFace(), face) << type;
        EXPECT_EQ(U8(MOXGetLayerTypeName(type)), name);
    }
    tZELNI_BaseLayer* binder = NewLayer(primary);
    binder->SetType(ltBinder);
    // Asking for an image and using a missing one are refused with different messages, so both
    // paths are tried on the same layer.
    EXPECT_EQ(ErrorOf([&] { binder->SetHasImage(true); }), Message(MOXLayerCannotHaveImage));
    EXPECT_EQ(ErrorOf([&] { binder->GetImageWidth(); }), Message(MOXNotDrawableLayerType));
    // The binder has no image at this point, so this change has to create one. Pixel 0 then shows
    // the fill of a new image and not something left from before.
    binder->SetType(ltAdditive);
    EXPECT_EQ(binder->GetMainPixel(0, 0), 0u) << "a new image takes the neutral colour";
    EXPECT_EQ(binder->GetDefaultOperationMode(), ltAdditive);
    // The face was dfAuto until now, which lets the draw face follow the type. A face set
    // explicitly wins over the type, here additive.
    binder->SetFace(dfMask);
    EXPECT_EQ(binder->GetDrawFace(), dfMask);
}

// Pointers differ from run to run; the dump's text does not otherwise.
std::string MaskPointers(std::string line)
{
    // For each tag the first match in the line is masked, so "(object 0x00AB)" becomes "(object
    // 0x*)". A line without the tag passes unchanged.
    for (const std::string tag : {"(object 0x", "(native 0x"}) {
        const size_t at = line.find(tag);
        if (at == std::string::npos) continue;
        size_t end = at + tag.size();
        // The scan stops at the first character that is not a hex digit, here the closing bracket,
        // so it works for pointers of any width. The cast is needed because std::isxdigit is
        // undefined for negative char values.
        while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end])))
            ++end;
        // Only the digits are replaced. The tag stays, so the comparison still sees that the
        // pointer was printed and where.
        line.replace(at + tag.size(), end - at - tag.size(), "*");
    }
    return line;
}

// The tree is set up to bring out the variable parts of a dump line: an empty name, a negative
// position, a province image, a visible child and an absolute order index. The text is compared in
// two ways, with masked pointers against the golden file and with the real ones for a single line.
TEST_F(tLayerTreeTest, DumpListsTheTreeInOrder)
{
    tZELNI_BaseLayer* primary = NewLayer(nullptr, "");
    primary->SetSize(640, 480);
    tZELNI_BaseLayer* a = NewLayer(primary, "a");
    tZELNI_BaseLayer* b = NewLayer(primary, "b");
    NewLayer(a, "a1")->SetType(28);
    tZELNI_BaseLayer* a2 = NewLayer(a, "a2");
    a2->SetType(40);
    a2->SetBounds({-5, 7, 10, 20});
    a2->SetVisible(true);
    b->SetProvincePixel(0, 0, 3);
    b->SetPosition(100, 200);
    a->SetAbsoluteOrderMode(true);
    a2->SetAbsoluteOrderIndex(9);
    // Building the tree may have logged lines of its own, so the log is emptied and then holds
    // just the dump.
    Log.Lines.clear();
    primary->DumpStructure(0);
    std::vector<std::string> masked;
    for (const std::string& line : Log.Lines)
        masked.push_back(MaskPointers(line));
    EXPECT_EQ(masked, Lines(MoxTestData("layer_dump.golden")));

    // The masking above hides the digits, so this line is rebuilt with the real pointers to check
    // their format.
    const std::string line = U8(primary->GetDumpLine(0));
    std::ostringstream object, native;
    // Pointers are printed in upper case and padded with zeros to two digits a byte, that is 16
    // digits for 8-byte pointers. The "0x" is part of the literal and so stays in lower case.
    // std::setw holds for the next output only, which must be the number.
    object << " (object 0x" << std::uppercase << std::hex << std::setw(2 * sizeof(void*))
           << std::setfill('0') << reinterpret_cast<uintptr_t>(primary->GetOwner()) << ")";
    native << " (native 0x" << std::uppercase << std::hex << std::setw(2 * sizeof(void*))
           << std::setfill('0') << reinterpret_cast<uintptr_t>(primary) << ")";
    EXPECT_EQ(line, "<noname>" + object.str() + native.str() +
                            " (0,0)-(640,480) (640x480) visible index=0 ltOpaque");
}

// All rows work on one tree and the state is checked after each, so a refused call that had
// already changed something is caught at its own row. Later rows also rely on the tree being as it
// was.
TEST_F(tLayerTreeTest, TreeRulesRefuseBeforeChanging)
{
    tZELNI_BaseLayer* primary = NewLayer(nullptr, "P");
    tZELNI_BaseLayer* a = NewLayer(primary, "A");
    tZELNI_BaseLayer* a1 = NewLayer(a, "A1");
    tZELNI_BaseLayer* a11 = NewLayer(a1, "A11");
    tZELNI_BaseLayer* other = NewLayer(nullptr, "Q", NewWindow());
    // The bounds differ from the defaults in every edge, so a refused move or resize that still
    // took effect would show.
    a->SetBounds({5, 6, 25, 36});

    const struct
    {
        const char* What;
        std::function<void()> Action;
        const zel_char* Message;
    } rows[] = {
            {"own parent", [&] { a->SetParent(a); }, MOXCannotSetParentSelf},
            {"parent in another tree", [&] { a->SetParent(other); },
             MOXCannotMoveToUnderOtherPrimaryLayer},
            {"child as parent", [&] { a->SetParent(a1); }, MOXInvalidParam},
            {"grandchild as parent", [&] { a->SetParent(a11); }, MOXInvalidParam},
            {"primary under its child", [&] { primary->SetParent(a); }, MOXInvalidParam},
            {"primary hidden", [&] { primary->SetVisible(false); }, MOXCannotSetPrimaryInvisible},
            {"primary translucent", [&] { primary->SetOpacity(100); },
             MOXCannotSetPrimaryInvisible},
            {"primary moved", [&] { primary->SetLeft(1); }, MOXCannotMovePrimary},
            {"primary moved down", [&] { primary->SetPosition(0, 1); }, MOXCannotMovePrimary},
            {"negative width", [&] { a->SetWidth(-1); }, MOXInvalidParam},
            {"negative height", [&] { a->SetSize(10, -1); }, MOXInvalidParam},
            {"reversed bounds",
             [&] {
                 // The right edge 4 lies left of the left edge 5, which makes the width -1 while
                 // the height stays valid at 30.
                 a->SetBounds({5, 6, 4, 36});
             },
             MOXInvalidParam},
            {"primary only child moved", [&] { primary->BringToFront(); },
             MOXCannotMovePrimaryOrSiblingless},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ErrorOf(row.Action), Message(row.Message)) << row.What;
        EXPECT_EQ(a->GetParent(), primary) << row.What;
        EXPECT_EQ(a1->GetParent(), a) << row.What;
        // This matters most for the negative height: SetSize(10, -1) has a valid width, yet the
        // width must still be 20 afterwards.
        EXPECT_EQ(Text(a->GetRect()), "5,6-25,36") << row.What;
        EXPECT_TRUE(primary->IsPrimary() && primary->GetVisible()) << row.What;
        EXPECT_EQ(primary->GetOpacity(), 255) << row.What;
    }

    // Opacities are held to 0-255, before the primary layer's rule.
    primary->SetOpacity(300);
    // 300 is first cut to 255, which the primary layer may have, so no error is raised. The 100 in
    // the table lies within the range and was refused.
    EXPECT_EQ(primary->GetOpacity(), 255);
    a->SetOpacity(-20);
    EXPECT_EQ(a->GetOpacity(), 0);
    a->SetOpacity(1000);
    EXPECT_EQ(a->GetOpacity(), 255);

    // Re-parenting appends; detaching keeps the manager.
    a11->SetParent(primary);
    // The list names children from the back to the front, so an appended child becomes the
    // frontmost one.
    EXPECT_EQ(ChildNames(primary), "A A11");
    a11->SetParent(nullptr);
    EXPECT_EQ(ChildNames(primary), "A");
    EXPECT_EQ(a11->GetManager(), primary->GetManager());
    // Having no parent does not make a layer primary. The detached one keeps its manager but does
    // not take over the root of the tree.
    EXPECT_FALSE(a11->IsPrimary());
    // The chain upwards is A1, A, P. The answer is the member of that chain directly below the
    // given ancestor, hence A.
    EXPECT_EQ(a1->FindAncestorBelow(primary), a);
    // A11 was detached and is not above A1, so there is nothing to find. The next checks show that
    // a layer does not count as its own ancestor.
    EXPECT_EQ(a1->FindAncestorBelow(a11), nullptr);
    EXPECT_TRUE(a1->HasAncestor(primary));
    EXPECT_FALSE(a1->HasAncestor(a1));

    zel_int x = 3, y = 4;
    a1->SetPosition(10, 20);
    // The offsets of the layer and its parent add up: x is 3 + 10 + 5 = 18 and y is 4 + 20 + 6 =
    // 30. FromPrimary subtracts the same offsets and must give back 3 and 4.
    a1->ToPrimary(x, y);
    EXPECT_EQ(x, 18);
    EXPECT_EQ(y, 30);
    a1->FromPrimary(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST_F(tLayerTreeTest, ChildrenArrayFollowsTheList)
{
    tZELNI_BaseLayer* primary = NewLayer(nullptr, "P");
    tZELNI_BaseLayer* a = NewLayer(primary, "A");
    tZELNI_BaseLayer* b = NewLayer(primary, "B");
    // The array is asked for again at each call, so the comparisons after a move and after a
    // detachment see what the layer hands out then, not an earlier copy.
    auto items = [&] {
        iZELDispatch2* array = primary->GetChildrenArray();
        std::vector<iZELDispatch2*> objects;
        const zel_int count = ZELGetArrayElementCount(array);
        std::vector<tZELVariant> values(count);
        ZELCopyArrayElementTo(array, values.data(), 0, count);
        // The pointers are only compared with the owners of the layers, so no references are taken
        // and none need releasing.
        for (const tZELVariant& v : values)
            objects.push_back(v.AsObjectNoAddRef());
        return objects;
    };
    EXPECT_EQ(items(), (std::vector<iZELDispatch2*>{a->GetOwner(), b->GetOwner()}));
    // The front is the end of the list, so A moves behind B in the array.
    a->BringToFront();
    EXPECT_EQ(items(), (std::vector<iZELDispatch2*>{b->GetOwner(), a->GetOwner()}));
    b->SetParent(nullptr);
    EXPECT_EQ(items(), (std::vector<iZELDispatch2*>{a->GetOwner()}));
}

TEST_F(tLayerTreeTest, ComputeRegionsSplitsWhatOneSourceCovers)
{
    tZELNI_BaseLayer* primary = NewLayer(nullptr, "P");
    primary->SetSize(100, 100);
    tZELNI_BaseLayer* a = NewLayer(primary, "A");
    a->SetBounds({10, 10, 40, 40});
    a->SetVisible(true);
    tZELNI_BaseLayer* hidden = NewLayer(primary, "H");
    hidden->SetBounds({50, 50, 90, 90});
    // The rectangles form a ring, so the walk ends when the next one is the first again. An empty
    // region has no first rectangle and gives an empty text. The texts are sorted because the
    // order in the ring is not part of what is tested.
    auto regionText = [](tMOXComplexRect& region) {
        std::vector<std::string> rects;
        for (const tMOXRegionRect* r = region.GetFirst(); r;) {
            rects.push_back(Text(*r));
            r = r->Next == region.GetFirst() ? nullptr : r->Next;
        }
        std::sort(rects.begin(), rects.end());
        std::string text;
        for (const std::string& s : rects)
            text += s + " ";
        return text;
    };
    primary->ComputeRegions();
    EXPECT_TRUE(primary->GetRegionsValid());
    // Within A's bounds both the primary image and A contribute, so that area has several sources.
    // The hidden layer adds nothing although it has bounds.
    EXPECT_EQ(regionText(primary->GetMultiSourceRegion()), "10,10-40,40 ");
    EXPECT_EQ(primary->GetSingleSourceRegion().GetBound().right, 100);

    // More than 30 visible children: their bounding box.
    for (zel_int i = 0; i < 31; ++i) {
        tZELNI_BaseLayer* c = NewLayer(primary);
        // The children form two columns of single pixels. The last one, i = 30, covers
        // 60,75-61,76, and the odd ones reach x = 62. Together with A, which starts at 10,10, the
        // box is 10,10-62,76.
        c->SetBounds({60 + i % 2, 60 + i / 2, 61 + i % 2, 61 + i / 2});
        c->SetVisible(true);
    }
    // Showing or adding children makes the stored regions stale. They stay so until ComputeRegions
    // is called again.
    EXPECT_FALSE(primary->GetRegionsValid());
    primary->ComputeRegions();
    EXPECT_EQ(regionText(primary->GetMultiSourceRegion()), "10,10-62,76 ");

    // Without an image: one opaque child of the same type stands alone.
    tZELNI_BaseLayer* binder = NewLayer(primary, "B");
    // A binder has no image of its own, so a child can be the sole source of an area here. Under
    // the primary layer the parent's image would always take part.
    binder->SetType(ltBinder);
    binder->SetSize(50, 50);
    tZELNI_BaseLayer* alone = NewLayer(binder);
    alone->SetType(ltBinder);
    alone->SetBounds({0, 0, 20, 20});
    alone->SetVisible(true);
    // This child keeps the default type, so it is not opaque. It takes x = 10 to 20 away from the
    // other child's area, and the part that it covers alone does not become single-source either.
    tZELNI_BaseLayer* over = NewLayer(binder);
    over->SetBounds({10, 0, 30, 20});
    over->SetVisible(true);
    binder->ComputeRegions();
    EXPECT_EQ(regionText(binder->GetSingleSourceRegion()), "0,0-10,20 ");
    zel_int area = 0;
    tMOXComplexRect& multi = binder->GetMultiSourceRegion();
    // How the remaining area is cut into rectangles is left open, so only the sum is checked: 2500
    // - 200 = 2300.
    for (const tMOXRegionRect* r = multi.GetFirst(); r;) {
        area += r->GetWidth() * r->GetHeight();
        r = r->Next == multi.GetFirst() ? nullptr : r->Next;
    }
    EXPECT_EQ(area, 50 * 50 - 10 * 20);
}

// ----- order

struct tOrderRow
{
    // The text is for messages only. Order is the list after the action, from back to front. An
    // empty Error means that the action must succeed.
    const char* What;
    // On children A B C D of P.
    std::function<void(std::map<std::string, tZELNI_BaseLayer*>&)> Action;
    const char* Order;
    std::string Error;
};

// "Before" means nearer to the front and thus later in the list: B before D gives A C D B, and D
// behind A gives D A B C. Indexes outside the list are pulled to its ends. The last row sets an
// absolute index without switching the mode on first.
TEST_F(tLayerTreeTest, ListMovesPlaceLayersAmongSiblings)
{
    const tOrderRow rows[] = {
            {"before a later one", [](auto& l) { l["B"]->MoveBefore(l["D"]); }, "A C D B", ""},
            {"before an earlier one", [](auto& l) { l["D"]->MoveBefore(l["A"]); }, "A D B C", ""},
            {"behind an earlier one", [](auto& l) { l["D"]->MoveBehind(l["A"]); }, "D A B C", ""},
            {"behind a later one", [](auto& l) { l["A"]->MoveBehind(l["C"]); }, "B A C D", ""},
            {"order below 0", [](auto& l) { l["C"]->SetOrderIndex(-5); }, "C A B D", ""},
            {"order past the end", [](auto& l) { l["A"]->SetOrderIndex(1000); }, "B C D A", ""},
            {"to the back", [](auto& l) { l["D"]->BringToBack(); }, "D A B C", ""},
            {"to the front", [](auto& l) { l["B"]->BringToFront(); }, "A C D B", ""},
            {"before itself", [](auto& l) { l["A"]->MoveBefore(l["A"]); }, "A B C D",
             Message(MOXCannotMoveNextToSelfOrNotSiblings)},
            {"behind a stranger", [](auto& l) { l["A"]->MoveBehind(l["P"]); }, "A B C D",
             Message(MOXCannotMoveNextToSelfOrNotSiblings)},
            {"absolute: B to 5",
             [](auto& l) {
                 // The keys start as 0, 1, 2, 3. Giving C the key 7 takes it past D, and giving D
                 // the key 8 takes D past C again, so the list reads A B C D with keys 0, 1, 7, 8.
                 // B with 5 then still fits between A and C.
                 l["P"]->SetAbsoluteOrderMode(true);
                 l["C"]->SetAbsoluteOrderIndex(7);
                 l["D"]->SetAbsoluteOrderIndex(8);
                 l["B"]->SetAbsoluteOrderIndex(5);
             },
             "A B C D", ""},
            {"absolute: B to 9",
             [](auto& l) {
                 // The setup is the same as in the row before, but 9 is above every other key, so
                 // B goes to the end.
                 l["P"]->SetAbsoluteOrderMode(true);
                 l["C"]->SetAbsoluteOrderIndex(7);
                 l["D"]->SetAbsoluteOrderIndex(8);
                 l["B"]->SetAbsoluteOrderIndex(9);
             },
             "A C D B", ""},
            {"absolute: D to 0", [](auto& l) { l["D"]->SetAbsoluteOrderIndex(0); }, "D A B C", ""},
    };
    for (const tOrderRow& row : rows) {
        // Every row starts from a new A B C D, so the expected orders do not depend on the rows
        // before.
        std::map<std::string, tZELNI_BaseLayer*> l;
        l["P"] = NewLayer(nullptr, "P");
        for (const char* name : {"A", "B", "C", "D"})
            l[name] = NewLayer(l["P"], name);
        EXPECT_EQ(ErrorOf([&] { row.Action(l); }), row.Error) << row.What;
        EXPECT_EQ(ChildNames(l["P"]), row.Order) << row.What;
        // The index that each child reports must match its position, also after a refused move.
        // This would catch indexes left stale when the list was changed.
        for (zel_int i = 0; i < 4; ++i)
            EXPECT_EQ(l["P"]->GetChildAt(i)->GetOrderIndex(), i) << row.What;
    }
}

TEST_F(tLayerTreeTest, AbsoluteOrderModeNumbersAndKeepsChildren)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    tZELNI_BaseLayer* a = NewLayer(p, "A");
    tZELNI_BaseLayer* b = NewLayer(p, "B");
    // Switching the mode on numbers the children by their present positions.
    p->SetAbsoluteOrderMode(true);
    EXPECT_EQ(a->GetAbsoluteOrderIndex(), 0);
    EXPECT_EQ(b->GetAbsoluteOrderIndex(), 1);
    b->SetAbsoluteOrderIndex(7);
    // The last key is 7, so the new child gets 8 and not its position, which is 2.
    tZELNI_BaseLayer* c = NewLayer(p, "C");
    EXPECT_EQ(c->GetAbsoluteOrderIndex(), 8) << "a new child follows the last one";

    // The sibling check fails after the mode was switched off.
    EXPECT_EQ(ErrorOf([&] { a->MoveBefore(a); }), Message(MOXCannotMoveNextToSelfOrNotSiblings));
    EXPECT_FALSE(p->GetAbsoluteOrderMode());
    // With the mode off the key is again the position: C is third, so its 8 has become 2.
    EXPECT_EQ(c->GetAbsoluteOrderIndex(), 2);
    EXPECT_EQ(ErrorOf([&] { p->SetAbsoluteOrderIndex(1); }),
              Message(MOXCannotMovePrimaryOrSiblingless));
    // A is the parent of this layer and not a sibling, yet the message is the one for a layer
    // without siblings. That check therefore comes before the one on the target.
    tZELNI_BaseLayer* only = NewLayer(a, "only");
    EXPECT_EQ(ErrorOf([&] { only->MoveBehind(a); }), Message(MOXCannotMovePrimaryOrSiblingless));
}

// The order is parent first, then its children from back to front: P, A, A1, B are 0 to 3. The
// argument of the two step methods decides whether a walk past the end wraps around or gives null.
TEST_F(tLayerTreeTest, OverallOrderWalksTheTreeInPreOrder)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    tZELNI_BaseLayer* a = NewLayer(p, "A");
    tZELNI_BaseLayer* a1 = NewLayer(a, "A1");
    tZELNI_BaseLayer* b = NewLayer(p, "B");
    EXPECT_EQ(b->GetOverallOrderIndex(), 3);
    // A1 has neither children nor a later sibling, so the step has to climb to A and go on with
    // A's next sibling.
    EXPECT_EQ(a1->NextInOverallOrder(false), b);
    EXPECT_EQ(b->NextInOverallOrder(false), nullptr);
    EXPECT_EQ(b->NextInOverallOrder(true), p);
    EXPECT_EQ(p->PrevInOverallOrder(false), nullptr);
    EXPECT_EQ(p->PrevInOverallOrder(true), b);
    b->BringToBack();
    // The subtree of A moves as a whole: the order is now P, B, A, A1. This also shows that the
    // overall indexes are renewed after a move.
    EXPECT_EQ(a1->GetOverallOrderIndex(), 3);
    EXPECT_EQ(a->PrevInOverallOrder(false), b);
}

// Each row starts from P:A B, A:A1 A2 and B:B1. With false, the children go along with the
// exchanged layers; with true, they stay at the places, so in the second row B takes over A1 and
// A2. If one layer is above the other, the upper one ends up below the lower one.
TEST_F(tLayerTreeTest, ExchangeSwapsPlacesInTheTree)
{
    struct tRow
    {
        const char* What;
        std::function<void(std::map<std::string, tZELNI_BaseLayer*>&)> Action;
        // Each layer as "name(parent) children..." for P, A, B, A1, A2, B1.
        const char* Tree;
    };
    const tRow rows[] = {
            {"siblings", [](auto& l) { l["A"]->Exchange(l["B"], false); },
             "P:B A|A:A1 A2|B:B1|A1:|A2:|B1:"},
            {"siblings keeping children", [](auto& l) { l["A"]->Exchange(l["B"], true); },
             "P:B A|A:B1|B:A1 A2|A1:|A2:|B1:"},
            {"with its parent", [](auto& l) { l["A1"]->Exchange(l["A"], false); },
             "P:A1 B|A:A2|B:B1|A1:A|A2:|B1:"},
            {"with its own child keeping children",
             [](auto& l) { l["A"]->Exchange(l["A1"], true); }, "P:A1 B|A:|B:B1|A1:A A2|A2:|B1:"},
            {"with the primary layer", [](auto& l) { l["P"]->Exchange(l["B"], false); },
             "P:A|A:A1 A2|B:B1 P|A1:|A2:|B1:"},
            {"unrelated", [](auto& l) { l["A1"]->Exchange(l["B1"], false); },
             "P:A B|A:B1 A2|B:A1|A1:|A2:|B1:"},
    };
    for (const tRow& row : rows) {
        std::map<std::string, tZELNI_BaseLayer*> l;
        l["P"] = NewLayer(nullptr, "P");
        l["A"] = NewLayer(l["P"], "A");
        l["B"] = NewLayer(l["P"], "B");
        l["A1"] = NewLayer(l["A"], "A1");
        l["A2"] = NewLayer(l["A"], "A2");
        l["B1"] = NewLayer(l["B"], "B1");
        row.Action(l);
        std::string tree;
        for (const char* name : {"P", "A", "B", "A1", "A2", "B1"})
            tree += std::string(tree.empty() ? "" : "|") + name + ":" + ChildNames(l[name]);
        EXPECT_EQ(tree, row.Tree) << row.What;
        zel_int primaries = 0;
        for (auto& [name, layer] : l)
            primaries += layer->IsPrimary();
        // After P changes places with B, P must have lost the role and B must have taken it; two
        // primaries or none would both fail.
        EXPECT_EQ(primaries, 1) << row.What;
        for (auto& [name, layer] : l)
            if (layer->IsPrimary()) {
                // The layers other than P are hidden by default, so B must have been made visible
                // when it became the primary layer.
                EXPECT_TRUE(layer->GetVisible()) << row.What;
            }
    }
}

// ----- a model under random changes

// The plain model: parents and ordered children lists.
struct tModel
{
    std::map<int, int> Parent; // -1 for the primary layer
    std::map<int, std::vector<int>> Children;

    // Takes a layer out of its parent's list but leaves its Parent entry as it was. The caller
    // must call this before writing the new parent, and not for layer 0, which is in no list.
    void Remove(int id)
    {
        auto& siblings = Children[Parent[id]];
        siblings.erase(std::find(siblings.begin(), siblings.end(), id));
    }
    // The search starts at the parent, so a layer is not its own ancestor. It ends at the -1 above
    // the primary layer.
    bool IsAncestor(int ancestor, int id)
    {
        for (int p = Parent[id]; p >= 0; p = Parent[p])
            if (p == ancestor) return true;
        return false;
    }
    // Lists a layer before its children, and these from back to front, which is the overall order.
    // Looking up a leaf adds an empty list to the map while outer calls are still looping;
    // std::map keeps references to its other entries valid, so these loops are not disturbed.
    void PreOrder(int id, std::vector<int>& out)
    {
        out.push_back(id);
        for (int c : Children[id])
            PreOrder(c, out);
    }
};

// Each step makes one random change to the real tree and to the model, then compares the two in
// full. Layer i is number i in both, and number 0 stays the primary layer because the steps that
// move layers pick from 1 upwards.
TEST_F(tLayerTreeTest, RandomChangesKeepTheTreeAsAModelExpects)
{
    constexpr int kLayers = 12;
    std::vector<tZELNI_BaseLayer*> layers;
    tModel model;
    layers.push_back(NewLayer(nullptr, "0"));
    model.Parent[0] = -1;
    for (int i = 1; i < kLayers; ++i) {
        layers.push_back(NewLayer(layers[0], std::to_string(i).c_str()));
        model.Parent[i] = 0;
        model.Children[0].push_back(i);
    }
    // A layer that is not in the vector gives 12, which no entry of the model has, so a stray
    // layer such as "extra" would show up as a mismatch.
    auto id = [&](tZELNI_BaseLayer* l) {
        return int(std::find(layers.begin(), layers.end(), l) - layers.begin());
    };

    // While a walk marks children, every update makes the manager add a
    // layer and take it away again.
    tRecordingLayerManager& manager =
            *static_cast<tRecordingLayerManager*>(layers[0]->GetManager());
    bool inWalk = false;
    manager.OnCall = [&](const char* call, tZELNI_BaseLayer*) {
        if (!inWalk || std::string(call) != "update") return;
        // The flag is down while the extra layer comes and goes, because updates caused by that
        // would otherwise enter this callback again and again.
        inWalk = false;
        tZELNI_BaseLayer* extra = NewLayer(layers[0], "extra");
        extra->SetVisible(true);
        Release(extra);
        inWalk = true;
    };

    // std::mt19937 gives the same numbers for the same seed, so the step in a failure message
    // helps to find the change that caused it.
    std::mt19937 random(20261215);
    // Gives a number from the argument up to 11: pick(1) leaves out the primary layer and pick(0)
    // includes it.
    auto pick = [&](int from) { return from + int(random() % (kLayers - from)); };
    for (int step = 0; step < 600; ++step) {
        const int l = pick(1);
        tZELNI_BaseLayer* layer = layers[l];
        switch (random() % 10) {
        case 0: { // re-parent, refused for cycles
            const int p = pick(0);
            // A layer cannot go under itself or under one of its descendants, as either would
            // close a cycle. For these picks an error is expected and the model stays as it is.
            const bool refused = p == l || model.IsAncestor(l, p);
            const std::string error = ErrorOf([&] { layer->SetParent(layers[p]); });
            EXPECT_EQ(error.empty(), !refused) << step;
            if (!refused) {
                // This also runs when p already is the parent. The model then moves the layer to
                // the end of the same list, so that is what SetParent has to do too.
                model.Remove(l);
                model.Parent[l] = p;
                model.Children[p].push_back(l);
            }
            break;
        }
        case 1: { // list move
            auto& siblings = model.Children[model.Parent[l]];
            const int to = int(random() % 7) - 2;
            layer->SetOrderIndex(to);
            siblings.erase(std::find(siblings.begin(), siblings.end(), l));
            // The range is -2 to 4, so both ends get overrun. The limit is the size after the
            // removal: with three siblings, 4 becomes 2, which is the last position once the layer
            // is back.
            siblings.insert(siblings.begin() + std::clamp(to, 0, int(siblings.size())), l);
            break;
        }
        case 2: { // next to a sibling
            auto& siblings = model.Children[model.Parent[l]];
            if (siblings.size() < 2) break;
            int o = siblings[random() % siblings.size()];
            if (o == l) break;
            const bool before = random() % 2;
            if (before)
                layer->MoveBefore(layers[o]);
            else
                layer->MoveBehind(layers[o]);
            siblings.erase(std::find(siblings.begin(), siblings.end(), l));
            // The neighbour is looked up again after the removal, since this may have shifted it.
            // "Before" is the position after it in the list.
            auto at = std::find(siblings.begin(), siblings.end(), o);
            siblings.insert(before ? at + 1 : at, l);
            break;
        }
        case 3: // visibility
            // Visibility and opacity are not kept in the model. The visible counts below are
            // worked out from the layers themselves.
            layer->SetVisible(random() % 2);
            break;
        // The values run from -20 to 279, so both limits of the opacity are overrun at times.
        case 4: layer->SetOpacity(int(random() % 300) - 20); break;
        case 5: layer->SetPosition(int(random() % 50) - 10, int(random() % 50) - 10); break;
        case 6: layer->SetSize(int(random() % 60), int(random() % 60)); break;
        case 7: { // mark the children of a layer while the manager changes the tree
            tZELNI_BaseLayer* parent = layers[pick(0)];
            const std::string before = ChildNames(parent);
            inWalk = true;
            parent->MarkChildrenDirty();
            inWalk = false;
            // The extra layer is added under the primary one, so this comparison is most telling
            // when the parent picked is the primary layer itself.
            EXPECT_EQ(ChildNames(parent), before) << step;
            break;
        }
        case 8: { // absolute order among the siblings
            tZELNI_BaseLayer* parent = layer->GetParent();
            auto& siblings = model.Children[model.Parent[l]];
            const int k = int(random() % 20);
            std::vector<int> keys;
            // The mode is off between steps, so switching it on numbers the siblings from 0. The
            // keys are then read before the call that changes one of them.
            parent->SetAbsoluteOrderMode(true);
            for (int s : siblings)
                keys.push_back(layers[s]->GetAbsoluteOrderIndex());
            layer->SetAbsoluteOrderIndex(k);
            // The model: out of the list, in before the first with a key of
            // at least k (as counted with this layer still in place).
            const int from = int(std::find(siblings.begin(), siblings.end(), l) - siblings.begin());
            int n = 0;
            // Example: siblings 4, 7, 9 have the keys 0, 1, 2 and layer 4 gets key 2. Two keys are
            // smaller, so n is 2. Layer 4 itself was one of those two, and taking it out shifts
            // the rest, so it goes in at 1: 7, 4, 9.
            while (n < int(siblings.size()) && keys[n] < k)
                ++n;
            siblings.erase(siblings.begin() + from);
            siblings.insert(siblings.begin() + (from < n ? n - 1 : n), l);
            // The next step again starts from plain list order, which the moves by index in the
            // other cases rely on.
            parent->SetAbsoluteOrderMode(false);
            break;
        }
        case 9: { // exchange with a layer outside the own line
            const int t = pick(1);
            // Exchanges within one line rebuild the tree in a way that this model does not follow;
            // the table in the exchange test has rows for them.
            if (t == l || model.IsAncestor(l, t) || model.IsAncestor(t, l)) break;
            const int lp = model.Parent[l], tp = model.Parent[t];
            auto indexOf = [&](int id) {
                auto& list = model.Children[model.Parent[id]];
                return int(std::find(list.begin(), list.end(), id) - list.begin());
            };
            auto setOrder = [&](int id, int index) {
                auto& list = model.Children[model.Parent[id]];
                list.erase(list.begin() + indexOf(id));
                list.insert(list.begin() + std::clamp(index, 0, int(list.size())), id);
            };
            // Both positions are noted before the exchange, because the removals and appends below
            // destroy them in the model.
            const int li = indexOf(l), ti = indexOf(t);
            layer->Exchange(layers[t], false);
            model.Remove(l);
            model.Remove(t);
            model.Parent[l] = tp;
            model.Children[tp].push_back(l);
            model.Parent[t] = lp;
            model.Children[lp].push_back(t);
            if (lp == tp) {
                if (li < ti) {
                    // The lower position has to be filled first, as the later insertion then no
                    // longer shifts it. Take a, l, t, d: after the removals and appends it is a,
                    // d, l, t. Putting t at 1 and then l at 2 gives a, t, l, d. The other way
                    // round would end with l at 3.
                    setOrder(t, li);
                    setOrder(l, ti);
                } else {
                    setOrder(l, ti);
                    setOrder(t, li);
                }
            } else {
                setOrder(t, ti);
                setOrder(l, li);
            }
            break;
        }
        }

        // Indexes, the overall order, visible counts, no cycle.
        std::vector<int> pre;
        // No step detaches a layer, so all 12 are reached from the primary one.
        model.PreOrder(0, pre);
        for (int i = 0; i < kLayers; ++i) {
            tZELNI_BaseLayer* node = layers[i];
            EXPECT_EQ(node->GetParent() ? id(node->GetParent()) : -1, model.Parent[i]) << step;
            const auto& kids = model.Children[i];
            // This one has to stop the test: the loop below asks the layer for as many children as
            // the model has.
            ASSERT_EQ(node->GetChildrenCount(), zel_int(kids.size())) << step;
            zel_int shown = 0;
            for (size_t k = 0; k < kids.size(); ++k) {
                EXPECT_EQ(id(node->GetChildAt(zel_int(k))), kids[k]) << step;
                EXPECT_EQ(node->GetChildAt(zel_int(k))->GetOrderIndex(), zel_int(k)) << step;
                // A visible child with opacity 0 does not count as visible here.
                shown += layers[kids[k]]->GetVisible() && layers[kids[k]]->GetOpacity() != 0;
            }
            EXPECT_EQ(node->CountVisibleChildren(), shown) << step;
        }
        for (size_t i = 0; i < pre.size(); ++i)
            EXPECT_EQ(layers[pre[i]]->GetOverallOrderIndex(), zel_int(i)) << step;
        // The last layer in the overall order wraps around to the primary one, and the next check
        // goes the same way backwards.
        EXPECT_EQ(layers[pre.back()]->NextInOverallOrder(true), layers[0]) << step;
        EXPECT_EQ(layers[0]->PrevInOverallOrder(true), layers[pre.back()]) << step;
    }
}

TEST(tObjectListTest, GrowsNullsAndWalksABackupWhileLocked)
{
    // Only the addresses are used, as distinct entries for the list.
    int items[200] = {};
    tObjectList<int> list;
    for (int i = 0; i < 65; ++i)
        list.Add(&items[i]);
    EXPECT_EQ(list.GetCapacity(), 65);
    // The 66th entry does not fit into 65 slots, so the capacity becomes 65 + 65 = 130.
    list.Add(&items[65]);
    EXPECT_EQ(list.GetCapacity(), 130) << "a full list grows to its count + 65";
    list.Remove(&items[3]);
    EXPECT_EQ(list.GetCount(), 66) << "removal leaves a null";
    EXPECT_EQ(list[3], nullptr);
    {
        // The holder lives in its own block, so the lock is gone before the checks that follow it.
        tObjectListSafeLockHolder<int> walk(list);
        EXPECT_EQ(list.GetCount(), 65) << "taking the lock squeezes the nulls out";
        list.Add(&items[100]);
        list.Remove(&items[5]);
        list.Set(0, &items[150]);
        // The walk sees the 65 entries from the moment of locking: neither the added item nor the
        // replaced first one shows.
        EXPECT_EQ(walk.GetCount(), 65);
        EXPECT_EQ(walk[0], &items[0]);
        // Item 3 was squeezed out before, so item 5 stands at index 4. A removal reaches into the
        // walk, unlike an addition, so that the walk does not touch something that has gone.
        EXPECT_EQ(walk[4], nullptr) << "an entry removed during the walk is skipped";
        EXPECT_EQ(walk[64], &items[65]);
    }
    // The changes made during the walk are in the list itself: one added and one removed leaves
    // 65.
    EXPECT_EQ(list.GetActualCount(), 65);
    EXPECT_EQ(list[0], &items[150]);
    // Item 100 was added as entry 66, at index 65. With the null of item 5 squeezed out, it has
    // moved down to 64.
    EXPECT_EQ(list[64], &items[100]);

    // Adding and removing alone reuses the nulls' slots.
    for (int i = 0; i < 500; ++i) {
        // Each round leaves one null and takes one new slot. From 65 entries, 500 rounds would go
        // far beyond 130 slots if the nulls were kept.
        list.Remove(&items[100]);
        list.Add(&items[100]);
    }
    EXPECT_EQ(list.GetCapacity(), 130);
}

TEST_F(tLayerTreeTest, WalksSkipChildrenRemovedAndAddedOnTheWay)
{
    tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
    p->SetSize(100, 100);
    tZELNI_BaseLayer* a = NewLayer(p, "A");
    a->SetVisible(true);
    std::vector<tZELNI_BaseLayer*> children;
    for (const char* name : {"1", "2", "3", "4"}) {
        children.push_back(NewLayer(a, name));
        children.back()->SetVisible(true);
    }

    // Marking: each child's update takes its next sibling out and adds a
    // new visible child; only 1 and 3 are marked.
    zel_int marked = 0;
    // The changes made inside the callback can cause updates themselves. The flag keeps these from
    // being counted and from starting further changes.
    bool busy = false;
    // Moves the layer that follows in the vector over to P, provided it is still a child of A. The
    // last entry has nothing after it and is left alone.
    auto takeNextOut = [&](tZELNI_BaseLayer* layer) {
        for (size_t i = 0; i + 1 < children.size(); ++i)
            if (children[i] == layer && children[i + 1]->GetParent() == a)
                children[i + 1]->SetParent(p);
    };
    Manager().OnCall = [&](const char* call, tZELNI_BaseLayer*) {
        if (busy || std::string(call) != "update") return;
        busy = true;
        ++marked;
        // The callback goes by the count of updates: the first is taken as child 1, which sends 2
        // away, the second as child 3, which sends 4 away.
        takeNextOut(children[marked == 1 ? 0 : 2]);
        NewLayer(a, "new")->SetVisible(true);
        busy = false;
    };
    a->MarkChildrenDirty();
    // 2 and 4 left before their turn came, and the two new children were not part of the walk when
    // it began, although they are visible.
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(ChildNames(a), "1 3 new new");
    EXPECT_EQ(ChildNames(p), "A 2 4");
    Manager().OnCall = nullptr;

    // Invalidation: each child's leaving moves its next sibling away.
    for (size_t i : {1, 3})
        children[i]->SetParent(a);
    EXPECT_EQ(ChildNames(a), "1 3 new new 2 4");
    // The vector is put into the order that the children now have under A, because the callback
    // takes the next entry as the next sibling. The new list is complete before it replaces the
    // old one, so the old entries can still be read here.
    children = {children[0],      children[2], a->GetChildAt(2),
                a->GetChildAt(3), children[1], children[3]};
    Manager().OnCall = [&](const char* call, tZELNI_BaseLayer* layer) {
        if (busy || std::string(call) != "leaving" || layer == a) return;
        busy = true;
        // With the flag up, the call recorded for the sibling's own move does not start another
        // move. Each visited child therefore sends away just one.
        takeNextOut(layer);
        busy = false;
    };
    // The record is emptied so that the list below has only what releasing A caused.
    Manager().Calls.clear();
    Release(a);
    Manager().OnCall = nullptr;
    std::vector<std::string> leaving;
    for (const std::string& call : Manager().Calls)
        if (call.rfind("leaving", 0) == 0) leaving.push_back(call);
    // 3, the second new one and 4 were moved out before the walk got to them, yet each appears
    // once: their leaving is recorded as they move to P.
    EXPECT_EQ(leaving, (std::vector<std::string>{"leaving 1", "leaving 3", "leaving new",
                                                 "leaving new", "leaving 2", "leaving 4"}));
    EXPECT_EQ(ChildNames(p), "3 new 4") << "moved away by the leaving of 1, new and 2";
}

} // namespace
} // namespace MOXTest
