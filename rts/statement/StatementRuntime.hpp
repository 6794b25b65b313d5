#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Installs what the run-time system needs of the statements layer: the
/// renderer of analysed plans (EXPLAIN ANALYZE) and the type logic of code
/// generation that values reach (installTypeLogics). Called once at start-up,
/// before the first statement runs; calling it again does no harm.
void installStatementRuntime();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
