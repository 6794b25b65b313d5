#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "UnwindTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace unwindinfowritertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::unwindtest;
using Bytes = std::vector<uint8_t>;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The common entry every module's data starts with
const Bytes commonEntry = {0x14, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x7A, 0x4C, 0x00, 0x01, 0x7F, 0x10, 0x01, 0xFF, 0x90, 0x08, 0x0D, 0x07, 0x86, 0x10, 0x00};
//---------------------------------------------------------------------------
/// Hexadecimal bytes, for readable failures
std::string hex(const Bytes& bytes) {
    std::string result;
    char buffer[4];
    for (uint8_t byte : bytes) {
        snprintf(buffer, sizeof(buffer), "%02X ", byte);
        result += buffer;
    }
    return result;
}
//---------------------------------------------------------------------------
/// The data behind the common entry
Bytes records(const UnwindInfoWriter& writer) { return Bytes(writer.getData().begin() + UnwindInfoWriter::commonEntrySize, writer.getData().end()); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(UnwindInfoWriter, StartsWithTheCommonEntry) {
    UnwindInfoWriter writer(3);
    EXPECT_EQ(hex(writer.getData()), hex(commonEntry));
    EXPECT_TRUE(writer.getRecordStarts().empty());
    // Room for three functions is reserved up front
    EXPECT_GE(writer.getData().capacity(), 3u * 43 + 25);
}
//---------------------------------------------------------------------------
TEST(UnwindInfoWriter, WritesOneRecordPerStretchOfConstantStackDepth) {
    struct Adjustment {
        uint64_t offset;
        int32_t change;
    };
    struct Case {
        const char* name;
        uint32_t frameSize;
        bool savesRegisters;
        std::vector<Adjustment> adjustments;
        Bytes expected;
    };
    // Functions at code offset 0x40, 100 bytes long
    const Case cases[] = {
        {"no call", 48, true, {},
         // length 36, CIE pointer 28, start 0, covers 100, no augmentation,
         // CFA rsp+64, rbx at CFA-24, r12-r15 at CFA-32 to CFA-56, padding
         {0x24, 0, 0, 0, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0, 0,
          0x0E, 0x40, 0x83, 0x18, 0x8C, 0x20, 0x8D, 0x28, 0x8E, 0x30, 0x8F, 0x38, 0, 0, 0}},
        {"call reserving 16 stack bytes", 48, true, {{0x40 + 30, 16}, {0x40 + 40, -16}},
         {// [entry, after sub) with CFA rsp+64
          0x24, 0, 0, 0, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0,
          0x0E, 0x40, 0x83, 0x18, 0x8C, 0x20, 0x8D, 0x28, 0x8E, 0x30, 0x8F, 0x38, 0, 0, 0,
          // [after sub, after add) with CFA rsp+80
          0x24, 0, 0, 0, 0x44, 0, 0, 0, 0x1E, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0,
          0x0E, 0x50, 0x83, 0x18, 0x8C, 0x20, 0x8D, 0x28, 0x8E, 0x30, 0x8F, 0x38, 0, 0, 0,
          // [after add, end) with CFA rsp+64 again
          0x24, 0, 0, 0, 0x6C, 0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 0x3C, 0, 0, 0, 0, 0, 0, 0, 0,
          0x0E, 0x40, 0x83, 0x18, 0x8C, 0x20, 0x8D, 0x28, 0x8E, 0x30, 0x8F, 0x38, 0, 0, 0}},
        {"CFA offset 200 in two bytes", 184, false, {},
         {0x1C, 0, 0, 0, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0, 0,
          0x0E, 0xC8, 0x01, 0, 0, 0, 0}},
        {"launcher without frame", 0, false, {},
         {0x1C, 0, 0, 0, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0, 0,
          0x0E, 0x10, 0, 0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnwindInfoWriter writer(1);
        SavedRegisterList saved = c.savesRegisters ? prologueRegisters() : SavedRegisterList();
        writer.startFunction(0x40);
        for (auto& adjustment : c.adjustments) writer.addAdjustment(adjustment.offset, adjustment.change);
        UnwindRecordPositions positions;
        writer.writeFunction(0x40 + 100, positions, saved, c.frameSize);
        EXPECT_EQ(hex(records(writer)), hex(c.expected));
        ASSERT_EQ(positions.size(), c.adjustments.size() + 1);
        EXPECT_EQ(std::vector<uint32_t>(positions.begin(), positions.end()), writer.getRecordStarts());
    }
}
//---------------------------------------------------------------------------
TEST(UnwindInfoWriter, PadsEveryRecordToEightBytes) {
    // Saved lists of every length and CFA offsets of one to three bytes
    for (uint32_t registers = 0; registers <= 5; ++registers) {
        for (uint32_t frameSize : {0u, 96u, 184u, 20000u}) {
            SCOPED_TRACE(std::to_string(registers) + " registers, frame " + std::to_string(frameSize));
            UnwindInfoWriter writer;
            SavedRegisterList all = prologueRegisters(), saved;
            for (uint32_t index = 0; index < registers; ++index) saved.push_back(all[index]);
            UnwindRecordPositions positions;
            writer.startFunction(0);
            writer.addAdjustment(10, 32);
            writer.addAdjustment(20, -32);
            writer.writeFunction(30, positions, saved, frameSize);
            writer.startFunction(30);
            writer.writeFunction(50, positions, saved, frameSize);

            auto& data = writer.getData();
            auto& starts = writer.getRecordStarts();
            ASSERT_EQ(starts.size(), 4u);
            EXPECT_EQ(data.size() % 8, 0u);
            for (size_t index = 0; index < starts.size(); ++index) {
                uint32_t start = starts[index];
                uint32_t next = (index + 1 < starts.size()) ? starts[index + 1] : static_cast<uint32_t>(data.size());
                EXPECT_EQ(start % 8, 0u) << index;
                // The length field reaches exactly to the next record
                EXPECT_EQ(loadLittleEndian32(data.data() + start) + 4, next - start) << index;
                EXPECT_EQ(loadLittleEndian32(data.data() + start + 4), start + 4) << index;
            }
            // The second function's record starts at its own entry and
            // covers it whole: its adjustments were forgotten
            EXPECT_EQ(loadLittleEndian64(data.data() + starts[3] + 8), 0u);
            EXPECT_EQ(loadLittleEndian64(data.data() + starts[3] + 16), 20u);
        }
    }
}
//---------------------------------------------------------------------------
TEST(UnwindInfoWriter, RelocationAddsTheEntryToTheCodeStartsOnly) {
    TwoFunctions functions;
    ASSERT_EQ(functions.first.size(), 3u);
    ASSERT_EQ(functions.second.size(), 1u);
    auto& first = functions.first;
    auto& second = functions.second;

    Bytes expected = functions.writer.getData();
    const uint64_t base = 0x7F1234560000;
    for (uint32_t position : first) storeField(expected.data() + position + 8, loadLittleEndian64(expected.data() + position + 8) + base);
    storeField(expected.data() + second[0] + 8, base + 48);
    functions.relocate(base);
    EXPECT_EQ(hex(functions.writer.getData()), hex(expected));
    EXPECT_EQ(loadLittleEndian64(functions.writer.getData().data() + first[2] + 8), base + 20);
}
//---------------------------------------------------------------------------
TEST(UnwindInfoWriter, CfaTextReplacesThePlaceholderLine) {
    struct Case {
        const char* name;
        std::string text;
        size_t position;
        uint32_t frameSize;
        std::string expected;
    };
    const std::string before = "f:\npush rbp\nmov rbp, rsp\n";
    const std::string placeholder = "sub rsp, 0\n";
    const Case cases[] = {
        {"line between others", before + placeholder + "mov rax, 1\n", before.size() + placeholder.size(), 48,
         before + "sub rsp,48\n.cfi_adjust_cfa_offset 48\nmov rax, 1\n"},
        {"first line", placeholder + "ret\n", placeholder.size(), 64, "sub rsp,64\n.cfi_adjust_cfa_offset 64\nret\n"},
        {"line without its break", before + "sub rsp, 0", before.size() + 10, 4096, before + "sub rsp,4096\n.cfi_adjust_cfa_offset 4096"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        insertCfaAdjustText(text, c.position, c.frameSize);
        EXPECT_EQ(text, c.expected);
    }
    std::string text = placeholder;
    EXPECT_THROW(insertCfaAdjustText(text, text.size() + 1, 16), RuntimeException);
    EXPECT_EQ(text, placeholder);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(UnwindInfoWriter, SavedRegistersAreNamedByTheirDwarfNumbers) {
    // The hardware and DWARF numbers differ for the middle registers; the
    // register code's width does not matter
    struct Case {
        unsigned number, sizeCode, dwarf;
    };
    const Case cases[] = {{gpr::rbx, SizeCode::Qword, 3}, {gpr::r12, SizeCode::Qword, 12}, {gpr::r15, SizeCode::Dword, 15}, {gpr::rcx, SizeCode::Qword, 2},
                          {gpr::rdx, SizeCode::Qword, 1}, {gpr::rsp, SizeCode::Qword, 7}, {gpr::rbp, SizeCode::Qword, 6}, {gpr::rsi, SizeCode::Qword, 4}, {gpr::rdi, SizeCode::Qword, 5}};
    for (const Case& c : cases) EXPECT_EQ((SavedRegister{registerCodeFor(c.number, c.sizeCode), -8}.dwarfNumber()), c.dwarf) << registerName(registerCodeFor(c.number, c.sizeCode));
}
}
//---------------------------------------------------------------------------
