// Member streams of XP3 archives: seeking, reading across segments, the
// extraction filter, the segment cache and its limit, the archive-file
// pool, compact events, threads reading one archive at once, and archives
// opened while another thread logs to the log file.

#include "core/base/EventIntf.h"
#include "core/base/MOXArchive.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/msg/MOXMessages.h"
#include "script/runtime/ZELError.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/MOXXP3TestFixture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>

namespace MOXTest {
namespace {

using namespace MOX;
using ZEL::tZELBinaryStream;
using ZEL::tZELString;
using B = tXP3Builder;

std::unique_ptr<tZELBinaryStream> OpenMember(std::u16string_view name)
{
    // The caller owns the new stream; destroying it gives its archive file back to the pool, which
    // the pool counts below rely on.
    return std::unique_ptr<tZELBinaryStream>(MOXCreateStream(Z(name), MOX_BS_READ));
}

std::string ReadSome(tZELBinaryStream& s, zel_uint count)
{
    // The buffer shrinks to what Read returned, so a short read shows as a shorter string: asking
    // for 50 bytes with 10 left gives 10.
    std::string bytes(count, '\0');
    bytes.resize(s.Read(bytes.data(), count));
    return bytes;
}

struct tFilterCall
{
    zel_uint64 Position;
    zel_uint32 Count;
    zel_uint32 Hash;
    zel_uint32 RecordSize;
};
// The filter is installed as a bare function with no user data, so its calls are recorded in a
// global. A test must clear it before it counts calls.
std::vector<tFilterCall> gCalls;

void RecordingFilter(tMOXXP3ExtractionFilterInfo* info)
{
    gCalls.push_back({info->Position, info->ByteCount, info->MemberHash, info->RecordSize});
}

void IncrementingFilter(tMOXXP3ExtractionFilterInfo* info)
{
    auto* bytes = static_cast<unsigned char*>(info->Buffer);
    // Adding one to each byte is not undone by a second pass, so bytes that went through the
    // filter twice come out two higher and are noticed.
    for (zel_uint32 i = 0; i < info->ByteCount; ++i)
        ++bytes[i];
}

TEST_F(tXP3Test, SeeksOutsideTheMemberLeaveThePosition)
{
    // Each check runs for a stored and for a compressed member, since the two reach their bytes by
    // different ways but must answer alike.
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        const std::string bytes = Pattern(100, 3);
        B builder;
        builder.AddMember(Member(u"m.bin", bytes, compress, {30, 70}));
        Put(u"./game/s.xp3", builder.Build());
        MOXGetArchiveCache().Clear();
        const auto s = OpenMember(u"s.xp3>m.bin");
        EXPECT_EQ(s->GetSize(), 100u);
        EXPECT_EQ(s->Seek(-10, ZEL::ZEL_BS_SEEK_END), 90u);
        EXPECT_EQ(ReadSome(*s, 50), bytes.substr(90));
        // The read before this asked for 50 bytes at 90 and stopped at the end, so the refused
        // seek to 150 reports the unchanged position 100, not a clamped target.
        EXPECT_EQ(s->Seek(150, ZEL::ZEL_BS_SEEK_SET), 100u);
        EXPECT_EQ(s->Seek(3, ZEL::ZEL_BS_SEEK_SET), 3u);
        // From 3, a step of -5 would give -2. The two calls after it use the extreme offsets,
        // where INT64_MAX added to the size 100 does not fit a signed 64-bit number; a wrapped sum
        // must not pass for a valid position.
        EXPECT_EQ(s->Seek(-5, ZEL::ZEL_BS_SEEK_CUR), 3u);
        EXPECT_EQ(s->Seek(INT64_MIN, ZEL::ZEL_BS_SEEK_CUR), 3u);
        EXPECT_EQ(s->Seek(INT64_MAX, ZEL::ZEL_BS_SEEK_END), 3u);
        // 7 is none of the three seek origins and must also leave the position alone.
        EXPECT_EQ(s->Seek(0, 7), 3u);
        // Bytes 3 to 42 cross the segment border at 30, so one read has to join two segments.
        EXPECT_EQ(ReadSome(*s, 40), bytes.substr(3, 40));
        // Back into the segment read last, and to the very end.
        EXPECT_EQ(s->Seek(10, ZEL::ZEL_BS_SEEK_SET), 10u);
        EXPECT_EQ(ReadSome(*s, 5), bytes.substr(10, 5));
        // The end itself is a valid position, unlike anything beyond it; reading there gives no
        // bytes and no error.
        EXPECT_EQ(s->Seek(0, ZEL::ZEL_BS_SEEK_END), 100u);
        EXPECT_EQ(ReadSome(*s, 5), "");
        EXPECT_EQ(s->Write("x", 1), 0u);
        EXPECT_THROW(s->Truncate(), ZEL::eZELError);
    }
}

TEST_F(tXP3Test, TheFilterSeesEachPieceOnceInTheCallersBuffer)
{
    const std::string bytes = Pattern(100, 4);
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        B builder;
        builder.AddMember(Member(u"m.bin", bytes, compress, {60, 40}));
        Put(u"./game/f.xp3", builder.Build());
        MOXGetArchiveCache().Clear();
        MOXClearSegmentCache();

        gCalls.clear();
        MOXSetXP3ArchiveExtractionFilter(RecordingFilter);
        const auto s = OpenMember(u"f.xp3>m.bin");
        EXPECT_EQ(ReadSome(*s, 100), bytes);
        // One read of 100 bytes over segments of 60 and 40 makes two filter calls, one for each
        // segment's piece, with positions counted from the start of the member and not of the
        // segment.
        ASSERT_EQ(gCalls.size(), 2u);
        // The hash handed to the filter is the Adler-32 of the member's bytes as the builder was
        // given them, before any filter.
        const zel_uint32 hash = B::Adler32(bytes);
        EXPECT_EQ(gCalls[0].Position, 0u);
        EXPECT_EQ(gCalls[0].Count, 60u);
        EXPECT_EQ(gCalls[1].Position, 60u);
        EXPECT_EQ(gCalls[1].Count, 40u);
        EXPECT_EQ(gCalls[1].Hash, hash);
        // The record is packed: two 32-bit sizes, the 32-bit hash, the 64-bit position and a
        // pointer make 28 bytes with 8-byte pointers and 24 with 4-byte ones. Natural alignment
        // would round the 64-bit size up to 32.
        EXPECT_EQ(gCalls[0].RecordSize, sizeof(void*) == 8 ? 28u : 24u);
        s->Seek(90, ZEL::ZEL_BS_SEEK_SET);
        EXPECT_EQ(ReadSome(*s, 100).size(), 10u);

        // Cached bytes stay as archived: the same read twice, filtered alike.
        MOXSetXP3ArchiveExtractionFilter(IncrementingFilter);
        // The pattern's values stay between 0 and 10, so adding one cannot overflow a char.
        std::string expected = bytes;
        for (char& c : expected)
            ++c;
        // Both the stream already open and a newly opened one are read in each round. Had the
        // filter changed the cached segment, the later reads would be more than one above the
        // original.
        for (int again = 0; again < 2; ++again) {
            s->Seek(0, ZEL::ZEL_BS_SEEK_SET);
            EXPECT_EQ(ReadSome(*s, 100), expected);
            EXPECT_EQ(ReadAll(u"f.xp3>m.bin"), expected);
        }
        MOXSetXP3ArchiveExtractionFilter(nullptr);
    }
}

