#include "rts/statement/VacuumStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
VacuumStatement::VacuumStatement(TableObjectId table, bool hasTable, bool full, bool freeze, bool verbose, bool analyze)
    : table(table), hasTable(hasTable), full(full), freeze(freeze), verbose(verbose), analyze(analyze)
// Constructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
