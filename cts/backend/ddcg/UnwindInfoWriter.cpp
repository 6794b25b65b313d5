#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Bytes reserved per function: a record with five saved registers and its padding
constexpr uint32_t reservedPerFunction = 43;
/// The header of a record: length, CIE pointer, start, covered length, augmentation length
constexpr uint32_t recordHeaderSize = 25;
/// Where a record keeps its code start
constexpr uint32_t recordCodeStart = 8;
/// Where a record keeps the length of the code it covers
constexpr uint32_t recordCodeLength = 16;
/// Call-frame instructions
constexpr uint8_t cfaDefCfaOffset = 0x0E;
constexpr uint8_t cfaOffset = 0x80;
//---------------------------------------------------------------------------
/// The common entry before its length and padding: CIE id 0, version 3,
/// augmentation "zL", code alignment 1, data alignment -1, return address
/// column 16, augmentation data {no LSDA}; then the initial rules: return
/// address at CFA - 8, CFA register rsp, rbp at CFA - 16
constexpr uint8_t commonEntry[] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 'z', 'L', 0, 1, 0x7F, 16, 1, 0xFF, 0x90, 0x08, 0x0D, 0x07, 0x86, 0x10};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
UnwindInfoWriter::UnwindInfoWriter(uint32_t functionCount)
// The common entry, padded to 8 bytes
{
    data.reserve(uint64_t(reservedPerFunction) * functionCount + recordHeaderSize);
    recordStarts.reserve(functionCount);
    data.assign(std::begin(commonEntry), std::end(commonEntry));
    data.resize((data.size() + 7) & ~size_t(7), 0);
    storeLittleEndian32(data.data(), static_cast<uint32_t>(data.size() - 4));
}
//---------------------------------------------------------------------------
void UnwindInfoWriter::appendULEB128(uint64_t value)
// 7 bits per byte, least significant first, bit 7 set on all but the last
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        data.push_back(value ? (byte | 0x80) : byte);
    } while (value);
}
//---------------------------------------------------------------------------
void UnwindInfoWriter::setCoveredLength(uint32_t recordStart, uint64_t length)
// Little-endian 64 bits
{
    storeField(data.data() + recordStart + recordCodeLength, length);
}
//---------------------------------------------------------------------------
void UnwindInfoWriter::startFunction(uint64_t codeOffset)
// The function's records are written by writeFunction
{
    functionStart = codeOffset;
    adjustments.clear();
}
//---------------------------------------------------------------------------
void UnwindInfoWriter::addAdjustment(uint64_t codeOffset, int32_t change)
// Offsets come in code order
{
    adjustments.push_back({codeOffset, change});
}
//---------------------------------------------------------------------------
void UnwindInfoWriter::writeRecord(uint64_t codeOffset, uint64_t cfaOffsetValue, UnwindRecordPositions& positions, const SavedRegisterList& savedRegisters)
// Header, CFA offset, saved registers, padding to 8 bytes
{
    auto start = static_cast<uint32_t>(data.size());
    data.resize(data.size() + recordHeaderSize, 0);
    recordStarts.push_back(start);

    data.push_back(cfaDefCfaOffset);
    appendULEB128(cfaOffsetValue);
    // With data alignment -1 a factored offset n means CFA - n; the
    // register offsets count from rbp, which lies at CFA - 16
    for (auto& saved : savedRegisters) {
        data.push_back(static_cast<uint8_t>(cfaOffset | saved.dwarfNumber()));
        int64_t distance = saved.offset;
        appendULEB128(16 + static_cast<uint64_t>(distance < 0 ? -distance : distance));
    }
    data.resize((data.size() + 7) & ~size_t(7), 0);

    uint8_t* record = data.data() + start;
    storeLittleEndian32(record, static_cast<uint32_t>(data.size() - start - 4));
    // The distance back to the common entry at offset 0
    storeLittleEndian32(record + 4, start + 4);
    storeField<uint64_t>(record + recordCodeStart, codeOffset - functionStart);
    positions.push_back(start);
}
//---------------------------------------------------------------------------
void UnwindInfoWriter::writeFunction(uint64_t endOffset, UnwindRecordPositions& positions, const SavedRegisterList& savedRegisters, uint32_t frameSize)
// One record up to the first adjustment, one between each two, one up to the end
{
    // rsp lies frameSize below rbp, which lies 16 below the CFA
    int64_t cfa = int64_t(frameSize) + 16;
    uint64_t start = functionStart;
    writeRecord(start, static_cast<uint64_t>(cfa), positions, savedRegisters);
    for (auto& adjustment : adjustments) {
        cfa += adjustment.change;
        setCoveredLength(recordStarts.back(), adjustment.codeOffset - start);
        writeRecord(adjustment.codeOffset, static_cast<uint64_t>(cfa), positions, savedRegisters);
        start = adjustment.codeOffset;
    }
    setCoveredLength(recordStarts.back(), endOffset - start);
    adjustments.clear();
}
//---------------------------------------------------------------------------
void UnwindInfoWriter::relocateFunction(const UnwindRecordPositions& positions, uint64_t entryAddress)
// The code starts become absolute addresses
{
    for (uint32_t position : positions) {
        uint8_t* field = data.data() + position + recordCodeStart;
        storeField(field, loadField<uint64_t>(field) + entryAddress);
    }
}
//---------------------------------------------------------------------------
std::vector<uint8_t> UnwindInfoWriter::takeData()
// The record starts go with the data
{
    recordStarts.clear();
    return std::exchange(data, {});
}
//---------------------------------------------------------------------------
void insertCfaAdjustText(std::string& text, size_t position, uint32_t frameSize)
// Replaces the characters of the line, keeping its line break
{
    if (position > text.size()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage("cts/backend/ddcg/UnwindInfoWriter.cpp", "frame placeholder position {0} lies beyond the text"), position));
    size_t lineEnd = position;
    if (lineEnd && text[lineEnd - 1] == '\n') --lineEnd;
    size_t lineStart = lineEnd;
    while (lineStart && text[lineStart - 1] != '\n') --lineStart;
    std::string size = std::to_string(frameSize);
    text.replace(lineStart, lineEnd - lineStart, "sub rsp," + size + "\n.cfi_adjust_cfa_offset " + size);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
