// The binary stream helpers, against binary_stream.txt.

#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

// Replays a text table of stream operations against an in-memory stream and compares each outcome,
// written as text, with the last field of its row. Rows run in order and share one stream: a
// "stream" row replaces it, and its position and data then carry over from row to row. Bytes and
// Hex convert between the table's hex text and data, with "-" for no bytes both ways. RunOperation
// turns errors into short marks such as "!read", so an expected failure is compared like any other
// outcome.
std::vector<zel_uint8> Bytes(const std::string& hex)
{
    std::vector<zel_uint8> bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<zel_uint8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const std::vector<zel_uint8>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const zel_uint8 b : bytes) {
        // High half first: 0xA5 gives 0xA5 >> 4 = 10, digit "A", then 0xA5 & 15 = 5, digit "5".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text.empty() ? "-" : text;
}

// The outcome of one operation in the table's notation.
std::string RunOperation(tMemoryStream& s, const std::vector<tField>& f)
{
    const std::string& op = f[0].Text;
    try {
        if (op == "read16") return std::to_string(s.ReadInt16LE());
        if (op == "read32") return std::to_string(s.ReadInt32LE());
        if (op == "read64") return std::to_string(s.ReadInt64LE());
        if (op == "read") {
            std::vector<zel_uint8> buffer(std::stoul(f[1].Text));
            s.ReadExact(buffer.data(), static_cast<zel_uint>(buffer.size()));
            return Hex(buffer);
        }
        if (op == "write") {
            const std::vector<zel_uint8> bytes = Bytes(f[1].Text);
            s.WriteExact(bytes.data(), static_cast<zel_uint>(bytes.size()));
            return std::to_string(s.GetPosition());
        }
        if (op == "setpos") {
            s.SetPosition(std::stoull(f[1].Text));
            return std::to_string(s.GetPosition());
        }
        if (op == "pos") return std::to_string(s.GetPosition());
        if (op == "size") {
            const zel_uint64 before = s.GetPosition();
            const zel_uint64 size = s.GetSizeBySeek();
            EXPECT_EQ(s.GetPosition(), before) << "the position is kept";
            return std::to_string(size);
        }
        if (op == "truncate") {
            s.Truncate();
            return std::to_string(s.GetSize());
        }
        if (op == "data") return Hex(s.Data);
    } catch (const eZELError& e) {
        // All stream failures arrive as eZELError, so the message text is what tells them apart.
        const tZELString& m = e.GetMessage();
        if (m == ZELReadError.GetText()) return "!read";
        if (m == ZELWriteError.GetText()) return "!write";
        if (m == ZELSeekError.GetText()) return "!seek";
        return "!other";
    }
    ADD_FAILURE() << "unknown operation " << op;
    return "";
}

TEST(ZELBinaryStream, Table)
{
    std::unique_ptr<tMemoryStream> stream;
    for (const tRecord& r : ReadTable("binary_stream.txt")) {
        SCOPED_TRACE("binary_stream.txt:" + std::to_string(r.Line));
        const auto& f = r.Fields;
        if (f[0].Text == "stream") {
            stream = std::make_unique<tMemoryStream>(Bytes(f[1].Text));
            for (size_t i = 2; i < f.size(); ++i) {
                // The inner ++i consumes the number: for "limit 10", the next test already looks
                // at "10", and the loop then moves past it.
                if (f[i].Text == "limit") stream->Limit = std::stoul(f[++i].Text);
                if (f[i].Text == "truncatable") stream->Truncatable = true;
            }
            continue;
        }
        ASSERT_TRUE(stream);
        // Operation, operand and outcome: with three fields f[1] can never be the expected outcome
        // itself.
        ASSERT_GE(f.size(), 3u);
        EXPECT_EQ(RunOperation(*stream, f), f.back().Text);
    }
}

} // namespace
