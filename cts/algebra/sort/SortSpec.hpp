#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One sort key: the value to order by and how its values compare
struct SortSpec {
    /// The key expression, owned; its parent is the operator holding the key
    ExpressionPtr value;
    /// The collation of the comparison; all zero for none
    Collation collation{};
    /// Descending order?
    bool descending = false;
    /// Do NULLs sort before non-NULL values?
    bool nullsFirst = false;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
