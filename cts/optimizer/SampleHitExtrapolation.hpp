#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The number of the tableRows rows of a table estimated to satisfy a filter
/// that hits of its sampleRows sample rows satisfy; no hit counts as one.
///
/// Stand-in until the extrapolation with its low-cardinality correction
/// lands: always proportional, as with noCorrection set.
uint64_t extrapolateSampleHits(uint64_t tableRows, uint64_t sampleRows, uint64_t hits, bool noCorrection);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
