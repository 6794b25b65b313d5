#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The kind of a builtin function, bits 0-7 of its BuiltinFunctionId
enum class BuiltinFunctionKind : uint8_t { Scalar = 0, Aggregate = 1, Window = 2, Table = 3 };
//---------------------------------------------------------------------------
/// A builtin function: its kind in bits 0-7, its number within the kind in
/// bits 8-31. Aggregate numbers are the aggregate codes of GroupBy; number
/// 0 of the aggregates (countstar) has no name.
using BuiltinFunctionId = uint32_t;
//---------------------------------------------------------------------------
/// The id of a builtin function of a kind and number
constexpr BuiltinFunctionId makeBuiltinFunctionId(BuiltinFunctionKind kind, uint32_t number) { return static_cast<uint32_t>(kind) | (number << 8); }
/// The kind of a builtin function id
constexpr BuiltinFunctionKind builtinFunctionKind(BuiltinFunctionId id) { return static_cast<BuiltinFunctionKind>(id & 0xFF); }
/// The number of a builtin function id within its kind
constexpr uint32_t builtinFunctionNumber(BuiltinFunctionId id) { return id >> 8; }
//---------------------------------------------------------------------------
/// Looks a function name up in the general table (general true, the
/// functions of namespace "pg_catalog") or in the extra table (the
/// functions of namespace "talvo"); true and the id when found, false and
/// id untouched otherwise. Names are compared exactly (callers fold case).
/// Argument types are not considered.
bool lookupBuiltinFunction(std::string_view name, BuiltinFunctionId& id, bool general) noexcept;
/// Looks a builtin type name (lower case, words separated by one blank) up;
/// true and its type id when found
bool lookupBuiltinTypeName(std::string_view name, SqlTypeId& id) noexcept;
/// Looks an operator text up; true and its operator code when found
bool lookupOperatorName(std::string_view text, uint32_t& code) noexcept;
/// Looks an EXTRACT unit up; true and the operation code of its extraction when found
bool lookupExtractUnit(std::string_view unit, uint32_t& code) noexcept;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
