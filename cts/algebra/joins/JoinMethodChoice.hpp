#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/joins/JoinType.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "infra/util/Setting.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Join;
struct JoinKeys;
//---------------------------------------------------------------------------
/// The assumed overhead of an index nested-loop join over a scan of the whole
/// table; 0 makes every applicable join use index lookups
extern TypedSetting<double> indexNLJoinOverheadSetting;
//---------------------------------------------------------------------------
/// Do index lookups beat scanning: a table of scanRows rows, leftRows
/// lookups finding rowsPerLookup rows each, at the given overhead factor?
bool indexLookupsPayOff(double scanRows, double rowsPerLookup, double leftRows, double overhead);
/// May a join of the type read its right input through an index, per left tuple?
bool joinTypeAllowsIndexLookups(JoinType type);
/// The equi-keys of the join whose left operands can be keys of the right
/// table's columns, by the IU of the column they compare with
IUKeyPositions indexLookupKeyPositions(Join& join, const JoinKeys& keys);
/// Does an early probe pay off: do at most 0.9 of the build rows' worth of
/// probe tuples (leftRows times the right semi factor) find a partner?
bool earlyProbePaysOff(double leftRows, double rightSemiFactor);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
