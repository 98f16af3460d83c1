// The XP3 index: layouts the reader must take (chained blocks, free chunk
// order, foreign chunks, empty segments, executables, offsets above 2 GB)
// and the damaged archives it must refuse with the engine's errors.

#include "core/base/MOXFile.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/msg/MOXMessages.h"
#include "script/runtime/ZELMessages.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/MOXXP3TestFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#ifdef MOX_XP3PACK
#include <sys/wait.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace MOXTest {
namespace {

using namespace MOX;
using ZEL::tZELString;
using B = tXP3Builder;

// Keeps the archive's own order, so a comparison with the result checks the sorting as well as the
// spelling of the names.
std::vector<std::string> Names(tMOXArchive& archive)
{
    std::vector<std::string> names;
    for (zel_int i = 0; i < archive.GetCount(); ++i) {
        tZELString name;
        archive.GetName(i, name);
        names.push_back(U8(name));
    }
    return names;
}

TEST_F(tXP3Test, ChainedBlocksAreSortedTogetherWhateverTheirChunkOrder)
{
    // The same members are indexed with both block encodings: 0 stores the index as it is, 1
    // deflates it. What the reader returns must not differ.
    for (int encoding = 0; encoding < 2; ++encoding) {
        SCOPED_TRACE(encoding);
        B builder;
        builder.SetIndexEncoding(encoding);
        builder.AddMember(Member(u"B.TXT", "bee"));
        // A chunk that is not a File chunk, placed between two members; the reader has to step
        // over it by its size and still find the next member.
        builder.AddRawChunk("time", "12345678");
        tXP3Member reversed = Member(u"a.txt", "ay", true);
        // With adlr first and info last, a reader that expects the name and sizes before the other
        // sub-chunks would fail here.
        reversed.ChunkOrder = {"adlr", "time", "segm", "info"};
        builder.AddMember(reversed);
        // The name holds two backslashes in a row, and comes back in lower case with a single
        // slash. The leading slash of /c.txt below is dropped in the same way.
        builder.AddMember(Member(u"dir\\\\Zed.txt", "zed"));
        builder.NextBlock();
        builder.AddMember(Member(u"/c.txt", std::string(300, 'c'), true));
        builder.AddMember(Member(u"\u00e9.txt", "e"));
        Put(u"./game/data.xp3", builder.Build());

        tLogCapture log;
        const tMOXArchiveHolder archive(Open(u"mem://./game/data.xp3"));
        // c.txt comes from the second block but lands between b.txt and dir/zed.txt of the first,
        // so sorting has to wait until the whole chain is read.
        EXPECT_EQ(Names(*archive.Get()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt",
                                                                   "dir/zed.txt", "\u00e9.txt"}));
        EXPECT_EQ(log.Lines,
                  (std::vector<std::string>{"(info) Trying to read XP3 virtual file system "
                                            "information from : mem://./game/data.xp3",
                                            "(info) Done. (contains 5 file(s), 5 segment(s))"}));
        auto* xp3 = static_cast<tMOXXP3Archive*>(archive.Get());
        // a.txt was added second and sorts first; its hash must have moved along with it.
        EXPECT_EQ(xp3->GetItem(0).MemberHash, B::Adler32("ay"));
        EXPECT_EQ(ReadAll(u"data.xp3>a.txt"), "ay");
        EXPECT_EQ(ReadAll(u"data.xp3>B.txt"), "bee");
        EXPECT_EQ(ReadAll(u"data.xp3>c.txt"), std::string(300, 'c'));
        EXPECT_EQ(ReadAll(u"data.xp3>dir/zed.txt"), "zed");
        // The next pass puts different bytes under the same name. Without this the cache could
        // still answer with the archive of this pass.
        MOXGetArchiveCache().Clear();
    }
}