TEST_F(tXP3Test, OnlyCompressedSegmentsBelow1MiBAreCached)
{
    B builder;
    // 1048575 is one byte under the limit and 1048576 is exactly on it, so the pair pins the
    // comparison as strictly less than.
    builder.AddMember(Member(u"below.bin", Pattern(1048575, 5), true));
    builder.AddMember(Member(u"at.bin", Pattern(1048576, 6), true));
    builder.AddMember(Member(u"stored.bin", Pattern(1000, 7)));
    builder.AddMember(Member(u"empty.bin", ""));
    Put(u"./game/c.xp3", builder.Build());

    EXPECT_EQ(ReadAll(u"c.xp3>at.bin"), Pattern(1048576, 6));
    EXPECT_EQ(ReadAll(u"c.xp3>stored.bin"), Pattern(1000, 7));
    EXPECT_EQ(ReadAll(u"c.xp3>empty.bin"), "");
    // The three members read so far are too large, stored or empty, and none may have left an
    // entry.
    EXPECT_EQ(MOXGetSegmentCacheCount(), 0u);
    EXPECT_EQ(ReadAll(u"c.xp3>below.bin"), Pattern(1048575, 5));
    EXPECT_EQ(MOXGetSegmentCacheCount(), 1u);
    // The cache counts inflated bytes, not the compressed size in the archive.
    EXPECT_EQ(MOXGetSegmentCacheBytes(), 1048575u);

    // Served from the cache: the archive's bytes are no longer read.
    tMOXMemoryMedia& media = Media();
    // From here a read of the archive's data fails. The pool is emptied as well, so no stream
    // opened earlier can be used again.
    media.FailReadsPast(u"./game/c.xp3", 0);
    MOXFlushArchiveFileStreams();
    EXPECT_EQ(ReadAll(u"c.xp3>below.bin"), Pattern(1048575, 5));
    // This member was too large to be cached, so it has to go back to the archive; its error
    // proves that the read before it did not.
    EXPECT_EQ(ErrorOf([] { (void)ReadAll(u"c.xp3>at.bin"); }), Text(MOXReadError));

    // Opening anything for writing empties it.
    delete MOXCreateStream(u"new.txt", MOX_BS_WRITE);
    // The stream was deleted without writing a byte: opening for writing is enough to empty the
    // cache.
    EXPECT_EQ(MOXGetSegmentCacheCount(), 0u);
    EXPECT_EQ(MOXGetSegmentCacheBytes(), 0u);
}

