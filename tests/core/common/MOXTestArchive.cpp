/*
 * Writes and reads a small archive format, so that archive handling can be tested without a real
 * packer. Format turns a member list into bytes; Open reads such bytes back through a storage
 * stream, normalises and sorts the names, and builds the archive that serves them by index. Two
 * static counters follow successful opens and live objects.
 */
#include "tests/core/common/MOXTestArchive.h"

#include "core/base/MOXMemoryStream.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXStorageOpen.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <algorithm>
#include <memory>

namespace MOXTest {

using MOX::MOXString;
using MOX::MOXView;
using ZEL::tZELString;

namespace {

constexpr std::string_view kMark = "TESTARC\n";

// A member's bytes, read while the stream keeps the archive alive.
class tMemberStream final : public MOX::tMOXMemoryStream
{
public:
    tMemberStream(MOX::tMOXArchive* archive, const std::string& bytes)
        : tMOXMemoryStream(bytes.data(), static_cast<zel_uint>(bytes.size())), Archive(archive)
    {}

private:
    // The bytes belong to the archive's member list, so the stream holds a reference to it for as
    // long as it lives.
    ZEL::tZELRefHolder<MOX::tMOXArchive> Archive;
};

// Low byte first: 0x1234 in 2 bytes comes out as 34 12.
void PutLE(std::string& out, zel_uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Takes at most 4 bytes, the size of the buffer. It folds them in from the last one down, so 34 12
// gives 0x12 and then 0x1234.
zel_uint32 TakeLE(ZEL::tZELBinaryStream& in, int bytes)
{
    unsigned char b[4] = {};
    in.ReadExact(b, static_cast<zel_uint>(bytes));
    zel_uint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | b[i];
    return value;
}

} // namespace

std::atomic<int> tMOXTestArchive::OpenedCount{0};
std::atomic<int> tMOXTestArchive::AliveCount{0};

tMOXTestArchive::tMOXTestArchive(const tZELString& name, std::vector<tMember> members)
    : tMOXArchive(name), Members(std::move(members))
{
    ++AliveCount;
}

tMOXTestArchive::~tMOXTestArchive()
{
    --AliveCount;
}

std::string tMOXTestArchive::Format(const std::vector<tMember>& members)
{
    std::string out(kMark);
    for (const tMember& m : members) {
        // The length counts UTF-16 code units, not bytes, and only its low 16 bits are kept.
        PutLE(out, static_cast<zel_uint32>(m.Name.size()), 2);
        for (char16_t c : m.Name)
            PutLE(out, c, 2);
        PutLE(out, static_cast<zel_uint32>(m.Bytes.size()), 4);
        out += m.Bytes;
    }
    return out;
}

MOX::tMOXArchive* tMOXTestArchive::Open(const tZELString& name)
{
    const std::unique_ptr<ZEL::tZELBinaryStream> in(MOX::MOXCreateStream(name, MOX::MOX_BS_READ));
    std::string mark(kMark.size(), '\0');
    // A file shorter than the mark fails the same way as one with a wrong mark.
    if (in->Read(mark.data(), static_cast<zel_uint>(mark.size())) != mark.size() || mark != kMark)
        MOX::MOXThrowExceptionMessage(MOX::MOXCannotFindXP3Mark, name);
    std::vector<tMember> members;
    // Members run to the end of the file with no count stored, so a file of the mark alone is an
    // empty archive.
    while (in->GetPosition() < in->GetSize()) {
        tMember m;
        m.Name.resize(TakeLE(*in, 2));
        for (char16_t& c : m.Name)
            c = static_cast<char16_t>(TakeLE(*in, 2));
        m.Bytes.resize(TakeLE(*in, 4));
        if (!m.Bytes.empty()) in->ReadExact(m.Bytes.data(), static_cast<zel_uint>(m.Bytes.size()));
        // Names are normalised before the sort, since the order has to hold for the names the
        // archive reports.
        tZELString normalised = MOXString(m.Name);
        MOX::MOXNormalizeMemberName(normalised);
        m.Name = MOXView(normalised);
        members.push_back(std::move(m));
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const tMember& a, const tMember& b) { return a.Name < b.Name; });
    ++OpenedCount;
    return new tMOXTestArchive(name, std::move(members));
}

void tMOXTestArchive::GetName(zel_int index, tZELString& name)
{
    // A negative index turns into a huge one in the cast, so at() throws for it as it does for one
    // past the end.
    name = MOXString(Members.at(static_cast<size_t>(index)).Name);
}

ZEL::tZELBinaryStream* tMOXTestArchive::CreateStreamByIndex(zel_int index)
{
    return new tMemberStream(this, Members.at(static_cast<size_t>(index)).Bytes);
}

} // namespace MOXTest
