#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include "cts/semana/Scope.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A view expanded once per statement: its output columns and the Temp that
/// materialises its plan, so that further references reuse the expansion.
/// Every reference is a temp scan that does not hold the Temp; the entry
/// holds it until the query is finished, because any single reference may
/// still be dropped from the plan (a WHERE false above it).
struct ExpandedView {
    /// The view's name
    std::string name;
    /// The view's output columns
    std::vector<ColumnBinding> columns;
    /// The materialisation of the view's plan, without parent
    OperatorPtr temp;

    /// Constructor
    ExpandedView() = default;
    /// Destructor; hands the Temp to a surviving temp scan of it, or destroys it
    ~ExpandedView();
    ExpandedView(const ExpandedView&) = delete;
    ExpandedView& operator=(const ExpandedView&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
