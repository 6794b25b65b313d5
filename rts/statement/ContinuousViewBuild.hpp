#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class ExpressionPtr;
class Operator;
//---------------------------------------------------------------------------
/// Builds the run-time side of a continuous view whose catalog object is
/// in its slot: the view's relation (its columns and an unnamed integer
/// version column) with its logic, the compiled update over the plan and
/// the output expressions, the state with its own transaction (registered
/// only while the program compiles and its first steps run; from then on
/// the view's writes are published at once), the first steps run on the
/// calling thread, the materialisation hook, and the insert callbacks on
/// the streams' logic. The view starts empty. Runs inside a transaction
/// that holds no catalog access.
void buildContinuousView(Database& database, uint32_t viewId, Operator* tree, const std::vector<ExpressionPtr>& outputs);
/// Builds every visible continuous view of a database that has just been
/// opened from its definition; a view that fails is reported on standard
/// error and stays without a program (reading it raises the state's error)
void buildContinuousViews(Database& database);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
