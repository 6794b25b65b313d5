#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRType;
class RowLayout;
struct RelationLayout;
//---------------------------------------------------------------------------
/// The position of a named member of a declared run-time record; raises
/// XX000 when the declaration lacks it
int32_t recordMemberIndex(const IRType& type, const char* name);
/// Loads a named member of a declared run-time record
uint32_t loadRecordMember(IRPtr record, const IRType& type, const char* name);
/// Stores into a named member of a declared run-time record
void storeRecordMember(IRPtr record, const IRType& type, const char* name, IRValue value);
//---------------------------------------------------------------------------
/// The attribute loads of a format that stores a run of tuples column by
/// column: each column an array of its values, the null-indicator bytes an
/// array of nullBytes-byte groups, a long string holding an offset into
/// the string area. Where the arrays start is the deriving format's.
/// Loaded long strings carry the format's storage class and marker 1.
class ColumnArrayAccessor : public AttributeAccessor {
    protected:
    /// The row layout of the relation
    const RowLayout& rows;
    /// The relation layout
    const RelationLayout& layout;
    /// The base of long-string offsets
    IRUInt64 strings;
    /// The tuple's position in its arrays
    IRUInt64 position;
    /// The storage class of loaded long strings
    uint32_t storageClass;

    /// The start of a column's array
    virtual IRPtr columnStart(uint32_t column) = 0;
    /// The start of the null-indicator array
    virtual IRPtr nullIndicatorStart() = 0;

    public:
    /// Constructor
    ColumnArrayAccessor(CodeGen& codegen, const RowLayout& rows, const RelationLayout& layout, IRUInt64 strings, IRUInt64 position, uint32_t storageClass)
        : AttributeAccessor(codegen), rows(rows), layout(layout), strings(strings), position(position), storageClass(storageClass) {}

    /// The value of a column of the tuple: its null bit when nullable, its
    /// element, a long string rebased on the strings base with the storage
    /// class (a string that readers share, never one they free: marker 1)
    SQLValue loadAttribute(uint32_t column) override;
};
//---------------------------------------------------------------------------
/// Reads the tuple at a position of a block of arrayRows tuples in place:
/// column i at block + offset(i) x arrayRows, the null indicators at
/// block + fixedSize x arrayRows; long strings are stable storage
/// (class Persistent)
class BlockAccessor : public ColumnArrayAccessor {
    protected:
    /// The block
    IRPtr block;
    /// The tuples of the block
    uint64_t arrayRows;

    /// The null indicators of the block
    IRPtr nullIndicatorStart() override;

    public:
    /// The column's array in the block
    IRPtr columnStart(uint32_t column) override;
    /// Constructor
    BlockAccessor(const RowLayout& rows, const RelationLayout& layout, IRPtr block, uint64_t arrayRows, IRUInt64 strings, IRUInt64 position)
        : ColumnArrayAccessor(*block.codegen, rows, layout, strings, position, RuntimeString::Persistent), block(block), arrayRows(arrayRows) {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
