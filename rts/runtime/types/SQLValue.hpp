#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class IRBool;
//---------------------------------------------------------------------------
/// A SQL value in generated code: the IR value, its null indicator and its
/// SQL type. Copied freely, owns nothing.
struct SQLValue {
    /// The id that names no value
    static constexpr uint32_t noValue = ~uint32_t(0);

    /// The code generator
    CodeGen* codegen = nullptr;
    /// The IR value id
    uint32_t value = noValue;
    /// The id of a bool that is true when the value is NULL; noValue when the value is never NULL
    uint32_t isNull = noValue;
    /// The SQL type
    TypeWord type = 0;
    /// 2 for values made from constants (strings that rows may refer to
    /// instead of copying), 1 for values bound to an IU, stored or owned by
    /// a holder (shared by readers, never freed by one), 0 for computed
    /// values (a string its one consumer may free); merged values take the
    /// smallest
    uint8_t lifetime = 0;

    /// a where the condition holds, else b: selects of the payloads and of
    /// the null indicators (an absent one counting as false), a's type, the
    /// shorter lifetime
    static SQLValue select(CodeGen& codegen, IRBool condition, const SQLValue& a, const SQLValue& b);
};
//---------------------------------------------------------------------------
/// An incoming value of phiNullable
struct NullablePhiEntry {
    /// The predecessor block
    uint32_t block;
    /// The value
    SQLValue value;
};
//---------------------------------------------------------------------------
/// Merges SQL values and their null indicators
SQLValue phiNullable(CodeGen& codegen, const NullablePhiEntry* entries, uint64_t count);
/// Two SQL values merged after a branch on condition
SQLValue mergeNullable(CodeGen& codegen, uint32_t condition, uint32_t thenBlock, uint32_t elseBlock, SQLValue thenValue, SQLValue elseValue);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