TEST_F(tXP3Test, EmptySegmentsArePassedOver)
{
    const std::string bytes = Pattern(150, 1);
    // The 150 bytes are cut into segments of 100, 0 and 50; the flags below deflate the two that
    // hold data and store the empty one.
    tXP3Member m = Member(u"s.bin", bytes, false, {100, 0, 50});
    m.CompressedSegments = {true, false, true};
    B builder;
    builder.AddMember(m);
    Put(u"./game/s.xp3", builder.Build());

    const tMOXArchiveHolder archive(Open(u"mem://./game/s.xp3"));
    const auto& segments = static_cast<tMOXXP3Archive*>(archive.Get())->GetItem(0).Segments;
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].Offset, 0u);
    // An empty segment adds nothing to the running offset, so it shares offset 100 with the
    // segment after it.
    EXPECT_EQ(segments[1].Offset, 100u);
    EXPECT_EQ(segments[2].Offset, 100u);
    EXPECT_EQ(segments[0].Start, 19u);

    const std::unique_ptr<ZEL::tZELBinaryStream> s(archive->CreateStreamByIndex(0));
    std::string got(150, '\0');
    // One read runs over both borders, from the first segment through the empty one into the
    // third.
    EXPECT_EQ(s->Read(got.data(), 150), 150u);
    EXPECT_EQ(got, bytes);
    // Offset 100 matches two segments. The seek must settle on the one with data, or the read that
    // follows would return nothing.
    EXPECT_EQ(s->Seek(100, ZEL::ZEL_BS_SEEK_SET), 100u);
    EXPECT_EQ(s->Read(got.data(), 10), 10u);
    EXPECT_EQ(got.substr(0, 10), bytes.substr(100, 10));
}

TEST_F(tXP3Test, ASegmentChunkHoldsWholeEntriesOnly)
{
    // Two stored segments split "hello": two bytes at 19 and three at 21. The four bytes of "tail"
    // are too few for a third entry and are ignored. Data starts at 19 because the 11-byte mark
    // and the 8-byte index offset come before it.
    const std::string file =
            B::Chunk("info", B::Info(5, 5, u"x")) +
            B::Chunk("segm", B::Segment(0, 19, 2, 2) + B::Segment(0, 21, 3, 3) + "tail") +
            B::Chunk("adlr", B::U32(7));
    Put(u"./game/r.xp3", Raw(B::Chunk("File", file), "hello"));
    const tMOXArchiveHolder archive(Open(u"mem://./game/r.xp3"));
    EXPECT_EQ(static_cast<tMOXXP3Archive*>(archive.Get())->GetItem(0).Segments.size(), 2u);
    EXPECT_EQ(ReadAll(u"r.xp3>x"), "hello");
    // A nameless member is listed, but no name opens it.
    const std::string nameless = B::Chunk("info", B::Info(0, 0, u"")) + B::Chunk("segm", "") +
                                 B::Chunk("adlr", B::U32(0));
    Put(u"./game/n.xp3", Raw(B::Chunk("File", nameless)));
    // An empty segm chunk is accepted here because the member's size is 0 too; with a size of 5 it
    // is one of the damaged cases further down.
    const tMOXArchiveHolder empty(Open(u"mem://./game/n.xp3"));
    EXPECT_EQ(empty->GetCount(), 1);
    EXPECT_EQ(ErrorOf([] { (void)ReadAll(u"n.xp3>"); }),
              Formatted(MOXCannotOpenStorage, u"n.xp3>"));
}

