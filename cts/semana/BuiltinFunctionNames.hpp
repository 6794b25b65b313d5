#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Looks a function name up in the builtin function-name table of a system
/// namespace (selector 1 "pg_catalog", 0 "talvo"); true and the builtin's
/// number in id when found. Argument types are not considered.
///
/// The smallest interface until the semantic analysis exists: the tables
/// are empty, so no name is found. Defined here because the folder has no
/// library yet; the definition moves to a source file with the tables.
inline bool lookupBuiltinFunctionName(std::string_view /*name*/, unsigned /*selector*/, uint32_t& /*id*/) {
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
