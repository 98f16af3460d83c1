// The region node pool after the at-exit list: the held node goes back and
// the pool is released once no region holds nodes (a process of its own, as
// the list runs once).

#include "core/base/MOXAtExit.h"
#include "core/visual/MOXComplexRect.h"

#include <gtest/gtest.h>

using namespace MOX;

TEST(MOXRegionPool, ReleasedByExitProcessing)
{
    {
        tMOXComplexRect r;
        r.Unite({0, 0, 5, 5});
        r.Unite({10, 10, 15, 15});
    }
    EXPECT_EQ(MOXGetRegionRectPoolTotal(), 256);
    tMOXComplexRect kept;
    kept.Unite({0, 0, 1, 1});
    MOXRunAtExitHandlers();
    // A region alive at exit keeps the pool until it goes.
    EXPECT_EQ(MOXGetRegionRectPoolTotal(), 256);
    kept.Clear();
    EXPECT_EQ(MOXGetRegionRectPoolTotal(), 0);
    // Regions made afterwards take a pool of their own and give it back.
    {
        tMOXComplexRect late;
        late.Unite({0, 0, 2, 2});
        EXPECT_EQ(MOXGetRegionRectPoolTotal(), 256);
    }
    EXPECT_EQ(MOXGetRegionRectPoolTotal(), 0);
}
