// The memory stream: how its own block grows, a lent block read but never
// written, seeking inside the data only, truncation, and writes that would
// pass 4 GB or find no memory.

#include "core/base/MOXMemoryStream.h"
#include "core/msg/MOXMessages.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

struct tGrowthRow
{
    std::vector<zel_uint> Writes; // byte counts written one after another
    zel_uint Capacity;
};

TEST(MOXMemoryStream, GrowthTable)
{
    const tGrowthRow rows[] = {
            // The first write, even of nothing, takes at least 4096 bytes.
            {{0}, 4096},
            {{100}, 4096},
            // 4096 more are not enough: the capacity becomes the end.
            {{5000}, 5000},
            {{5000, 100}, 9096},
            // A write ending exactly at the capacity grows it.
            {{4095, 1}, 8192},
            {{4096}, 4096},
            {{4096, 0}, 8192},
            // The step by the capacity so far.
            {{65535, 1}, 65535 + 4096},
            {{65536, 1}, 65536 + 16384},
            {{524287, 1}, 524287 + 16384},
            {{524288, 1}, 524288 + 262144},
            {{4194303, 1}, 4194303 + 262144},
            {{4194304, 1}, 4194304 + 2072576},
    };
    for (const tGrowthRow& row : rows) {
        std::string trace;
        for (zel_uint n : row.Writes)
            trace += std::to_string(n) + " ";
        SCOPED_TRACE(trace);
        tMOXMemoryStream s;
        zel_uint total = 0;
        for (zel_uint n : row.Writes) {
            const std::string bytes(n, static_cast<char>('a' + n % 26));
            EXPECT_EQ(s.Write(bytes.data(), n), n);
            total += n;
        }
        EXPECT_EQ(s.GetCapacity(), row.Capacity);
        EXPECT_EQ(s.GetSize(), total);
        EXPECT_EQ(s.GetPosition(), total);
    }
}

TEST(MOXMemoryStream, WritesOverwriteAndExtend)
{
    tMOXMemoryStream s;
    EXPECT_EQ(s.Write("abcdef", 6), 6u);
    EXPECT_EQ(s.Seek(2, ZEL::ZEL_BS_SEEK_SET), 2u);
    EXPECT_EQ(s.Write("XYZWV", 5), 5u);
    EXPECT_EQ(s.GetSize(), 7u);
    char out[8] = {};
    s.SetPosition(0);
    EXPECT_EQ(s.Read(out, 8), 7u);
    EXPECT_STREQ(out, "abXYZWV");
    EXPECT_EQ(s.Read(out, 8), 0u);
}

TEST(MOXMemoryStream, LentBlockIsReadOnly)
{
    const char block[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    tMOXMemoryStream s(block, sizeof block);
    EXPECT_TRUE(s.IsBorrowed());
    char out[20] = {};
    EXPECT_EQ(s.Read(out, 20), 10u);
    EXPECT_EQ(std::string(out), "0123456789");
    s.SetPosition(4);
    EXPECT_EQ(ErrorOf([&] { (void)s.Write("x", 1); }), U8(MOXWriteError));
    EXPECT_EQ(ErrorOf([&] { s.Truncate(); }), U8(MOXWriteError));
    EXPECT_EQ(s.GetBlock(), block);
    EXPECT_EQ(block[4], '4');
    EXPECT_EQ(s.GetSize(), 10u);
}

TEST(MOXMemoryStream, OwnBlockOfAGivenSize)
{
    tMOXMemoryStream s(nullptr, 10);
    EXPECT_FALSE(s.IsBorrowed());
    EXPECT_EQ(s.GetSize(), 10u);
    EXPECT_EQ(s.GetCapacity(), 10u);
    // Writing to the end grows it.
    s.SetPosition(10);
    EXPECT_EQ(s.Write("x", 1), 1u);
    EXPECT_EQ(s.GetCapacity(), 10u + 4096u);
}

TEST(MOXMemoryStream, SeeksStayInsideTheData)
{
    struct tRow
    {
        zel_int64 Offset;
        zel_int Whence;
        zel_uint64 Position; // from position 5 of 10 bytes
    };
    const tRow rows[] = {
            {12, ZEL::ZEL_BS_SEEK_SET, 5},
            {10, ZEL::ZEL_BS_SEEK_SET, 10},
            {0, ZEL::ZEL_BS_SEEK_SET, 0},
            {-1, ZEL::ZEL_BS_SEEK_SET, 5},
            {-3, ZEL::ZEL_BS_SEEK_END, 7},
            {1, ZEL::ZEL_BS_SEEK_END, 5},
            {2, ZEL::ZEL_BS_SEEK_CUR, 7},
            {-6, ZEL::ZEL_BS_SEEK_CUR, 5},
            {-5, ZEL::ZEL_BS_SEEK_CUR, 0},
            {1, 3, 5},
            {1, -1, 5},
            {INT64_MIN, ZEL::ZEL_BS_SEEK_END, 5},
            {INT64_MAX, ZEL::ZEL_BS_SEEK_CUR, 5},
    };
    for (const tRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.Offset) + " from " + std::to_string(row.Whence));
        tMOXMemoryStream s;
        (void)s.Write("0123456789", 10);
        s.SetPosition(5);
        EXPECT_EQ(s.Seek(row.Offset, row.Whence), row.Position);
        EXPECT_EQ(s.GetPosition(), row.Position);
    }
}

TEST(MOXMemoryStream, TruncateFitsTheBlock)
{
    tMOXMemoryStream s;
    (void)s.Write("0123456789", 10);
    s.SetPosition(4);
    s.Truncate();
    EXPECT_EQ(s.GetSize(), 4u);
    EXPECT_EQ(s.GetCapacity(), 4u);
    char out[8] = {};
    s.SetPosition(0);
    EXPECT_EQ(s.Read(out, 8), 4u);
    EXPECT_STREQ(out, "0123");

    s.SetPosition(0);
    s.Truncate();
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.GetBlock(), nullptr);
    // And it grows again from nothing.
    EXPECT_EQ(s.Write("ab", 2), 2u);
    EXPECT_EQ(s.GetCapacity(), 4096u);
}

TEST(MOXMemoryStream, AWritePast4GBIsRefusedBeforeAnythingMoves)
{
    tMOXMemoryStream s;
    (void)s.Write("x", 1);
    // The buffer is never read: the end, 2^32, does not fit in 32 bits.
    EXPECT_EQ(ErrorOf([&] { (void)s.Write(nullptr, 0xFFFFFFFFu); }), U8(MOXInsufficientMemory));
    EXPECT_EQ(s.GetSize(), 1u);
    EXPECT_EQ(s.GetPosition(), 1u);
    EXPECT_EQ(s.GetCapacity(), 4096u);
}

// A heap that has nothing to give.
class tNoMemoryStream : public tMOXMemoryStream
{
public:
    using tMOXMemoryStream::tMOXMemoryStream;

protected:
    void* Realloc(void*, size_t) override { return nullptr; }
};

TEST(MOXMemoryStream, NoMemoryIsAnError)
{
    tNoMemoryStream s;
    EXPECT_EQ(ErrorOf([&] { (void)s.Write("x", 1); }), U8(MOXInsufficientMemory));
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
}

} // namespace
