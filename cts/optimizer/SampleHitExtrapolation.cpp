/*
 * Scales the share of sample rows that pass a filter up to the row count of the table.
 */
#include "cts/optimizer/SampleHitExtrapolation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t extrapolateSampleHits(uint64_t tableRows, uint64_t sampleRows, uint64_t hits, bool /*noCorrection*/)
// The hits' share of the sample times the table's rows, truncated
{
    if (hits == 0) hits = 1;
    // Also covers an empty sample: hits is at least 1 here, so the division below cannot meet a
    // zero.
    if (hits >= sampleRows) return tableRows;
    return static_cast<uint64_t>(static_cast<double>(hits) / static_cast<double>(sampleRows) * static_cast<double>(tableRows));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
