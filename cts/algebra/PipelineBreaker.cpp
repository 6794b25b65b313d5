#include "cts/algebra/PipelineBreaker.hpp"
#include "cts/algebra/TempScan.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PipelineBreaker::PipelineBreaker(OperatorPtr input)
    : UnaryOperator(std::move(input))
// Constructor
{
}
//---------------------------------------------------------------------------
PipelineBreaker::PipelineBreaker()
// Constructor
{
}
//---------------------------------------------------------------------------
TempScan* PipelineBreaker::firstTempScan() const
// Walks the reference list from its head
{
    return TempScan::firstTempScanOf(this);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
