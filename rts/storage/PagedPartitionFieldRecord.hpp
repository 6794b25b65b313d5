#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageGuard.hpp"
#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include <cstdint>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A paged-partition record of kind 14 whose payload is the 16-byte header
/// alone; the derived class of each type adds its apply
template <PagedPartitionRecordType Type>
class PagedPartitionBareRecord : public PagedPartitionLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = headerLength;

    /// Creates the record
    PagedPartitionBareRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, LogRecordWriter& writer) : PagedPartitionLogRecord(target, guard, Type, payloadLength, writer) {}
    /// Decodes a record
    PagedPartitionBareRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : PagedPartitionLogRecord(payload, length, payloadLength, layout) {}
};
//---------------------------------------------------------------------------
/// A paged-partition record of kind 14 whose payload is the header and one
/// fixed-width field at offset 16; the derived class of each type adds its
/// apply
template <PagedPartitionRecordType Type, typename Value>
class PagedPartitionFieldRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the field
    static constexpr uint64_t fieldOffset = headerLength;
    /// The payload length
    static constexpr uint64_t payloadLength = headerLength + sizeof(Value);

    /// The field
    Value value{};

    /// Creates the record
    PagedPartitionFieldRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, Value value, LogRecordWriter& writer) : PagedPartitionLogRecord(target, guard, Type, payloadLength, writer), value(value) { pagedlog::storeField(written + fieldOffset, value); }
    /// Decodes a record
    PagedPartitionFieldRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : PagedPartitionLogRecord(payload, length, payloadLength, layout), value(pagedlog::loadField<Value>(payload + fieldOffset)) {}
};
//---------------------------------------------------------------------------
/// Begins a kind-14 record in the current transaction (a system
/// transaction for the structural records); the record reserves its payload
LogRecordWriter pagedRecordWriter();
/// The bytes of the guarded page, by the size class of its page id
uint64_t pagedPageSize(const PageGuard& guard);
/// Creates a kind-14 record of a type on the guarded page in the current
/// transaction, applies it and logs the page change; the caller releases
/// the page modified (at the commit ticket of its system transaction)
template <typename Record, typename... Args>
void pagedLoggedChange(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, Args&&... args) {
    auto writer = pagedRecordWriter();
    Record record(target, guard, std::forward<Args>(args)..., writer);
    record.apply(guard);
    logPageChange(guard, writer);
}
/// As pagedLoggedChange for a record that moves the tuples of the source
/// page onto the guarded page: the record's LSN rises above the source's
/// page LSN as well (logPageMove)
template <typename Record>
void pagedLoggedMove(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, const ExclusiveGuard& source) {
    auto writer = pagedRecordWriter();
    Record record(target, guard, source, writer);
    record.apply(guard);
    logPageMove(guard, source, writer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