TEST_F(tXP3Test, AnArchiveAppendedToAnExecutableIsFoundOnA16ByteBoundary)
{
    B builder;
    builder.AddMember(Member(u"startup.zel", "System.exit();", true));
    builder.AddMember(Member(u"bg.png", Pattern(5000, 2)));
    // The "MZ" counts towards the length, hence the minus 2. The program is 0x12340 bytes long, a
    // multiple of 16, so the archive's mark falls on a boundary.
    std::string exe = "MZ" + std::string(0x12340 - 2, '\x90');
    // A mark inside the program's own bytes, off the boundaries, is no archive.
    exe.replace(0x101, 11, B::Mark());
    builder.SetPrefix(exe, false);
    Put(u"./game/data.exe", builder.Build());
    EXPECT_TRUE(MOXIsXP3Archive(u"data.exe"));
    {
        const tMOXArchiveHolder archive(Open(u"mem://./game/data.exe"));
        // Item 1 is startup.zel, since bg.png sorts before it. It was added first, so its data
        // follows the 19-byte head directly, and its start is counted from the beginning of the
        // executable, not of the archive.
        const auto& item = static_cast<tMOXXP3Archive*>(archive.Get())->GetItem(1);
        EXPECT_EQ(item.Segments[0].Start, 0x12340u + 19);
    }
    EXPECT_EQ(ReadAll(u"data.exe>startup.zel"), "System.exit();");
    EXPECT_EQ(ReadAll(u"data.exe>bg.png"), Pattern(5000, 2));

    // Five more bytes move the mark to 0x12345, off the boundary, so the same archive is no longer
    // found.
    builder.SetPrefix(exe + "12345", false);
    Put(u"./game/odd.exe", builder.Build());
    EXPECT_FALSE(MOXIsXP3Archive(u"odd.exe"));
    EXPECT_EQ(ErrorOf([] { (void)ReadAll(u"odd.exe>bg.png"); }),
              Formatted(MOXCannotUnbindXP3EXE, u"mem://./game/odd.exe"));

    Put(u"./game/plain.xp3", B().Build());
    EXPECT_TRUE(MOXIsXP3Archive(u"plain.xp3"));
    Put(u"./game/text.txt", "just some text");
    EXPECT_FALSE(MOXIsXP3Archive(u"text.txt"));
    // Five bytes are fewer than the 11 of the mark, so the check raises a read error instead of
    // answering false. The 14 bytes of text.txt are enough to compare.
    Put(u"./game/short.txt", "XP3\r\n");
    EXPECT_EQ(ErrorOf([] { (void)MOXIsXP3Archive(u"short.txt"); }), Text(ZEL::ZELReadError));
    EXPECT_EQ(ErrorOf([] { (void)MOXIsXP3Archive(u"none.exe"); }),
              Formatted(MOXCannotOpenStorage, u"none.exe"));
}

// 0x80000010 is 2147483664, just above the largest signed 32-bit value; taken as signed it would
// turn negative and the seek would go wrong.
TEST_F(tXP3Test, SegmentStartsAbove2GBAreUnsigned)
{
    // A sparse file: the index at the front, the member's bytes past 2 GB.
    constexpr zel_uint64 kFar = 0x80000010;
    const std::string file = B::Chunk("info", B::Info(5, 5, u"far.txt")) +
                             B::Chunk("segm", B::Segment(0, kFar, 5, 5)) +
                             B::Chunk("adlr", B::U32(0));
    tTempFolder folder;
    {
        std::ofstream out(folder.Path() / "big.xp3", std::ios::binary);
        const std::string head = Raw(B::Chunk("File", file));
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        // Seeking past the end before writing leaves a gap that file systems with sparse files do
        // not store, so the test needs little disk space. The block around the stream closes it,
        // and so flushes it, before the archive is read.
        out.seekp(static_cast<std::streamoff>(kFar));
        out.write("hello", 5);
        ASSERT_TRUE(out.good());
    }
    const tZELString name =
            MOXNormalizeStorageName(MOXSystemPathToLocalName(folder.Native("big.xp3")));
    EXPECT_EQ(ReadAll(name + u">far.txt"), "hello");
    // Lets go of the cached archive and of the file streams while the temporary folder is still in
    // scope.
    MOXGetArchiveCache().Clear();
    MOXFlushArchiveFileStreams();
}

// ----- damaged archives

