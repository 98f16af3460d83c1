// Storage names: the normaliser against a table of names (with '>' as the
// archive delimiter and file://./c/ as the current directory) and a seeded
// check that a normalised name normalises to itself; the registry of media
// and the current directory; the splitters; member names; local names both
// ways; the archive delimiter option.

#include "core/base/MOXStorageNames.h"
#include "core/base/MOXFileMedia.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

// The entry point of MOXStorageNameFuzzer.cpp; the C linkage has to match its definition.
// FuzzInputsReplay calls it directly. Its checks end in std::abort, so a broken rule stops the
// whole test program and not just one test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Builds the expected error from the program's own message text, so that a test checks which
// message was raised and with which name, not its wording.
std::string Formatted(const zel_char* text, const tZELString& p1)
{
    return U8(MOXFormatMessage(text, p1));
}

// A registry whose current directory is file://./c/.
struct tRegistry
{
    // Relative names need a current directory, which a new manager lacks (see
    // RelativeNameBeforeAnyCurrentDirectory). The file media is registered from the start, so it
    // can be named here at once.
    tRegistry() { Manager.SetCurrentDirectory(u"file://./c/"); }
    std::string Normalize(const tZELString& name) { return U8(Manager.NormalizeStorageName(name)); }
    tMOXStorageMediaManager Manager;
};

// A media of the test's own, released at the end of the test.
struct tMediaHolder
{
    // Keeps the reference that Create gives and drops it in the destructor. A registry takes one
    // of its own, so the holder may go first, as it does when it is declared after the registry.
    explicit tMediaHolder(std::u16string_view name, bool foldCase = false)
        : Media(tMOXMemoryMedia::Create(name, foldCase))
    {}
    ~tMediaHolder() { Media->Release(); }
    tMOXMemoryMedia* operator->() const { return Media; }
    tMOXMemoryMedia* Media;
};

