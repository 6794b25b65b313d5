#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Registers the replay and undo of the log record kinds the database
/// writes itself: page allocations, the default catalog and the bulk-load
/// epoch and reference. Every database constructor calls it; calling it
/// again does no harm.
void registerDatabaseLogRecords();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
