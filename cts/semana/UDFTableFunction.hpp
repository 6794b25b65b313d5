#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "infra/util/Collation.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
//---------------------------------------------------------------------------
/// A column handed into or out of a table call of a user-defined function
struct TableCallColumn {
    /// The column name
    std::string name;
    /// The IU carrying the column's values (owned by the operator producing it)
    IU* iu = nullptr;
    /// The column's collation; all zero for none
    Collation collation{};
};
//---------------------------------------------------------------------------
/// One argument of a table call, in parameter order: a value already
/// converted to its parameter's type, or a table with its visible columns
struct TableCallArgument {
    /// The value; empty for a table
    ExpressionPtr value;
    /// The operator tree of a table; empty for a value
    OperatorPtr table;
    /// The visible columns of a table in binding order
    std::vector<TableCallColumn> columns;

    /// Is it a table?
    bool isTable() const { return static_cast<bool>(table); }
};
//---------------------------------------------------------------------------
/// The builder of one call of a user-defined table function in a FROM
/// clause, made by the function's language for the duration of the call's
/// analysis and destroyed through its virtual destructor
class UDFTableFunction {
    public:
    /// Destructor
    virtual ~UDFTableFunction();
    /// The operator tree of the call over the arguments (one per parameter,
    /// in parameter order); appends one column per result column in result
    /// order. Errors of analysing or compiling the body pass through.
    virtual OperatorPtr expand(std::vector<TableCallArgument> arguments, std::vector<TableCallColumn>& columns) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
