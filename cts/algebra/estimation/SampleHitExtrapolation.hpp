#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The estimated table rows that qualify when hits of sampleRows sample rows
/// do: proportional, except that for samples of about 1024 rows and at most
/// 50 hits the estimate is divided by a fitted low-cardinality correction
/// unless noCorrection is set. No hit counts as one; hits covering the
/// sample give the table's rows.
uint64_t extrapolateSampleHits(uint64_t tableRows, uint64_t sampleRows, uint64_t hits, bool noCorrection);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
