#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRInstruction.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Named operands of the value records, one view per record format. The
// backends read records only through these views; the creators and the
// format table (IROpcode.cpp) write the same layout. A view reads through a
// record pointer and so is valid only until the value buffer grows.
//---------------------------------------------------------------------------
/// A view of a record: the pointer and the word reader the views share
class IRRecordView {
    protected:
    /// The record
    const uint8_t* recordBytes;
    /// The u32 at a byte offset
    uint32_t word(uint32_t offset) const { return IRInstruction::word(recordBytes, offset); }

    public:
    /// Constructor
    explicit IRRecordView(const uint8_t* record) : recordBytes(record) {}
    /// The record
    const uint8_t* record() const { return recordBytes; }
};
//---------------------------------------------------------------------------
/// A constant: its payload of the type code's size
struct IRConstantOperands : IRRecordView {
    /// Where the payload starts
    static constexpr uint32_t payloadOffset = IRInstruction::headerSize;
    using IRRecordView::IRRecordView;
    /// The payload
    const uint8_t* payload() const { return recordBytes + payloadOffset; }
    /// The u64 of a 16-byte payload, part 0 (low) or 1 (high)
    uint64_t payloadWord(uint32_t part) const { return IRInstruction::doubleWord(recordBytes, payloadOffset + 8 * part); }
};
//---------------------------------------------------------------------------
/// A global: its data length, then its data inline or the index of its large data
struct IRGlobalOperands : IRRecordView {
    /// The u64 data length
    static constexpr uint32_t lengthOffset = IRInstruction::headerSize;
    /// The byte marking a constant global
    static constexpr uint32_t constantOffset = lengthOffset + 8;
    /// Where inline data, or the u32 index of large data, starts
    static constexpr uint32_t dataOffset = constantOffset + 1;
    using IRRecordView::IRRecordView;
    /// The data length
    uint64_t length() const { return IRInstruction::doubleWord(recordBytes, lengthOffset); }
};
//---------------------------------------------------------------------------
/// A header-pointer pair: a header word and the global whose address completes it
struct IRHeaderPtrPairOperands : IRRecordView {
    /// The u64 header
    static constexpr uint32_t headerOffset = IRInstruction::headerSize;
    /// The global
    static constexpr uint32_t globalOffset = headerOffset + 8;
    using IRRecordView::IRRecordView;
    /// The header word
    uint64_t header() const { return IRInstruction::doubleWord(recordBytes, headerOffset); }
    /// The global
    uint32_t global() const { return word(globalOffset); }
};
//---------------------------------------------------------------------------
/// A record with one operand first: unary operations, casts, returns,
/// overflow results and the data128 extraction
struct IRUnaryOperands : IRRecordView {
    /// The operand
    static constexpr uint32_t operandOffset = IRInstruction::headerSize;
    /// The byte of the extracted half (extractdata128)
    static constexpr uint32_t halfOffset = operandOffset + 4;
    using IRRecordView::IRRecordView;
    /// The operand; for an overflow result its overflow operation
    uint32_t operand() const { return word(operandOffset); }
    /// The extracted half, 0 low, 1 high (extractdata128)
    uint8_t half() const { return recordBytes[halfOffset]; }
};
//---------------------------------------------------------------------------
/// A record with two operands first: arithmetic, comparisons, overflow pairs, builddata128
struct IRBinaryOperands : IRRecordView {
    /// The left operand
    static constexpr uint32_t leftOffset = IRInstruction::headerSize;
    /// The right operand
    static constexpr uint32_t rightOffset = leftOffset + 4;
    using IRRecordView::IRRecordView;
    /// The left operand
    uint32_t left() const { return word(leftOffset); }
    /// The right operand
    uint32_t right() const { return word(rightOffset); }
};
//---------------------------------------------------------------------------
/// A select
struct IRSelectOperands : IRRecordView {
    /// The bool condition
    static constexpr uint32_t conditionOffset = IRInstruction::headerSize;
    /// The value when true
    static constexpr uint32_t trueValueOffset = conditionOffset + 4;
    /// The value when false
    static constexpr uint32_t falseValueOffset = trueValueOffset + 4;
    using IRRecordView::IRRecordView;
    /// The condition
    uint32_t condition() const { return word(conditionOffset); }
    /// The value when true
    uint32_t trueValue() const { return word(trueValueOffset); }
    /// The value when false
    uint32_t falseValue() const { return word(falseValueOffset); }
};
//---------------------------------------------------------------------------
/// The layout shared by accesses and stores: the type, the index count,
/// operandCount leading operands, then the index ids
template <uint32_t operandCount>
struct IRIndexedOperands : IRRecordView {
    /// The index of the accessed type in the type table
    static constexpr uint32_t typeOffset = IRInstruction::headerSize;
    /// The number of indices
    static constexpr uint32_t indexCountOffset = typeOffset + 4;
    /// The first leading operand
    static constexpr uint32_t operandsOffset = indexCountOffset + 4;
    /// The first index
    static constexpr uint32_t indicesOffset = operandsOffset + 4 * operandCount;
    using IRRecordView::IRRecordView;
    /// The type index
    uint32_t typeIndex() const { return word(typeOffset); }
    /// The number of indices
    uint32_t indexCount() const { return word(indexCountOffset); }
    /// The index ids
    IRWordRange indices() const { return IRWordRange(recordBytes + indicesOffset, recordBytes + indicesOffset + 4 * indexCount()); }
};
//---------------------------------------------------------------------------
/// An access (getelementptr, load, atomicload) through a pointer
struct IRAccessOperands : IRIndexedOperands<1> {
    /// The pointer
    static constexpr uint32_t pointerOffset = operandsOffset;
    using IRIndexedOperands::IRIndexedOperands;
    /// The pointer
    uint32_t pointer() const { return word(pointerOffset); }
};
//---------------------------------------------------------------------------
/// A store (store, atomicstore, atomicrmw*) of a value through a pointer
struct IRStoreOperands : IRIndexedOperands<2> {
    /// The stored value (the operand of a read-modify-write)
    static constexpr uint32_t valueOffset = operandsOffset;
    /// The pointer
    static constexpr uint32_t pointerOffset = valueOffset + 4;
    using IRIndexedOperands::IRIndexedOperands;
    /// The stored value
    uint32_t value() const { return word(valueOffset); }
    /// The pointer
    uint32_t pointer() const { return word(pointerOffset); }
};
//---------------------------------------------------------------------------
/// An atomic compare-exchange
struct IRCmpXchgOperands : IRRecordView {
    /// The index of the exchanged type in the type table
    static constexpr uint32_t typeOffset = IRInstruction::headerSize;
    /// The expected value
    static constexpr uint32_t expectedOffset = typeOffset + 4;
    /// The replacement value
    static constexpr uint32_t replacementOffset = expectedOffset + 4;
    /// The pointer
    static constexpr uint32_t pointerOffset = replacementOffset + 4;
    using IRRecordView::IRRecordView;
    /// The type index
    uint32_t typeIndex() const { return word(typeOffset); }
    /// The expected value
    uint32_t expected() const { return word(expectedOffset); }
    /// The replacement value
    uint32_t replacement() const { return word(replacementOffset); }
    /// The pointer
    uint32_t pointer() const { return word(pointerOffset); }
};
//---------------------------------------------------------------------------
/// A function argument or function variable: its type, and an argument's position
struct IRSlotOperands : IRRecordView {
    /// The index of the type in the type table
    static constexpr uint32_t typeOffset = IRInstruction::headerSize;
    /// The position among the arguments (functionargument)
    static constexpr uint32_t positionOffset = typeOffset + 4;
    using IRRecordView::IRRecordView;
    /// The type index
    uint32_t typeIndex() const { return word(typeOffset); }
    /// The argument position
    uint32_t position() const { return word(positionOffset); }
};
//---------------------------------------------------------------------------
/// A phi: the pair count, the incoming values, then their blocks
struct IRPhiOperands : IRRecordView {
    /// The number of incoming pairs
    static constexpr uint32_t countOffset = IRInstruction::headerSize;
    /// The first incoming value
    static constexpr uint32_t valuesOffset = countOffset + 4;
    /// The offset of the incoming blocks of a phi with count pairs
    static constexpr uint32_t blocksOffset(uint32_t count) { return valuesOffset + 4 * count; }
    using IRRecordView::IRRecordView;
    /// The number of incoming pairs
    uint32_t count() const { return word(countOffset); }
    /// The incoming value of a pair
    uint32_t value(uint32_t index) const { return word(valuesOffset + 4 * index); }
    /// The incoming block of a pair
    uint32_t block(uint32_t index) const { return word(blocksOffset(count()) + 4 * index); }
    /// The incoming blocks
    IRWordRange blocks() const { return IRWordRange(recordBytes + blocksOffset(count()), recordBytes + blocksOffset(2 * count())); }
};
//---------------------------------------------------------------------------
/// An unconditional branch
struct IRBranchOperands : IRRecordView {
    /// The target block
    static constexpr uint32_t targetOffset = IRInstruction::headerSize;
    using IRRecordView::IRRecordView;
    /// The target block
    uint32_t target() const { return word(targetOffset); }
};
//---------------------------------------------------------------------------
/// A conditional branch
struct IRCondBranchOperands : IRRecordView {
    /// The bool condition
    static constexpr uint32_t conditionOffset = IRInstruction::headerSize;
    /// The block when true
    static constexpr uint32_t trueBlockOffset = conditionOffset + 4;
    /// The block when false
    static constexpr uint32_t falseBlockOffset = trueBlockOffset + 4;
    using IRRecordView::IRRecordView;
    /// The condition
    uint32_t condition() const { return word(conditionOffset); }
    /// The block when true
    uint32_t trueBlock() const { return word(trueBlockOffset); }
    /// The block when false
    uint32_t falseBlock() const { return word(falseBlockOffset); }
};
//---------------------------------------------------------------------------
/// A checked arithmetic branch: two operands, then the success and failure blocks
struct IRCheckedOperands : IRBinaryOperands {
    /// The block where the result is valid
    static constexpr uint32_t successBlockOffset = rightOffset + 4;
    /// The block taken on overflow
    static constexpr uint32_t failureBlockOffset = successBlockOffset + 4;
    using IRBinaryOperands::IRBinaryOperands;
    /// The block where the result is valid
    uint32_t successBlock() const { return word(successBlockOffset); }
    /// The block taken on overflow
    uint32_t failureBlock() const { return word(failureBlockOffset); }
};
//---------------------------------------------------------------------------
/// A switch: the case count, the value, the case constants, their blocks, the default block
struct IRSwitchOperands : IRRecordView {
    /// The number of cases
    static constexpr uint32_t countOffset = IRInstruction::headerSize;
    /// The switched value
    static constexpr uint32_t valueOffset = countOffset + 4;
    /// The first case constant
    static constexpr uint32_t casesOffset = valueOffset + 4;
    using IRRecordView::IRRecordView;
    /// The number of cases
    uint32_t count() const { return word(countOffset); }
    /// The switched value
    uint32_t value() const { return word(valueOffset); }
    /// The constant of a case
    uint32_t caseValue(uint32_t index) const { return word(casesOffset + 4 * index); }
    /// The block of a case
    uint32_t caseBlock(uint32_t index) const { return word(casesOffset + 4 * (count() + index)); }
    /// The default block
    uint32_t defaultBlock() const { return word(casesOffset + 8 * count()); }
};
//---------------------------------------------------------------------------
/// A call or a builtin call: the callee (function index or builtin number),
/// the argument count, then the arguments
struct IRCallOperands : IRRecordView {
    /// The function index or builtin number
    static constexpr uint32_t calleeOffset = IRInstruction::headerSize;
    /// The number of arguments
    static constexpr uint32_t countOffset = calleeOffset + 4;
    /// The first argument
    static constexpr uint32_t argumentsOffset = countOffset + 4;
    using IRRecordView::IRRecordView;
    /// The function index or builtin number
    uint32_t callee() const { return word(calleeOffset); }
    /// The number of arguments
    uint32_t count() const { return word(countOffset); }
    /// An argument
    uint32_t argument(uint32_t index) const { return word(argumentsOffset + 4 * index); }
    /// The arguments
    IRWordRange arguments() const { return IRWordRange(recordBytes + argumentsOffset, recordBytes + argumentsOffset + 4 * count()); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
