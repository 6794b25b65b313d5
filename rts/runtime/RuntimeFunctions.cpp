#include "rts/runtime/RuntimeFunctions.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char sourcePath[] = "rts/runtime/RuntimeFunctions";
//---------------------------------------------------------------------------
void RuntimeFunctions::throwOverflow()
// Raise a numeric overflow
{
    throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(sourcePath, "numeric overflow"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwDiv0()
// Raise a division by zero
{
    throw RuntimeException(sqlstate::DivisionByZero, sourceMessage(sourcePath, "division by zero"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwNotNullViolation()
// Raise a not-null violation
{
    throw RuntimeException(sqlstate::NotNullViolation, sourceMessage(sourcePath, "null value violates not-null constraint"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwSingleJoinViolation()
// Raise a cardinality violation of a scalar subquery
{
    throw RuntimeException(sqlstate::CardinalityViolation, sourceMessage(sourcePath, "more than one row returned by a subquery used as an expression"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
