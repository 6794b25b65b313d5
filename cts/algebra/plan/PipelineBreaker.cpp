/*
 * Passes the input, or none when reading, to UnaryOperator and leaves the search for temp scans to
 * TempScan.
 */
#include "cts/algebra/plan/PipelineBreaker.hpp"
#include "cts/algebra/setops/TempScan.hpp"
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
    // Nothing is cached here, so the answer follows the references as they stand at the call.
    // Being virtual, it can be overridden by a derived operator.
    return TempScan::firstTempScanOf(this);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