TEST_F(tXP3Test, WithALimitOf0EveryReadInflatesAgain)
{
    // The limit is global; the fixture's TearDown sets it back to 1048576.
    MOXSegmentCacheLimit = 0;
    B builder;
    builder.AddMember(Member(u"m.bin", Pattern(5000, 8), true, {1000, 4000}));
    Put(u"./game/z.xp3", builder.Build());
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(ReadAll(u"z.xp3>m.bin"), Pattern(5000, 8));
        EXPECT_EQ(MOXGetSegmentCacheCount(), 0u);
        EXPECT_EQ(MOXGetSegmentCacheBytes(), 0u);
    }
    // Inflating means reading the archive again.
    Media().FailReadsPast(u"./game/z.xp3", 0);
    EXPECT_EQ(ErrorOf([] { (void)ReadAll(u"z.xp3>m.bin"); }), Text(MOXReadError));
}

TEST_F(tXP3Test, AFailedInflateLeavesNothingBehind)
{
    // Two compressed segments, the second damaged.
    const std::string bytes = Pattern(200, 9);
    const std::string first = B::Deflate(bytes.substr(0, 100));
    std::string second = B::Deflate(bytes.substr(100));
    // Only the second stream is damaged, in the middle and near its start, while its length stays
    // the same. The index is therefore still right and the failure can come only from inflating.
    second[second.size() / 2] ^= 0x55;
    second[2] ^= 0x55;
    // The body follows the 19-byte header, so the first segment lies at 19 and the second right
    // behind it, at 19 plus the first one's compressed size.
    const std::string file =
            B::Chunk("info", B::Info(200, 0, u"m")) +
            B::Chunk("segm", B::Segment(1, 19, 100, first.size()) +
                                     B::Segment(1, 19 + first.size(), 100, second.size())) +
            B::Chunk("adlr", B::U32(0));
    Put(u"./game/d.xp3", Raw(B::Chunk("File", file), first + second));

    const auto s = OpenMember(u"d.xp3>m");
    EXPECT_EQ(ReadSome(*s, 50), bytes.substr(0, 50));
    // The position is 50, so a read of 100 takes the good first segment and then needs the damaged
    // one. The second round must fail in the same way, not deliver a half-filled buffer kept from
    // the first.
    for (int again = 0; again < 2; ++again)
        EXPECT_EQ(ErrorOf([&] { (void)ReadSome(*s, 100); }), Text(MOXUncompressionFailed));
    // The one entry is the good segment; the one that failed was not kept.
    EXPECT_EQ(MOXGetSegmentCacheCount(), 1u);
    // The test seeks before it reads again and so does not count on where the failed read left the
    // position. The stream itself must still work.
    s->Seek(10, ZEL::ZEL_BS_SEEK_SET);
    EXPECT_EQ(ReadSome(*s, 20), bytes.substr(10, 20));
}

