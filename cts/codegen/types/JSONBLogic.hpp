#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The distinct count of a JSONB access over a table of tableRows rows
/// from a sample of sampleRows rows in which the access gave distinct
/// different results, singletons of them once: the smaller of the
/// extrapolation by singletons and the count whose uniform sample would
/// show distinct values (by bisection between distinct and tableRows)
uint64_t jsonbSampledDistinctCount(uint64_t tableRows, uint64_t sampleRows, uint64_t distinct, uint64_t singletons);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
