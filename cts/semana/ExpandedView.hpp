#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Operator.hpp"
#include "cts/semana/Scope.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Temp;
//---------------------------------------------------------------------------
/// A view expanded once per statement: its output columns and the Temp that
/// materialises its plan, so that further references reuse the expansion
struct ExpandedView {
    /// The view's name
    std::string name;
    /// The view's output columns
    std::vector<ColumnBinding> columns;
    /// The materialisation of the view's plan, deleted with the entry
    OperatorPtr temp;
    /// The same Temp, for the references (not owned)
    Temp* reference = nullptr;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