TEST_F(tXP3Test, TheNinthReturnedStreamClosesTheOldest)
{
    for (int i = 0; i < 9; ++i) {
        B builder;
        builder.AddMember(Member(u"m.txt", "member " + std::to_string(i)));
        Put(u"./game/a" + Units(tZELString(i)) + u".xp3", builder.Build());
    }
    const auto name = [](int i) { return u"a" + Units(tZELString(i)) + u".xp3>m.txt"; };
    // Each ReadAll returns its stream to the pool before the next begins. After nine archives the
    // pool holds those of 1 to 8, since returning the ninth pushed out archive 0's.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ReadAll(Z(name(i))), "member " + std::to_string(i));
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 8u);

    // Archive 1's stream is still pooled, archive 0's was closed.
    tMOXMemoryMedia& media = Media();
    zel_uint opens = media.GetOpenCount();
    // Archive 1 has to be read before archive 0. Reading 0 first would return a ninth stream and
    // close archive 1's, by then the oldest.
    EXPECT_EQ(ReadAll(Z(name(1))), "member 1");
    EXPECT_EQ(media.GetOpenCount(), opens);
    EXPECT_EQ(ReadAll(Z(name(0))), "member 0");
    EXPECT_EQ(media.GetOpenCount(), opens + 1);

    // Two streams of one archive at once take two files; both come back.
    MOXFlushArchiveFileStreams();
    {
        const auto one = OpenMember(name(3));
        const auto two = OpenMember(name(3));
        // The stream opened last is read first; with a file each, neither moves the other's
        // position.
        EXPECT_EQ(ReadSome(*two, 100), "member 3");
        EXPECT_EQ(ReadSome(*one, 100), "member 3");
    }
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 2u);

    // Destroying an archive closes its own idle streams only.
    EXPECT_EQ(ReadAll(Z(name(4))), "member 4");
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 3u);
    // The name given is the full normalized one. Two of the three idle streams belong to archive
    // 3, so one stays.
    MOXGetArchiveCache().Forget(u"mem://./game/a3.xp3");
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 1u);
    opens = media.GetOpenCount();
    // No new open is counted, so the stream that survived was archive 4's.
    EXPECT_EQ(ReadAll(Z(name(4))), "member 4");
    EXPECT_EQ(media.GetOpenCount(), opens);
}

TEST_F(tXP3Test, WritingAnArchivesFileDropsItsIdleStreams)
{
    B builder;
    builder.AddMember(Member(u"m.txt", "old", true));
    Put(u"./game/w.xp3", builder.Build());
    Put(u"./game/v.xp3", builder.Build());
    // This stream takes a file of its own and keeps the archive in use, so the reads below leave
    // one idle stream for each archive, two in all.
    const auto held = OpenMember(u"w.xp3>m.txt");
    EXPECT_EQ(ReadAll(u"w.xp3>m.txt"), "old");
    EXPECT_EQ(ReadAll(u"v.xp3>m.txt"), "old");
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 2u);
    // Both archives hold identical bytes and still make two entries: segments are cached by
    // archive, not by content.
    EXPECT_EQ(MOXGetSegmentCacheCount(), 2u);

    // Another file written: the cache goes, the pool stays.
    delete MOXCreateStream(u"other.txt", MOX_BS_WRITE);
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 2u);
    EXPECT_EQ(MOXGetSegmentCacheCount(), 0u);

    // The archive itself written: its idle stream goes even while a member
    // stream keeps the archive alive, and the new index is read.
    B rewritten;
    rewritten.AddMember(Member(u"m.txt", "new", true));
    {
        // The inner scope destroys the writer before the archive is opened again.
        const std::unique_ptr<tZELBinaryStream> out(MOXCreateStream(u"w.xp3", MOX_BS_WRITE));
        const std::string bytes = rewritten.Build();
        out->WriteExact(bytes.data(), static_cast<zel_uint>(bytes.size()));
    }
    // Only the stream of v.xp3 is left. Reading "new" next shows that a new index was loaded
    // although the held stream still uses the old archive.
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 1u);
    EXPECT_EQ(ReadAll(u"w.xp3>m.txt"), "new");
}

TEST_F(tXP3Test, CompactLevel10EmptiesTheCacheAndThePool)
{
    B builder;
    builder.AddMember(Member(u"m.txt", Pattern(3000, 10), true));
    Put(u"./game/k.xp3", builder.Build());
    EXPECT_EQ(ReadAll(u"k.xp3>m.txt"), Pattern(3000, 10));
    // Level 5 is below the threshold and must leave both the cache and the pool as they were.
    MOXDeliverCompactEvent(5);
    EXPECT_EQ(MOXGetSegmentCacheCount(), 1u);
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 1u);
    MOXDeliverCompactEvent(10);
    EXPECT_EQ(MOXGetSegmentCacheCount(), 0u);
    EXPECT_EQ(MOXGetSegmentCacheBytes(), 0u);
    EXPECT_EQ(MOXGetArchiveFileStreamCount(), 0u);
    // Emptying them loses nothing but time: the archive is still open and the member is read and
    // inflated again.
    EXPECT_EQ(ReadAll(u"k.xp3>m.txt"), Pattern(3000, 10));
}