TEST(MOXStorageNames, NormalisationTable)
{
    // The delimiter is program-wide and the table is written for '>'; with another one the rows
    // would fail for no reason of their own.
    ASSERT_EQ(MOXGetArchiveDelimiter(), u'>');
    tRegistry r;
    for (const ZELTest::tRecord& rec : ZELTest::ReadTable("storage_names.txt")) {
        SCOPED_TRACE("storage_names.txt:" + std::to_string(rec.Line));
        ASSERT_EQ(rec.Fields.size(), 2u);
        const tZELString name = Z8(rec.Fields[0].Text);
        const std::string& expected = rec.Fields[1].Text;
        std::string got;
        const std::string error = ErrorOf([&] { got = r.Normalize(name); });
        if (expected == "!invalid") {
            EXPECT_EQ(error, Formatted(MOXInvalidPathName, name));
        } else if (expected.starts_with("!media:")) {
            // substr(7) drops the seven characters of "!media:", so "!media:abc" expects the
            // message for "abc".
            EXPECT_EQ(error, Formatted(MOXUnsupportedMediaName, Z8(expected.substr(7))));
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(MOXStorageNames, NormalisingTwiceChangesNothing)
{
    // Names built from the pieces that matter to the normaliser.
    static const char16_t* const kPieces[] = {
            u"a",  u"B",     u".",  u"..",   u"...",   u"/",   u"\\", u">",    u":",
            u"c:", u"file:", u"//", u"\\\\", u"x.xp3", u"Srv", u"É",  u"mem:", u"FILE://"};
    tRegistry r;
    tMediaHolder mem(u"mem");
    r.Manager.Register(mem.Media);
    // A fixed seed gives the same names on each run, and std::mt19937 the same sequence on each
    // platform, so a failing name can be met again.
    std::mt19937 random(20240611);
    int normalised = 0;
    for (int i = 0; i < 50000; ++i) {
        std::u16string name;
        const int count = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < count; ++k)
            name += kPieces[random() % std::size(kPieces)];
        SCOPED_TRACE(ZELTest::ToUTF8(name));
        tZELString once;
        try {
            once = r.Manager.NormalizeStorageName(Z(name));
        } catch (const ZEL::eZEL&) {
            // A refusal is a valid answer to random text; only accepted names are normalised
            // again.
            continue;
        }
        ++normalised;
        tZELString twice;
        ASSERT_EQ(ErrorOf([&] { twice = r.Manager.NormalizeStorageName(once); }), "");
        ASSERT_EQ(U8(twice), U8(once));
    }
    // Enough of the names were valid for the check to mean something.
    EXPECT_GT(normalised, 5000);
}

TEST(MOXStorageNames, FuzzInputsReplay)
{
    int replayed = 0;
    for (std::string_view name : MoxTestDataNames()) {
        if (!name.ends_with(".name")) continue;
        SCOPED_TRACE(std::string(name));
        const std::string_view bytes = MoxTestData(name);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    // Keeps the test from passing when the data holds no ".name" entries and the loop does
    // nothing.
    EXPECT_GE(replayed, 4);
}

TEST(MOXStorageNames, RelativeNameBeforeAnyCurrentDirectory)
{
    tMOXStorageMediaManager m;
    // With no current directory there is no media to borrow, so the message names an empty one.
    EXPECT_EQ(ErrorOf([&] { m.NormalizeStorageName(u"a.txt"); }),
              Formatted(MOXUnsupportedMediaName, u""));
    // A name that gives everything needs no current directory.
    EXPECT_EQ(U8(m.NormalizeStorageName(u"C:\\x.txt")), "file://./c/x.txt");
}

TEST(MOXStorageNames, NormaliserOutputsAndTheMediaHook)
{
    tRegistry r;
    tZELString media, domain, path;
    // The three outputs are the parts of the returned name: "file", "://", "srv" and "/d/a.xp3>b"
    // joined give it back. The server becomes the domain, and case is folded throughout.
    EXPECT_EQ(U8(r.Manager.NormalizeStorageName(u"\\\\Srv\\D\\a.xp3>B", &media, &domain, &path)),
              "file://srv/d/a.xp3>b");
    EXPECT_EQ(U8(media), "file");
    EXPECT_EQ(U8(domain), "srv");
    EXPECT_EQ(U8(path), "/d/a.xp3>b");
    // The media shapes domain and path; the member is folded all the same.
    tMediaHolder mem(u"mem");
    r.Manager.Register(mem.Media);
    // The media was made without case folding, so "Host" and "A.TXT" keep their capitals, while
    // "M\N" behind the delimiter becomes "m/n". "Dir/.." cancels out.
    EXPECT_EQ(r.Normalize(u"MEM://Host/Dir/../A.TXT>M\\N"), "mem://Host/A.TXT>m/n");
}

// ----- the registry

TEST(MOXStorageRegistry, RegisteringAndUnregistering)
{
    tRegistry r;
    tMediaHolder file(u"file");
    // This is a different object from the registry's own file media: the clash is one of names.
    EXPECT_EQ(ErrorOf([&] { r.Manager.Register(file.Media); }),
              "Media name \"file\" had already been registered");

    tMediaHolder mem(u"mem");
    r.Manager.Register(mem.Media);
    EXPECT_EQ(ErrorOf([&] { r.Manager.Register(mem.Media); }),
              "Media name \"mem\" had already been registered");
    EXPECT_EQ(r.Normalize(u"mem://h/a"), "mem://h/a");
    r.Manager.Unregister(mem.Media);
    EXPECT_EQ(ErrorOf([&] { r.Manager.Unregister(mem.Media); }),
              "Media name \"mem\" is not registered");
    EXPECT_EQ(ErrorOf([&] { r.Normalize(u"mem://h/a"); }),
              Formatted(MOXUnsupportedMediaName, u"mem"));
}

TEST(MOXStorageRegistry, ReferencesFollowTheRecords)
{
    // The registry holds one reference while the media is registered.
    tMOXMemoryMedia* media = tMOXMemoryMedia::Create(u"ref");
    {
        tMOXStorageMediaManager m;
        m.Register(media);
        // From here the pointer is good only as long as the registration lasts.
        media->Release();
        // Only the registry's reference is left; the media still answers.
        m.SetCurrentDirectory(u"ref://h/");
        EXPECT_EQ(U8(m.NormalizeStorageName(u"x")), "ref://h/x");
        m.Unregister(media);
        // The current directory still names "ref" after its media is gone; the lookup by name then
        // fails with the ordinary error.
        EXPECT_EQ(ErrorOf([&] { m.NormalizeStorageName(u"x"); }),
                  Formatted(MOXUnsupportedMediaName, u"ref"));
    }
}

TEST(MOXStorageRegistry, KeysMatchUpToTheFirstColon)
{
    // The key is the text before the first colon, or all of it without one: "file:x:y" gives
    // "file". The whole key must match, so neither "fil" nor "files" finds the file media, and
    // case counts, as "Mem" shows.
    static const struct
    {
        const char16_t* Name;
        const char* Found; // the media found, or null when none is
    } kCases[] = {
            {u"file", "file"},     {u"file:", "file"},  {u"file://./c/a.txt", "file"},
            {u"file:x:y", "file"}, {u"fil", nullptr},   {u"files://./c", nullptr},
            {u"", nullptr},        {u":file", nullptr}, {u"mem://h", "mem"},
            {u"Mem://h", nullptr},
    };
    tRegistry r;
    tMediaHolder mem(u"mem");
    r.Manager.Register(mem.Media);
    for (const auto& c : kCases) {
        SCOPED_TRACE(U8(c.Name));
        std::string found;
        const std::string error = ErrorOf([&] {
            tZELString name;
            r.Manager.FindMedia(c.Name).Media.GetObjectNoAddRef()->GetName(name);
            found = U8(name);
        });
        if (c.Found) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(found, c.Found);
        } else {
            EXPECT_EQ(error, Formatted(MOXUnsupportedMediaName, MOXExtractMediaName(c.Name)));
        }
    }
}

TEST(MOXStorageRegistry, MediaWithCapitalsIsReachedOnlyUnfolded)
{
    // Names given in storage names are folded before the lookup, so neither a
    // name nor a current directory can name such a media; the dispatch on an
    // unfolded name still reaches it.
    tRegistry r;
    tMediaHolder caps(u"Mem");
    r.Manager.Register(caps.Media);
    caps->Put(u"h/a.txt", "bytes");
    EXPECT_EQ(ErrorOf([&] { r.Normalize(u"Mem://h/a.txt"); }),
              Formatted(MOXUnsupportedMediaName, u"mem"));
    EXPECT_EQ(ErrorOf([&] { r.Manager.SetCurrentDirectory(u"Mem://h/"); }),
              Formatted(MOXUnsupportedMediaName, u"mem"));
    EXPECT_TRUE(r.Manager.CheckExistentStorage(u"Mem://h/a.txt"));
    // The refusal shows that the media itself was asked about the file, and not just found.
    EXPECT_FALSE(r.Manager.CheckExistentStorage(u"Mem://h/b.txt"));
    // A media named in lower case is another one.
    tMediaHolder lower(u"mem");
    r.Manager.Register(lower.Media);
    EXPECT_EQ(r.Normalize(u"Mem://h/a.txt"), "mem://h/a.txt");
    // The new media holds no files, so false proves that this name reached it and not the one with
    // capitals.
    EXPECT_FALSE(r.Manager.CheckExistentStorage(u"mem://h/a.txt"));
}

TEST(MOXStorageRegistry, EachMediaKeepsItsCurrentPath)
{
    tRegistry r;
    tMediaHolder mem(u"mem");
    r.Manager.Register(mem.Media);
    r.Manager.SetCurrentDirectory(u"C:\\Game\\");
    r.Manager.SetCurrentDirectory(u"mem://host/data/");
    EXPECT_EQ(r.Normalize(u"a.txt"), "mem://host/data/a.txt");
    // A leading delimiter drops the path but keeps the domain "host".
    EXPECT_EQ(r.Normalize(u"/x"), "mem://host/x");
    // The file media kept its own.
    EXPECT_EQ(r.Normalize(u"file:b.txt"), "file://./c/game/b.txt");
    // The empty domain between the slashes is filled with "."; the path is absolute, so "game"
    // plays no part.
    EXPECT_EQ(r.Normalize(u"file:///d/b.txt"), "file://./d/b.txt");
    // Back to the file media, relative to its own current path.
    r.Manager.SetCurrentDirectory(u"file:sub\\");
    EXPECT_EQ(r.Normalize(u"a.txt"), "file://./c/game/sub/a.txt");
    EXPECT_EQ(r.Normalize(u"mem:b.txt"), "mem://host/data/b.txt");
}

TEST(MOXStorageRegistry, CurrentDirectoryNeedsAFinalDelimiter)
{
    tRegistry r;
    const std::string missing = U8(MOXMissingPathDelimiterAtLast.GetText());
    for (const char16_t* name : {u"file://./c/game", u"", u"a.xp3>b"}) {
        SCOPED_TRACE(U8(name));
        EXPECT_EQ(ErrorOf([&] { r.Manager.SetCurrentDirectory(name); }), missing);
    }
    // Nothing changed.
    EXPECT_EQ(r.Normalize(u"a"), "file://./c/a");
    r.Manager.SetCurrentDirectory(u"game\\");
    EXPECT_EQ(r.Normalize(u"a"), "file://./c/game/a");
    // An archive as the current directory: relative names are its members.
    r.Manager.SetCurrentDirectory(u"Data.xp3>");
    EXPECT_EQ(r.Normalize(u"Img\\A.png"), "file://./c/game/data.xp3>img/a.png");
    EXPECT_EQ(r.Normalize(u"./b.txt"), "file://./c/game/data.xp3>b.txt");
    // ".." may not climb out of the archive into the directory that holds it.
    EXPECT_EQ(ErrorOf([&] { r.Normalize(u"../b.txt"); }),
              Formatted(MOXInvalidPathName, u"../b.txt"));
}

TEST(MOXStorageRegistry, DispatchGivesTheMediaItsPart)
{
    tRegistry r;
    tMediaHolder mem(u"mem");
    r.Manager.Register(mem.Media);
    mem->Put(u"h/d/a.txt", "alpha");
    mem->Put(u"h/d/b.txt", "beta");
    mem->Put(u"h/d/sub/c.txt", "gamma");
    EXPECT_TRUE(r.Manager.CheckExistentStorage(u"mem://h/d/a.txt"));
    EXPECT_FALSE(r.Manager.CheckExistentStorage(u"mem://h/d/"));

    std::unique_ptr<ZEL::tZELBinaryStream> s(r.Manager.Open(u"mem://h/d/b.txt", MOX_BS_READ));
    // Zeroed and larger than the four bytes of "beta", so a terminator follows what was read and
    // the buffer can be turned into a string.
    char buffer[8] = {};
    EXPECT_EQ(s->Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer), "beta");

    tMOXStorageNameLister lister;
    r.Manager.ListStorages(u"mem://h/d/", &lister);
    std::vector<std::string> names;
    for (const tZELString& n : lister.Names)
        names.push_back(U8(n));
    // Only the entries directly under "h/d/" are listed, by bare name: neither "sub" nor "c.txt"
    // appears.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));

    EXPECT_EQ(U8(r.Manager.GetLocalName(u"mem://h/d/a.txt")), "");
    EXPECT_EQ(U8(r.Manager.GetLocalName(u"file://./c/d/a.txt")), "c:\\d\\a.txt");
}

// ----- the program's registry and local names

TEST(MOXStorageRegistry, ProgramLocalNames)
{
    // These functions work on the program's own registry, which outlives the test, unlike
    // tRegistry above. The current directory is therefore set first and not assumed.
    MOXSetCurrentDirectory(u"file://./c/game/");
    EXPECT_EQ(U8(MOXNormalizeStorageName(u"A.txt")), "file://./c/game/a.txt");

    tZELString name = u"file://./c/game/a.txt";
    MOXGetLocalName(name);
    EXPECT_EQ(U8(name), "c:\\game\\a.txt");
    EXPECT_EQ(U8(MOXTryGetLocalName(u"file://srv/s/a.txt")), "\\\\srv\\s\\a.txt");

    // Archive members and names without a local form have none.
    for (const char16_t* n : {u"file://./c/game/data.xp3>a.txt", u"file://./C/a.txt"}) {
        SCOPED_TRACE(U8(n));
        EXPECT_EQ(U8(MOXTryGetLocalName(n)), "");
        // A copy, because MOXGetLocalName works in place; the check after the error shows that a
        // failure leaves the argument as it was.
        tZELString asked = n;
        EXPECT_EQ(ErrorOf([&] { MOXGetLocalName(asked); }), Formatted(MOXCannotGetLocalName, n));
        EXPECT_EQ(U8(asked), U8(n));
    }

    tMediaHolder mem(u"plugmem");
    MOXRegisterStorageMedia(mem.Media);
    EXPECT_EQ(U8(MOXTryGetLocalName(u"plugmem://h/a")), "");
    MOXUnregisterStorageMedia(mem.Media);
    // An unknown media raises even in the Try form; a known media without a local form answers
    // with an empty name.
    EXPECT_EQ(ErrorOf([&] { MOXTryGetLocalName(u"plugmem://h/a"); }),
              Formatted(MOXUnsupportedMediaName, u"plugmem"));
}

// ----- the splitters, member names, local names

TEST(MOXStorageNames, Splitters)
{
    for (const ZELTest::tRecord& rec : ZELTest::ReadTable("storage_splitters.txt")) {
        SCOPED_TRACE("storage_splitters.txt:" + std::to_string(rec.Line));
        ASSERT_EQ(rec.Fields.size(), 6u);
        const tZELString name = Z8(rec.Fields[0].Text);
        EXPECT_EQ(U8(MOXExtractStorageExt(name)), rec.Fields[1].Text);
        EXPECT_EQ(U8(MOXExtractStorageName(name)), rec.Fields[2].Text);
        EXPECT_EQ(U8(MOXExtractStoragePath(name)), rec.Fields[3].Text);
        EXPECT_EQ(U8(MOXChopStorageExt(name)), rec.Fields[4].Text);
        EXPECT_EQ(U8(MOXExtractMediaName(name)), rec.Fields[5].Text);
    }
}

TEST(MOXStorageNames, MemberNames)
{
    for (const ZELTest::tRecord& rec : ZELTest::ReadTable("member_names.txt")) {
        SCOPED_TRACE("member_names.txt:" + std::to_string(rec.Line));
        ASSERT_EQ(rec.Fields.size(), 2u);
        tZELString name = Z8(rec.Fields[0].Text);
        MOXNormalizeMemberName(name);
        EXPECT_EQ(U8(name), rec.Fields[1].Text);
    }
}

TEST(MOXStorageNames, LocalNames)
{
    tMOXFileMedia* file = nullptr;
    {
        tMOXStorageMediaManager m;
        // GetObject takes a reference, unlike GetObjectNoAddRef, so the media stays usable after
        // the manager is gone; the Release at the end of the test gives it back.
        file = static_cast<tMOXFileMedia*>(m.FindMedia(u"file").Media.GetObject());
    }
    for (const ZELTest::tRecord& rec : ZELTest::ReadTable("local_names.txt")) {
        SCOPED_TRACE("local_names.txt:" + std::to_string(rec.Line));
        ASSERT_EQ(rec.Fields.size(), 3u);
        tZELString name = Z8(rec.Fields[1].Text);
        // The first column picks the conversion; the ASSERT in the last branch stops on a kind the
        // test does not know.
        if (rec.Fields[0].Text == "to-storage") {
            MOXLocalNameToStorageName(name);
        } else if (rec.Fields[0].Text == "local") {
            file->GetLocalName(name);
        } else {
            ASSERT_EQ(rec.Fields[0].Text, "path");
            name = MOXExtractLocalPath(name);
        }
        EXPECT_EQ(U8(name), rec.Fields[2].Text);
    }
    // A name without a local form: the media's own operations say so.
    EXPECT_FALSE(file->CheckExistentStorage(u""));
    EXPECT_FALSE(file->CheckExistentStorage(u"./c/"));
    // "./c/" is the root of a drive and merely not a storage; "./" has no drive letter at all, so
    // no local name can be built and the call raises.
    EXPECT_EQ(ErrorOf([&] { file->CheckExistentStorage(u"./"); }),
              Formatted(MOXCannotGetLocalName, u"./"));
    // The delete would free a stream if the call gave one; when Open raises as expected, it is
    // never reached.
    EXPECT_EQ(ErrorOf([&] { delete file->Open(u"./C/a.txt", MOX_BS_READ); }),
              Formatted(MOXCannotGetLocalName, u"./C/a.txt"));
    EXPECT_EQ(ErrorOf([&] { delete file->Open(u"", MOX_BS_READ); }),
              Formatted(MOXCannotOpenStorage, u"\"\""));
    file->Release();
}

// ----- the archive delimiter option

TEST(MOXArchiveDelimiter, OptionValues)
{
    // Only the first character counts: "#x" gives '#', and "./" is refused for its '.'. The
    // characters that already have a meaning in names fall back to the default with a warning,
    // while an explicit '>' is accepted quietly.
    static const struct
    {
        const char16_t* Value;
        char16_t Delimiter;
        bool Warned;
    } kCases[] = {
            {u"#", u'#', false}, {u"#x", u'#', false},
            {u"|", u'|', false}, {u"\u3000", u'\u3000', false},
            {u">", u'>', false}, {u"", u'>', true},
            {u"/", u'>', true},  {u"\\", u'>', true},
            {u":", u'>', true},  {u".", u'>', true},
            {u"./", u'>', true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(U8(c.Value));
        // A marker line: when no warning is added it is still the last line of the log, so the
        // quiet rows are checked as well as the warned ones.
        MOXAddLog(u"(case) " + tZELString(c.Value));
        EXPECT_EQ(MOXArchiveDelimiterFromOption(c.Value, u'>'), c.Delimiter);
        const std::string last = U8(MOXGetLastLog(1));
        const std::string warning =
                "Warning: " + U8(MOXFormatMessage(MOXCommandLineParamIgnoredAndDefaultUsed,
                                                  u"-arcdelim", c.Value));
        EXPECT_NE(last.find(c.Warned ? warning : "(case) " + U8(c.Value)), std::string::npos)
                << last;
    }
    // The function only answers; the cases that gave '#' or '|' have not changed the program's
    // delimiter.
    EXPECT_EQ(MOXGetArchiveDelimiter(), u'>');
}

} // namespace
