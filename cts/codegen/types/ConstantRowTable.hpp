#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/RowSerializer.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Value;
//---------------------------------------------------------------------------
/// Rows of constants that are written while a query is compiled and read by
/// the generated code: the compact row form in which a string holds only its
/// 32-bit length, followed by the strings' bytes in attribute order. A row
/// holds no pointers, so a buffer of rows can be copied anywhere.
class ConstantRowTable {
    /// The row form over the serialisation types
    RowSerializer serializer;
    /// The types as the caller gave them
    std::vector<TypeWord> declaredTypes;

    /// The values with each string replaced by its length, masked to 0 for NULL when asked
    std::vector<SQLValue> lengthValues(const SQLValue* values, uint32_t count, bool masked) const;

    public:
    /// Constructor, empty
    ConstantRowTable() = default;

    /// Sets the declared types; strings are serialised as integers of the same nullability
    void setTypes(const TypeWord* types, uint32_t count);
    /// The row form
    const RowSerializer& getSerializer() const { return serializer; }

    /// The byte size of the row that constants make
    uint64_t rowSize(const Value* values, uint32_t count) const;
    /// Writes that row into at least rowSize bytes; returns the pointer behind it
    uint8_t* writeRow(uint8_t* destination, const Value* values, uint32_t count) const;
    /// Reads a row back, copying strings; returns the pointer behind it
    const uint8_t* readRow(const uint8_t* source, std::vector<Value>& out) const;

    /// Emits the reading of the row at row into one value per attribute;
    /// strings refer to the row's bytes. Returns the pointer behind the row
    IRPtr loadRow(IRPtr row, std::vector<SQLValue>& out, uint8_t flag) const;
    /// Emits the size of the row that values (in attribute order) make
    IRUInt64 emitRowSize(CodeGen& codegen, const SQLValue* values, uint32_t count) const;
    /// Emits the writing of that row at destination; returns the pointer behind it
    IRPtr emitWriteRow(IRPtr destination, const SQLValue* values, uint32_t count) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
