#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/SavedRegisterList.hpp"
#include "infra/util/SmallVector.hpp"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The positions in the unwind data of the records of one function
using UnwindRecordPositions = SmallVector<uint32_t, 4>;
//---------------------------------------------------------------------------
/// Writes the unwind data of a module in .eh_frame format: the common entry
/// (CIE) at offset 0, then for every function one record (FDE) per stretch
/// of code in which the stack depth is constant. The CFA is rsp plus an
/// offset; the common entry places the return address at CFA - 8 and the
/// caller's rbp at CFA - 16, the records add the saved registers. Records
/// hold code addresses relative to their function's entry until
/// relocateFunction adds the entry's address of the mapped code.
class UnwindInfoWriter {
    public:
    /// A change of the CFA offset from a code offset on (a call's stack
    /// adjustment)
    struct Adjustment {
        /// The code offset behind the instruction that moved rsp
        uint64_t codeOffset;
        /// The change of the CFA offset
        int32_t change;
    };
    /// Size of the common entry
    static constexpr uint32_t commonEntrySize = 24;

    private:
    /// The unwind data
    std::vector<uint8_t> data;
    /// The start offsets of all records written
    std::vector<uint32_t> recordStarts;
    /// The code offset of the entry of the function being written
    uint64_t functionStart = 0;
    /// The stack adjustments of the function being written, in code order
    SmallVector<Adjustment, 8> adjustments;

    /// Appends a ULEB128 number
    void appendULEB128(uint64_t value);
    /// Appends the record of the code from codeOffset on; its covered length
    /// is set later by setCoveredLength
    void writeRecord(uint64_t codeOffset, uint64_t cfaOffset, UnwindRecordPositions& positions, const SavedRegisterList& savedRegisters);
    /// Sets the length of the code covered by the record at recordStart
    void setCoveredLength(uint32_t recordStart, uint64_t length);

    public:
    /// Constructor; writes the common entry, with room for the records of
    /// functionCount functions reserved
    explicit UnwindInfoWriter(uint32_t functionCount = 0);

    /// Starts the records of the function whose entry is at codeOffset and
    /// forgets the adjustments of the previous one
    void startFunction(uint64_t codeOffset);
    /// Notes that the CFA offset changes by change from codeOffset on
    void addAdjustment(uint64_t codeOffset, int32_t change);
    /// Writes the records of the function that started at startFunction and
    /// ends at endOffset, its frame (rbp - rsp after the prologue) frameSize
    /// bytes; appends their positions to positions
    void writeFunction(uint64_t endOffset, UnwindRecordPositions& positions, const SavedRegisterList& savedRegisters, uint32_t frameSize);
    /// Adds the address of the function's mapped entry to the code
    /// addresses of its records
    void relocateFunction(const UnwindRecordPositions& positions, uint64_t entryAddress);

    /// The unwind data
    const std::vector<uint8_t>& getData() const { return data; }
    /// The start offsets of all records written
    const std::vector<uint32_t>& getRecordStarts() const { return recordStarts; }
    /// Hands the unwind data over; the writer is empty afterwards
    std::vector<uint8_t> takeData();
};
//---------------------------------------------------------------------------
/// Debug text: turns the prologue's frame placeholder line, which ends just
/// before position (behind its line break, if any), into the frame
/// allocation followed by its CFA adjustment directive
void insertCfaAdjustText(std::string& text, size_t position, uint32_t frameSize);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
