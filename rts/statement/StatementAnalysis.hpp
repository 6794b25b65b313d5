#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AlterRoleStatement;
class CreateFunctionStatement;
class CreateRoleStatement;
class CreateSchemaStatement;
class DeallocateStatement;
class ExecuteStatement;
class PrepareStatement;
class QueryStatement;
class SemanticAnalysis;
class SetTransactionStatement;
class Statement;
class TransactionStatement;
class VacuumStatement;
struct ParseNode;
//---------------------------------------------------------------------------
/// Registers the analyses of this file with the semantic analysis, by
/// parse-node kind. Called once at start-up (installStatementRuntime);
/// calling it again does no harm.
void registerStatementAnalyses();
//---------------------------------------------------------------------------
//--- Transaction, VACUUM and CREATE SCHEMA (UtilityStatementAnalysis.cpp) --
/// BEGIN with its modes, COMMIT, ROLLBACK and the savepoint commands;
/// prepared transactions and SERIALIZABLE are refused (0A000)
std::unique_ptr<TransactionStatement> analyzeTransaction(SemanticAnalysis& analysis, const ParseNode& node);
/// SET TRANSACTION and, for sessionDefault, SET SESSION CHARACTERISTICS
/// AS TRANSACTION from the SET's action node; SERIALIZABLE is refused
/// (0A000) as BEGIN refuses it
std::unique_ptr<SetTransactionStatement> analyzeSetTransaction(SemanticAnalysis& analysis, const ParseNode& action, bool sessionDefault);
/// VACUUM of all tables or of one table with INSERT rights (42501);
/// objects without stored tuples are refused (0A000)
std::unique_ptr<VacuumStatement> analyzeVacuum(SemanticAnalysis& analysis, const ParseNode& node);
/// CREATE SCHEMA with CREATE rights on the session's database (42501);
/// schema elements and AUTHORIZATION are refused (0A000)
std::unique_ptr<CreateSchemaStatement> analyzeCreateSchema(SemanticAnalysis& analysis, const ParseNode& node);
//--- SET (SetAnalysis.cpp) -------------------------------------------------
/// SET name TO values or DEFAULT, whose names are checked when it runs,
/// and the transaction modes (analyzeSetTransaction)
std::unique_ptr<Statement> analyzeSet(SemanticAnalysis& analysis, const ParseNode& node);
/// RESET name, RESET TIME ZONE and RESET ALL as SET name TO DEFAULT does
/// them; RESET SESSION AUTHORIZATION is refused (0A000)
std::unique_ptr<Statement> analyzeReset(SemanticAnalysis& analysis, const ParseNode& node);
//--- DROP (DropAnalysis.cpp) -----------------------------------------------
/// DROP TABLE, DROP VIEW and DROP INDEX; every name's schema must exist
/// (3F000) and allow CREATE (42501) before the other object types are
/// refused (0A000)
std::unique_ptr<Statement> analyzeDrop(SemanticAnalysis& analysis, const ParseNode& node);
//--- PREPARE, EXECUTE and DEALLOCATE (PreparedStatementAnalysis.cpp) -------
/// Analyses the inner statement under the declared parameter types; the
/// prepared statement is named by the decoded name
std::unique_ptr<PrepareStatement> analyzePrepare(SemanticAnalysis& analysis, const ParseNode& node);
/// Checks the arguments against the session's prepared statement (26000,
/// 42601) and turns them into constants of the parameter types
std::unique_ptr<ExecuteStatement> analyzeExecute(SemanticAnalysis& analysis, const ParseNode& node);
/// DEALLOCATE of an existing prepared statement (26000), or of all
std::unique_ptr<DeallocateStatement> analyzeDeallocate(SemanticAnalysis& analysis, const ParseNode& node);
//--- Roles (RoleAnalysis.cpp) ----------------------------------------------
/// CREATE ROLE, USER or GROUP; CURRENT_USER and SESSION_USER raise 42939
std::unique_ptr<CreateRoleStatement> analyzeCreateRole(SemanticAnalysis& analysis, const ParseNode& node);
/// ALTER ROLE or USER with options: a named role or a designator
std::unique_ptr<AlterRoleStatement> analyzeAlterRole(SemanticAnalysis& analysis, const ParseNode& node);
//--- CREATE FUNCTION (CreateFunctionAnalysis.cpp) --------------------------
/// CREATE FUNCTION: parameters, result and options into a function
/// definition for the target schema, which must exist and allow CREATE
std::unique_ptr<CreateFunctionStatement> analyzeCreateFunction(SemanticAnalysis& analysis, const ParseNode& node);
//--- CREATE TABLE and CREATE FOREIGN TABLE (CreateTableAnalysis.cpp) -------
/// CREATE TABLE: the table elements, the storage option and the hash
/// partition key, then the schema (3F000), CREATE on it and REFERENCES on
/// every referenced table (42501); unsupported table forms raise 0A000
std::unique_ptr<Statement> analyzeCreateTable(SemanticAnalysis& analysis, const ParseNode& node);
/// CREATE FOREIGN TABLE ... SERVER stream: a stream with the defined columns
std::unique_ptr<Statement> analyzeCreateForeignTable(SemanticAnalysis& analysis, const ParseNode& node);
//--- CREATE INDEX (CreateIndexAnalysis.cpp) --------------------------------
/// CREATE INDEX over columns of a table the session owns (42501), in the
/// table's namespace; every other index feature raises 0A000
std::unique_ptr<Statement> analyzeCreateIndex(SemanticAnalysis& analysis, const ParseNode& node);
//--- CREATE VIEW and continuous views (CreateViewAnalysis.cpp) -------------
/// CREATE VIEW: a view storing its query text with the search-path names
/// qualified, or a continuous view when the plan reads a stream; TEMP,
/// RECURSIVE, OR REPLACE, options and CHECK OPTION raise 0A000
std::unique_ptr<Statement> analyzeCreateView(SemanticAnalysis& analysis, const ParseNode& node);
//--- COPY (CopyAnalysis.cpp) -----------------------------------------------
/// COPY table FROM (a CopyFromStatement running an insert over a CSV
/// scan), COPY table TO and COPY (query) TO (a CSV writer, under a file
/// output for a file). BINARY, WITH OIDS and PROGRAM raise 0A000, a file
/// without superuser rights and a missing INSERT or SELECT right 42501.
std::unique_ptr<QueryStatement> analyzeCopy(SemanticAnalysis& analysis, const ParseNode& node);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
