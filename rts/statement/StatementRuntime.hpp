#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Installs what the run-time system needs of the statements layer and of
/// code generation: the renderer of analysed plans (EXPLAIN ANALYZE), the
/// factories of the catalog's logic objects and the languages of
/// user-defined functions. Called once at start-up, before a database is
/// opened; calling it again does no harm.
void installStatementRuntime();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
