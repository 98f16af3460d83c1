// Interning through the global string map.

#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELHashTable.h"

#include <gtest/gtest.h>

using namespace ZEL;

namespace {

// Checks that strings of equal text passed through the global map come back as one shared object,
// the first one the map saw. The fixture holds a reference to the map around each of its tests,
// while the last test runs without the fixture and expects its argument back unhashed. Sharing is
// judged by comparing object addresses, not texts.
class ZELGlobalStringMap : public ::testing::Test
{
protected:
    void SetUp() override { ZELGlobalStringMapAddRef(); }
    void TearDown() override { ZELGlobalStringMapRelease(); }
};

// Adds no reference, so the pointer serves only for comparing identity while some string still
// holds the object.
tZELVariantString* Object(const tZELString& s)
{
    return s.AsVariantStringNoAddRef();
}

TEST_F(ZELGlobalStringMap, EqualTextsShareOneObject)
{
    tZELString first(u"memberName"), second(u"memberName");
    // The two strings must start as separate objects, or the equalities below would prove nothing.
    ASSERT_NE(Object(first), Object(second));
    tZELString a = ZELMapGlobalStringMap(first);
    tZELString b = ZELMapGlobalStringMap(second);
    EXPECT_EQ(Object(a), Object(first));
    EXPECT_EQ(Object(b), Object(first));
    EXPECT_EQ(*b.GetHint(), ZELHashString(second));
    EXPECT_NE(*b.GetHint(), 0u);
}

TEST_F(ZELGlobalStringMap, RarelyUsedStringsDropOut)
{
    tZELString kept(u"kept"), dropped(u"dropped");
    ZELMapGlobalStringMap(kept);
    ZELMapGlobalStringMap(dropped);
    // Adds as many new texts as the map's limit. "kept" is looked up again at 0, 1000, 2000 and so
    // on, which keeps it recent, while "dropped" ages out.
    for (zel_int i = 0; i < static_cast<zel_int>(ZELGlobalStringMapLimit); ++i) {
        ZELMapGlobalStringMap(tZELString(i));
        if (i % 1000 == 0) ZELMapGlobalStringMap(tZELString(u"kept")); // in use
    }
    tZELString again(u"dropped");
    // Getting the new object back shows that the old entry was gone, since otherwise the object of
    // dropped would be returned.
    EXPECT_EQ(Object(ZELMapGlobalStringMap(again)), Object(again)) << "no longer in the map";
    EXPECT_EQ(Object(ZELMapGlobalStringMap(tZELString(u"kept"))), Object(kept));
}

TEST_F(ZELGlobalStringMap, ReferencesAreCounted)
{
    tZELString first(u"counted");
    ZELMapGlobalStringMap(first);
    // The extra reference is taken and given back while the fixture still holds its own, so the
    // map and its entries must survive.
    ZELGlobalStringMapAddRef();
    ZELGlobalStringMapRelease();
    EXPECT_EQ(Object(ZELMapGlobalStringMap(tZELString(u"counted"))), Object(first));
}

TEST(ZELGlobalStringMapAbsent, ReturnsItsArgument)
{
    tZELString s(u"unmapped");
    tZELString r = ZELMapGlobalStringMap(s);
    EXPECT_EQ(Object(r), Object(s));
    EXPECT_EQ(*s.GetHint(), 0u) << "nothing is hashed without a map";
    ZELGlobalStringMapRelease(); // without a map: nothing happens
}

} // namespace
