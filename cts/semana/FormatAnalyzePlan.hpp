#pragma once
//---------------------------------------------------------------------------
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The drawing of a plan JSON text (a statement's JSON form, or the analysed
/// plan of EXPLAIN ANALYZE) as text: one box per operator with its name,
/// table, cardinalities and predicates, children side by side below their
/// parent. An analysed plan adds the measured cardinalities, the share of the
/// execution time and, under `usecolor` on or sql, the pipelines as
/// background colours. Lines are separated by "\n"; empty without operators.
/// Raises the JSON reader's errors for text that is not a plan.
std::string formatAnalyzePlan(std::string_view planJson);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
