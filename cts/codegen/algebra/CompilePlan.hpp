#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/CompilationMode.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
class QueryStatement;
class ResultAcceptor;
//---------------------------------------------------------------------------
/// Compiles the statement's plan into a new ExecutionPlan in its plan slot.
/// exclusiveFlag is recorded in the plan; canceled is watched while the
/// backend compiles; mode Auto lets the setting decide. A failure leaves no
/// compilation object behind; the previous plan is then gone only when the
/// failure came from the backend.
void compilePlan(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, const volatile uint8_t* canceled, CompilationMode mode);
/// Generates the statement's program as compilePlan does and prints it, as
/// JSON or as text, without compiling it
void dumpPlan(ResultAcceptor& acceptor, QueryStatement& statement, bool exclusiveFlag, OutputStream& stream, bool json);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
