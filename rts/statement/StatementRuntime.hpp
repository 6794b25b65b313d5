#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Installs what the run-time system needs of the statements layer: the
/// renderer of analysed plans (EXPLAIN ANALYZE), the analyses of its
/// statements (registerStatementAnalyses) and the database services
/// (installDatabaseServices). Called once at start-up, before the first
/// database is opened; calling it again does no harm.
void installStatementRuntime();
/// Installs what a database needs of its own layer and of the layers above
/// it: the database layer's answers to the layers below (installDatabaseLayer),
/// the reading of session settings by values, the type logic through which
/// values cast and compare, the replay and undo of the log records of
/// relations, indexes and catalog-changing statements, the sessions of its
/// internal transactions, code generation's compilation of query statements and
/// subplans (installQueryCompilation), its factories of the catalog's logic
/// objects and the built-in function languages. Needed before a database is opened
/// or created (which fail with XX000 without it); calling it again does no
/// harm.
void installDatabaseServices();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
