#include "rts/transaction/LogRecordHeader.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logrecordheadertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Appends the little-endian bytes of an integer
template <typename T>
void append(string& out, T value) {
    for (unsigned index = 0; index < sizeof(T); ++index) out.push_back(static_cast<char>(static_cast<uint64_t>(value) >> (8 * index)));
}
//---------------------------------------------------------------------------
TEST(LogRecordHeaderTest, ReadsBothFormatsFromUnalignedBytes) {
    struct Case {
        const char* name;
        uint16_t format;
        uint64_t payloadOffset;
    };
    Case cases[] = {{"normal", 1, 32}, {"compensation", 2, 40}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte in front, so that the record is not aligned
        string bytes = "x";
        append<uint16_t>(bytes, c.format);
        append<uint16_t>(bytes, 0x7fff);
        append<uint32_t>(bytes, 0x01020304);
        append<uint64_t>(bytes, 0x8000000000000005ull);
        append<uint64_t>(bytes, 77);
        append<uint64_t>(bytes, c.payloadOffset + 8);
        if (c.format == 2) append<uint64_t>(bytes, 55);
        append<uint64_t>(bytes, 0xABCDEF);

        auto header = LogRecordHeader::load(bytes.data() + 1);
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.recordKind(), LogRecordKind::ExtensionPage);
        EXPECT_EQ(header.threadPartId, 0x01020304u);
        EXPECT_EQ(header.transactionId, 0x8000000000000005ull);
        EXPECT_EQ(header.lsn, 77u);
        EXPECT_EQ(header.length, c.payloadOffset + 8);
        EXPECT_EQ(header.payloadOffset(), c.payloadOffset);
        EXPECT_EQ(header.payloadLength(), 8u);
        EXPECT_EQ(LogRecordHeader::loadPageId(bytes.data() + 1), 0xABCDEFu);
        if (c.format == 2) {
            EXPECT_EQ(LogRecordHeader::loadCompensatedLsn(bytes.data() + 1), 55u);
        }
    }
}
//---------------------------------------------------------------------------
TEST(LogRecordHeaderTest, RolesOfKinds) {
    struct Case {
        uint16_t kind;
        LogRecordRole role;
    };
    using enum LogRecordRole;
    Case cases[] = {{0, Ignored}, {1, Ignored}, {2, TransactionEnd}, {3, TransactionEnd}, {4, Logical}, {11, Logical}, {12, Page}, {13, Page}, {14, Page}, {15, Logical}, {16, Logical}, {17, Page}, {18, Logical}, {19, Logical}, {20, Logical}, {21, Logical}, {22, Logical}, {23, Logical}, {24, Ignored}, {0x7ffd, Ignored}, {0x7ffe, Logical}, {0x7fff, Page}, {0x8000, Ignored}, {0xffff, Ignored}};
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.kind));
        EXPECT_EQ(logRecordRole(c.kind), c.role);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