std::string FileChunk(std::string_view info, std::string_view segm, std::string_view adlr)
{
    // An empty argument leaves that sub-chunk out, which is how the "no info", "no segm" and "no
    // adlr" cases are made.
    return B::Chunk("File", std::string(info) + std::string(segm) + std::string(adlr));
}

// These three describe one valid member, m: five stored bytes at 19, where "hello" lies. A damaged
// case replaces one part and keeps the rest, so the error can be traced to that part.
const std::string kInfo = B::Chunk("info", B::Info(5, 5, u"m"));
const std::string kSegm = B::Chunk("segm", B::Segment(0, 19, 5, 5));
const std::string kAdlr = B::Chunk("adlr", B::U32(1));

// The block starts at 24: 11 bytes of mark, 8 of offset, 5 of "hello". It begins with its flag
// byte; callers add a zero flag as the character '\0', because the literal "\0" would append
// nothing.
std::string WithIndex(std::string_view block)
{
    return B::Mark() + B::U64(24) + "hello" + std::string(block);
}

struct tDamage
{
    // Shown by SCOPED_TRACE when the case fails.
    const char* What;
    std::string Bytes;
    const zel_char* Error;
    // The error carries the archive's name.
    bool Named;
};

// Index bytes that the file runs out of give ZELReadError, sizes and chunks that contradict each
// other give MOXReadError, and data that does not inflate to its stated size gives
// MOXUncompressionFailed. Sizes of 4 GB are written as 1ull << 32, whose low 32 bits are all zero:
// cut to 32 bits they would pass for 0.
std::vector<tDamage> Damages()
{
    const std::string hello = "hello";
    std::string longName = B::Info(5, 5, u"ab");
    // Byte 20 is the low byte of the name's length, after 4 bytes of flags and two 8-byte sizes.
    // The length becomes 50 while two units follow.
    longName[20] = 50;
    std::string hugeChunk = B::Chunk("File", kInfo + kSegm + kAdlr);
    // A chunk has a 4-byte name and then an 8-byte size, low byte first, so index 8 is the size's
    // fifth byte and a 1 there adds 4 GB.
    hugeChunk[4 + 4] = 1; // the size's high word
    std::string pastChunk = B::Chunk("File", kInfo + kSegm + kAdlr);
    // The chunk claims one byte more than the index holds, the smallest overrun there is.
    pastChunk[4] = static_cast<char>(pastChunk[4] + 1);
    // Also the base of "inflates short": the packed bytes are intact, but the stated size is one
    // more than they inflate to.
    const std::string good = FileChunk(kInfo, kSegm, kAdlr);
    // Some numbers are chosen with care. The chain that comes back names 24 as its next block,
    // which is its own position, so following it would never end. The segment start ~0ull - 2 plus
    // its size of 5 wraps round to 2, so a check that simply adds the two would accept it. Two
    // packed bytes cannot inflate to 5000, as deflate reaches about 1032 to 1 at best.
    return {
            {"five bytes", "XP3\r\n", ZEL::ZELReadError, false},
            {"an executable without an archive", "MZ" + std::string(300, '\0'),
             MOXCannotUnbindXP3EXE, true},
            {"no mark", "PK\3\4 not an archive at all", MOXCannotFindXP3Mark, true},
            {"index encoding 2", WithIndex("\x02" + B::U64(0)), MOXReadError, false},
            {"index size of 4 GB", WithIndex('\0' + B::U64(1ull << 32)), MOXReadError, false},
            {"packed size of 4 GB", WithIndex("\x01" + B::U64(1ull << 32) + B::U64(5)),
             MOXReadError, false},
            {"no info", Raw(FileChunk("", kSegm, kAdlr), hello), MOXReadError, false},
            {"no segm", Raw(FileChunk(kInfo, "", kAdlr), hello), MOXReadError, false},
            {"no adlr", Raw(FileChunk(kInfo, kSegm, ""), hello), MOXReadError, false},
            {"segment encoding 2",
             Raw(FileChunk(kInfo, B::Chunk("segm", B::Segment(2, 19, 5, 5)), kAdlr), hello),
             MOXReadError, false},
            {"an index that does not inflate",
             WithIndex("\x01" + B::U64(10) + B::U64(40) + std::string(10, 'x')),
             MOXUncompressionFailed, false},
            {"an index that inflates short",
             WithIndex("\x01" + B::U64(B::Deflate(good).size()) + B::U64(good.size() + 1) +
                       B::Deflate(good) + "pad"),
             MOXUncompressionFailed, false},
            // Sizes the bytes around them cannot back.
            {"a chunk of 4 GB", Raw(hugeChunk, hello), MOXReadError, false},
            {"a chunk past the index", Raw(pastChunk, hello), MOXReadError, false},
            {"a chunk head cut short", Raw(good + "File", hello), MOXReadError, false},
            {"a name past its chunk",
             Raw(FileChunk(B::Chunk("info", longName), kSegm, kAdlr), hello), MOXReadError, false},
            {"a short info", Raw(FileChunk(B::Chunk("info", "1234"), kSegm, kAdlr), hello),
             MOXReadError, false},
            {"a short adlr", Raw(FileChunk(kInfo, kSegm, B::Chunk("adlr", "12")), hello),
             MOXReadError, false},
            {"a chain that comes back", WithIndex(std::string("\x80") + B::U64(0) + B::U64(24)),
             MOXReadError, false},
            {"an index past the file", B::Mark() + B::U64(1000), ZEL::ZELReadError, false},
            {"a stored index past the file", WithIndex('\0' + B::U64(100) + "x"), ZEL::ZELReadError,
             false},
            {"a packed index past the file", WithIndex("\x01" + B::U64(100) + B::U64(5) + "x"),
             ZEL::ZELReadError, false},
            {"an index inflating beyond zlib's ratio",
             WithIndex("\x01" + B::U64(2) + B::U64(5000) + "xx"), MOXUncompressionFailed, false},
            {"a segment of 4 GB",
             Raw(FileChunk(B::Chunk("info", B::Info(1ull << 32, 5, u"m")),
                           B::Chunk("segm", B::Segment(1, 19, 1ull << 32, 5)), kAdlr),
                 hello),
             MOXReadError, false},
            {"a segment past the file",
             Raw(FileChunk(kInfo, B::Chunk("segm", B::Segment(0, 10000, 5, 5)), kAdlr), hello),
             MOXReadError, false},
            {"a segment far past the file",
             Raw(FileChunk(kInfo, B::Chunk("segm", B::Segment(0, ~0ull - 2, 5, 5)), kAdlr), hello),
             MOXReadError, false},
            {"segments short of the size",
             Raw(FileChunk(kInfo, B::Chunk("segm", B::Segment(0, 19, 4, 4)), kAdlr), hello),
             MOXReadError, false},
            {"a size without segments", Raw(FileChunk(kInfo, B::Chunk("segm", ""), kAdlr)),
             MOXReadError, false},
    };
}

