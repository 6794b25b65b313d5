#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/RowLayout.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Value;
//---------------------------------------------------------------------------
/// The compact row form, in which a NULL attribute takes no bytes: the
/// non-nullable attributes, the null bytes, then the nullable attributes that
/// are not NULL, each group ordered by falling byte size. Rows follow one
/// another, so readers return the address behind the row.
class RowSerializer {
    /// The attribute types
    std::vector<TypeWord> types;
    /// The attribute indices in serialisation order
    std::vector<uint32_t> order;
    /// The number of null bytes
    uint32_t nullByteCount = 0;
    /// The bytes of the non-nullable attributes
    uint32_t fixedSize = 0;

    public:
    /// Constructor, empty
    RowSerializer() = default;

    /// Sets the types and computes the order and sizes
    void build(const TypeWord* types, uint32_t count);
    /// The attribute types
    const std::vector<TypeWord>& getTypes() const { return types; }
    /// The serialisation order
    const std::vector<uint32_t>& getOrder() const { return order; }
    /// The number of null bytes
    uint32_t getNullByteCount() const { return nullByteCount; }
    /// The bytes of the non-nullable attributes
    uint32_t getFixedSize() const { return fixedSize; }

    /// Emits the mask of a value of integer type target: all ones when the
    /// null indicator is false, 0 when it is true
    static uint32_t presentMask(CodeGen& codegen, uint32_t nullIndicator, IRTypeCode target);
    /// Emits the size of the row that values (in attribute order) make; branch-free
    IRUInt64 serializedSize(CodeGen& codegen, const SQLValue* values) const;
    /// The same, asking a source twice per nullable attribute
    IRUInt64 serializedSize(CodeGen& codegen, const AttributeValueSource& source) const;
    /// Emits the writing of a row, asking the source once per attribute; returns the pointer behind it
    IRPtr serialize(const AttributeValueSource& source, IRBytePtr destination) const;
    /// The same with the values in attribute order
    IRPtr serialize(const SQLValue* values, uint32_t count, IRBytePtr destination) const;
    /// Emits the address behind the row that starts at row; one load per null byte
    IRPtr rowEnd(IRBytePtr row) const;
    /// Emits the reading of a row into one value per attribute; returns the pointer behind it
    IRPtr deserialize(std::vector<SQLValue>& out, uint8_t flag, IRBytePtr row) const;

    /// The size of the row that constants (one per attribute) make
    uint64_t constantRowSize(const Value* values) const;
    /// Writes that row; returns the pointer behind it. Strings refer to the values' texts
    uint8_t* writeConstantRow(uint8_t* destination, const Value* values) const;
    /// Reads such a row back, copying strings; returns the pointer behind it
    const uint8_t* readConstantRow(const uint8_t* source, std::vector<Value>& out) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
