#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Expression.hpp"
#include "infra/util/Collation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One sort key: a value ordered under a collation, ascending or descending,
/// with NULLs first or last
struct SortSpec {
    /// The key expression
    ExpressionPtr value;
    /// The collation of the comparison; all zero for none
    Collation collation{};
    /// Descending order?
    bool descending = false;
    /// Do NULLs sort before the other values?
    bool nullsFirst = false;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