TEST_F(tXP3Test, DamagedArchivesRaiseTheEnginesErrors)
{
    for (const tDamage& d : Damages()) {
        SCOPED_TRACE(d.What);
        // Each pass reuses the name without clearing the cache. That works because a failed open
        // leaves nothing cached, which the last check of the loop confirms.
        Put(u"./game/bad.xp3", d.Bytes);
        tLogCapture log;
        const std::string expected =
                d.Named ? Formatted(d.Error, u"mem://./game/bad.xp3") : Text(d.Error);
        EXPECT_EQ(ErrorOf([] { tMOXArchiveHolder a(Open(u"mem://./game/bad.xp3")); }), expected);
        EXPECT_EQ(log.Lines, (std::vector<std::string>{"(info) Trying to read XP3 virtual file "
                                                       "system information from : "
                                                       "mem://./game/bad.xp3",
                                                       "(info) Failed."}));
        // Through the storage system the same error, and nothing cached.
        EXPECT_EQ(ErrorOf([] { (void)ReadAll(u"bad.xp3>m"); }), expected);
        EXPECT_EQ(MOXGetArchiveCache().GetCount(), 0u);
    }
    // The undamaged parts open and read, which shows that the failures above come from the damage
    // and not from the parts themselves.
    Put(u"./game/good.xp3", Raw(FileChunk(kInfo, kSegm, kAdlr), "hello"));
    EXPECT_EQ(ReadAll(u"good.xp3>m"), "hello");
    const tMOXArchiveHolder archive(Open(u"mem://./game/good.xp3"));
    // The archive has one member, so index 1 is the first one out of range. The delete frees the
    // stream should the call return one after all.
    EXPECT_EQ(ErrorOf([&] { delete archive->CreateStreamByIndex(1); }), Text(MOXReadError));
    EXPECT_EQ(ErrorOf([] { tMOXArchiveHolder a(Open(u"mem://./game/none.xp3")); }),
              Formatted(MOXCannotOpenStorage, u"mem://./game/none.xp3"));
}

