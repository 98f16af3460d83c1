// The tables embedded in a test executable; apart from the rest of the kit,
// so that programs without embedded data can use the kit too.

#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestTables.h"

namespace ZELTest {

std::vector<tRecord> ReadTable(std::string_view name)
{
    return ReadTableText(MoxTestData(name), name);
}

} // namespace ZELTest
