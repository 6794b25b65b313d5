#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/UnaryOperator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TempScan;
//---------------------------------------------------------------------------
/// The base of the unary operators that materialise their result (group by,
/// temp), so that temp scans can read it more than once
class PipelineBreaker : public UnaryOperator {
    public:
    /// Constructor; links the input below this operator
    explicit PipelineBreaker(OperatorPtr input);
    /// Constructor; the input slot stays empty (for reading)
    PipelineBreaker();

    /// The first temp scan among the owners of the references to this
    /// operator, in list order; null when none
    virtual TempScan* firstTempScan() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