#ifdef MOX_XP3PACK

// A shell command's standard output and its exit status.
struct tCommandResult
{
    std::string Output;
    // Stays -1 when the command could not be started, and is set to -1 when it ended without a
    // normal exit, for instance by a signal.
    int Status = -1;
};
// popen passes on the standard output alone, so callers redirect the error output in the command
// itself. Reading goes on to the end before pclose, which waits for the command and returns its
// status. Longer lines arrive in pieces of up to 255 characters and are joined again.
tCommandResult RunCommand(const std::string& command)
{
    tCommandResult result;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return result;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        result.Output += buffer;
    const int status = pclose(out);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
// The packer that makes the sample project's archive, on a folder of files.
TEST_F(tXP3Test, ThePackersArchivesAreRead)
{
    tTempFolder folder;
    std::filesystem::create_directories(folder.Path() / "src" / "Image");
    WriteFile(folder.Path() / "src" / "startup.zel", "System.exit();");
    WriteFile(folder.Path() / "src" / "Image" / "bg.png", Pattern(70000, 11));
    // The stub has 102 bytes, not a multiple of 16. As the reader looks for the mark on 16-byte
    // boundaries, data.exe opens only if the packer fills the gap, to 112 at the least.
    WriteFile(folder.Path() / "stub.exe", "MZ" + std::string(100, '\x90'));
    const std::string root = folder.Path().string();
    const std::string pack = std::string(MOX_XP3PACK) + " ";
    ASSERT_EQ(std::system((pack + root + "/src " + root + "/data.xp3").c_str()), 0);
    ASSERT_EQ(std::system(
                      (pack + "-s -p " + root + "/stub.exe " + root + "/src " + root + "/data.exe")
                              .c_str()),
              0);
    for (const char* archive : {"data.xp3", "data.exe"}) {
        SCOPED_TRACE(archive);
        const tZELString name =
                MOXNormalizeStorageName(MOXSystemPathToLocalName(folder.Native(archive)));
        EXPECT_TRUE(MOXIsXP3Archive(name));
        EXPECT_EQ(ReadAll(name + u">startup.zel"), "System.exit();");
        // The folder was created as Image; the member is found under the lower-case name.
        EXPECT_EQ(ReadAll(name + u">image/bg.png"), Pattern(70000, 11));
    }
    MOXGetArchiveCache().Clear();
    MOXFlushArchiveFileStreams();
}

// Packed into the project folder itself: the archive being written and an
// earlier one are left out, so that a second run gives the same archive;
// -x leaves out more, by path or by name; a missing folder is one line and
// status 1.
TEST_F(tXP3Test, PackingIntoTheFolderTwiceGivesTheSameArchive)
{
    tTempFolder folder;
    const std::filesystem::path game = folder.Path() / "game";
    std::filesystem::create_directories(game / "work");
    WriteFile(game / "startup.zel", "System.exit();");
    WriteFile(game / "work" / "notes.txt", "left out");
    WriteFile(game / "bg.psd", "left out");
    // An earlier archive is recognised by its mark, not by its extension: this one is left out,
    // while list.xp3, which has no mark, is packed like any other file.
    WriteFile(game / "old.xp3", B::Mark() + "an archive of an earlier day");
    WriteFile(game / "list.xp3", "not an archive");
    // The quotes keep the shell from expanding *.psd, so the packer receives the pattern itself.
    const std::string pack = std::string(MOX_XP3PACK) + " -x work -x '*.psd' " + game.string() +
                             " " + (game / "data.xp3").string() + " >/dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const std::string first = ReadFile(game / "data.xp3");
    // Now data.xp3 already lies in the folder being packed. Were it taken in, the second archive
    // would differ from the first.
    ASSERT_EQ(std::system(pack.c_str()), 0);
    EXPECT_EQ(ReadFile(game / "data.xp3"), first);

    const tZELString name =
            MOXNormalizeStorageName(MOXSystemPathToLocalName(folder.Native("game/data.xp3")));
    const tMOXArchiveHolder archive(Open(Units(name)));
    EXPECT_EQ(Names(*archive.Get()), (std::vector<std::string>{"list.xp3", "startup.zel"}));
    MOXGetArchiveCache().Clear();
    MOXFlushArchiveFileStreams();

    // Running from inside the folder keeps the path in the message relative, so the text can be
    // compared whole; 2>&1 brings the error output into what RunCommand collects.
    const std::string missing =
            "cd " + folder.Path().string() + " && " + MOX_XP3PACK + " no-such-game out.xp3 2>&1";
    const auto [text, status] = RunCommand(missing);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text, "mox_xp3pack: there is no folder no-such-game\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.xp3"));
}

