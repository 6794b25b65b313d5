#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct NaryFunctionEntry;
//---------------------------------------------------------------------------
// The n-ary functions of the date and time types: the current date and
// time, construction from fields and OVERLAPS. OVERLAPS of timestamptz
// periods is the timestamp entry, which takes them.
//---------------------------------------------------------------------------
/// localdate, makedate, overlaps of dates
extern const NaryFunctionEntry dateNaryFunctions[3];
/// localtime, maketime, overlaps of times
extern const NaryFunctionEntry timeNaryFunctions[3];
/// localtimestamp, maketimestamp, overlaps of timestamps or timestamptz
extern const NaryFunctionEntry timestampNaryFunctions[3];
/// clocktimestamp, currenttimestamp, maketimestamptz
extern const NaryFunctionEntry timestampTZNaryFunctions[3];
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
