#pragma once
//---------------------------------------------------------------------------
#include "rts/transaction/LogRecordHeader.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
//---------------------------------------------------------------------------
/// How replay and undo treat the records of one kind. The layer that writes
/// a kind registers its handlers (a static object of its own) before a
/// database that could hold such records is opened: the catalog's kinds when
/// a database is constructed, the kinds of relations, indexes and
/// statements through installStatementRuntime. Replay or undo of a kind
/// without handlers fails with XX000.
struct LogRecordHandlers {
    /// Replays a page record on the page the guard holds exclusively; null
    /// for a logical kind
    void (*redoPage)(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header) = nullptr;
    /// Replays a logical record in the current (recovery) transaction; null
    /// for a page kind
    void (*redoLogical)(const char* payload, uint64_t length, const LogRecordHeader& header) = nullptr;
    /// Undoes a record in the current transaction, writing its compensation
    /// record; null for a kind that cannot be undone
    void (*undo)(const char* payload, uint64_t length, const LogRecordHeader& header) = nullptr;

    /// The highest kind that can have handlers (the extension kinds have
    /// LogExtension instead)
    static constexpr uint16_t maxKind = 63;

    /// Registers the handlers of a kind (at most maxKind), replacing those
    /// registered before; the handlers must live until program exit
    static void registerKind(LogRecordKind kind, const LogRecordHandlers& handlers);
    /// The handlers of a kind, or null when none are registered
    static const LogRecordHandlers* lookup(uint16_t kind);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