// Its command line: --help answers with the usage on the standard output and
// status 0; a wrong command line gets status 2 and no archive.
TEST(XP3Packer, CommandLine)
{
    tTempFolder folder;
    const std::string root = folder.Path().string();
    std::filesystem::create_directories(folder.Path() / "src");
    struct tCase
    {
        const char* Arguments;
        int Status;
        bool Usage;
    };
    // In "-x src out.xp3" the option takes src as its pattern, which leaves one operand where two
    // are needed. In the last case -p has no value after it.
    const tCase cases[] = {{"--help", 0, true},
                           {"-h", 0, true},
                           {"", 2, false},
                           {"src", 2, false},
                           {"-x src out.xp3", 2, false},
                           {"src out.xp3 -p", 2, false}};
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        // The error output is thrown away, so a usage text printed there does not count as being
        // on the standard output.
        const std::string command =
                "cd " + root + " && " + MOX_XP3PACK + " " + c.Arguments + " 2>/dev/null";
        const auto [text, status] = RunCommand(command);
        EXPECT_EQ(status, c.Status);
        // rfind with position 0 can match at the very start only, so this asks whether the output
        // begins with the usage line. For the wrong command lines it must not.
        EXPECT_EQ(text.rfind("usage: mox_xp3pack [-s] [-p prefix-file] [-x pattern]... <folder> "
                             "<archive>\n",
                             0) == 0,
                  c.Usage);
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.xp3"));
    }
}
#endif

// Runs each stored input through the fuzz target once, as part of the normal tests. Nothing is
// compared: an input fails by crashing, by an exception that escapes, or by a check inside the
// target.
TEST_F(tXP3Test, FuzzInputsReplay)
{
    for (std::string_view name : MoxTestDataNames()) {
        SCOPED_TRACE(std::string(name));
        const std::string_view bytes = MoxTestData(name);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

} // namespace
} // namespace MOXTest