TEST_F(tXP3Test, ThreadsReadOneArchiveUnderATinyCache)
{
    // Members of several compressed and stored segments; the cache holds
    // about two segments, so entries come and go all the time.
    MOXSegmentCacheLimit = 20000;
    constexpr int kMembers = 12;
    B builder;
    std::vector<std::string> reference;
    for (int i = 0; i < kMembers; ++i) {
        reference.push_back(Pattern(20000 + i * 1000, 100 + i));
        // Members 0, 3, 6 and 9 are stored, the others compressed. The first three sizes add up to
        // 20000 and the last takes the rest, i * 1000 bytes, so member 0 also has an empty segment
        // at its end.
        tXP3Member m = Member(u"m" + Units(tZELString(i)), reference.back(), i % 3 != 0,
                              {7000, 3000, 10000, reference.back().size() - 20000});
        builder.AddMember(m);
    }
    Put(u"./game/t.xp3", builder.Build());

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has a fixed seed, so its choices repeat from run to run; only the
            // interleaving differs.
            std::mt19937 random(static_cast<unsigned>(t));
            for (int round = 0; round < 60; ++round) {
                const int i = static_cast<int>(random() % kMembers);
                const std::string& want = reference[static_cast<size_t>(i)];
                const auto s = OpenMember(u"t.xp3>m" + Units(tZELString(i)));
                const zel_uint64 at = random() % want.size();
                const zel_uint count = random() % 15000;
                s->Seek(static_cast<zel_int64>(at), ZEL::ZEL_BS_SEEK_SET);
                // The count may reach past the member's end or be 0. Both sides clip alike: Read
                // returns fewer bytes and substr stops at the end.
                if (ReadSome(*s, count) != want.substr(at, count)) ++mismatches;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The limit must hold once the threads are done, whatever order they added and dropped
    // segments in.
    EXPECT_LE(MOXGetSegmentCacheBytes(), 20000u);
}

TEST_F(tXP3Test, ArchivesOpenWhileAnotherThreadLogsToTheFile)
{
    // A fresh archive logs while it is opened under the storage lock; the
    // other thread writes the log file and sets its location again and again,
    // which must never reach for the storage lock under the log's.
    tTempFolder folder;
    tMOXLog& log = MOXGetLog();
    log.SetLogLocation(folder.Native());
    log.StartLogToFile(false);
    constexpr int kArchives = 40;
    for (int i = 0; i < kArchives; ++i) {
        B builder;
        builder.AddMember(Member(u"m", "member " + std::to_string(i), i % 2 == 0));
        Put(u"./game/f" + Units(tZELString(i)) + u".xp3", builder.Build());
    }
    std::atomic<bool> done{false};
    std::thread logger([&] {
        // The thread runs until done is set. If the two threads took the storage lock and the
        // log's lock in opposite orders, the test would hang here rather than fail a check.
        for (int n = 0; !done; ++n) {
            MOXAddLog(tZELString(u"line ") + tZELString(n));
            if (n % 16 == 0) log.SetLogLocation(folder.Native());
        }
    });
    int mismatches = 0;
    for (int i = 0; i < kArchives; ++i) {
        const auto s = OpenMember(u"f" + Units(tZELString(i)) + u".xp3>m");
        if (ReadSome(*s, 100) != "member " + std::to_string(i)) ++mismatches;
        // Clearing drops the cache's hold on the archive while s still reads from it, so the
        // archive is finally released when s goes, still beside the logging thread.
        MOXGetArchiveCache().Clear();
    }
    // The flag has to be set before the join, or the logger would never end. File logging is then
    // switched off before the log is read and before the temporary folder goes.
    done = true;
    logger.join();
    log.SetLoggingToFile(false);
    log.SetLogLocation(tZELString());
    EXPECT_EQ(mismatches, 0);
    // The archives' lines reached the file beside the other thread's.
    std::string trying;
    // The log is UTF-16LE, so each ASCII letter is followed by a zero byte; "Tr" becomes T, 0, r,
    // 0.
    for (char c : std::string("Trying to read XP3"))
        trying += {c, '\0'};
    EXPECT_NE(ReadFile(folder.Path() / "plvn.console.log").find(trying), std::string::npos);
}

} // namespace
} // namespace MOXTest
