/*
 * Runs VACUUM and ANALYZE as a catalog modification that leaves the catalog's contents alone.
 * VacuumStatement::execute takes the schema lock, then exclusive schema access, copies its table
 * and flags into a VacuumModification and hands that to perform. Since apply and revert are empty,
 * the statement's details live only in the members that visitJson maps to JSON.
 */
#include "rts/statement/VacuumStatement.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint16_t VacuumModification::logKind() const
// The VACUUM record
{
    return static_cast<uint16_t>(LogRecordKind::Vacuum);
}
//---------------------------------------------------------------------------
void VacuumModification::apply(SchemaAccess::Exclusive::Guard& /*access*/)
// The catalog stays as it is
{
}
//---------------------------------------------------------------------------
void VacuumModification::revert(SchemaAccess::Exclusive::Guard& /*access*/)
// Nothing was changed
{
}
//---------------------------------------------------------------------------
void VacuumModification::visitJson(const JSONSerializer& serializer)
// The table only when present (its presence is the flag), the flags only when set
{
    // With a JSON value attached, the flag is derived from the presence of "table", so this must
    // run before the test below; otherwise hasTable keeps what execute stored.
    if (serializer.value) hasTable = serializer.value->findMember("table", false);
    if (hasTable) JSONSerializer::member(serializer, "table", &table, readJsonRecord<TableObjectId>, writeJsonRecord<TableObjectId>, JSONSerializer::Optional);
    // Each flag is compared with false: a modification with only full set and no table yields the
    // single member "full".
    jsonMemberUnlessDefault(serializer, "full", full, false, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "freeze", freeze, false, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "verbose", verbose, false, readJsonBool, writeJsonBool);
    jsonMemberUnlessDefault(serializer, "analyze", analyze, false, readJsonBool, writeJsonBool);
}
//---------------------------------------------------------------------------
VacuumStatement::VacuumStatement(TableObjectId table, bool hasTable, bool full, bool freeze, bool verbose, bool analyze)
    : table(table), hasTable(hasTable), full(full), freeze(freeze), verbose(verbose), analyze(analyze)
// Constructor
{
}
//---------------------------------------------------------------------------
void VacuumStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t VacuumStatement::execute(ResultAcceptor& acceptor)
// Logged and committed with the catalog, which is written again
{
    prepareExecution(acceptor);
    VacuumModification modification;
    // Taken after the schema lock and held until the function returns, so it covers the whole of
    // perform.
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    // visitJson sees only the modification, so every member has to be filled in before perform.
    modification.table = table;
    modification.hasTable = hasTable;
    modification.full = full;
    modification.freeze = freeze;
    modification.verbose = verbose;
    modification.analyze = analyze;
    modification.perform(noLsn, access);
    // The result is 0 whatever the table and options.
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
