#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The three-valued logic of generated code over bool values: an operand
// without null indicator contributes none, so operands that cannot be NULL
// give a result that cannot be NULL.
//---------------------------------------------------------------------------
/// The three-valued AND of bool values: false when any is false, else NULL
/// when any is NULL, else true
SQLValue conjunction(const SQLValue* operands, uint32_t count);
/// The three-valued AND of bool values
SQLValue conjunction(const std::vector<SQLValue>& operands);
/// The three-valued OR of bool values: true when any is true, else NULL
/// when any is NULL, else false
SQLValue disjunction(const SQLValue* operands, uint32_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
