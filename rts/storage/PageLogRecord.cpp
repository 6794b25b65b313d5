/*
 * Writes and reads the fixed fields that begin a page record's payload. A record being created
 * takes its page id from the guarded frame, then begin reserves the space and stores the fields; a
 * decoded record reads them back from the same offsets.
 */
#include "rts/storage/PageLogRecord.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::byte* PageLogHeader::begin(LogRecordWriter& writer, uint64_t payloadLength, uint64_t pageId, uint32_t word, uint32_t type)
// One reservation of the whole payload
{
    // The length includes the header, so it must be at least 16; beginPayload raises smaller
    // values to that.
    writer.reserve(payloadLength);
    auto* payload = reinterpret_cast<std::byte*>(writer.payload());
    storeField(payload, pageId);
    // Partition 3 and object number 5, for example, arrive here as 3 << 22 | 5 = 12582917.
    storeField(payload + wordOffset, word);
    storeField(payload + typeOffset, type);
    // Bytes from 16 on are left for the caller to fill.
    return payload;
}
//---------------------------------------------------------------------------
uint64_t PageLogHeader::pageIdOf(const char* payload)
// Offset 0
{
    return loadField<uint64_t>(payload);
}
//---------------------------------------------------------------------------
uint32_t PageLogHeader::wordOf(const char* payload)
// Offset 8
{
    return loadField<uint32_t>(payload + wordOffset);
}
//---------------------------------------------------------------------------
uint32_t PageLogHeader::typeOf(const char* payload)
// Offset 12
{
    // A plain number, because the enumeration depends on the format; PageLogRecord casts it to its
    // RecordType.
    return loadField<uint32_t>(payload + typeOffset);
}
//---------------------------------------------------------------------------
uint64_t PageLogHeader::pageIdOf(ExclusiveGuard& guard)
// The frame's page id
{
    return guard.getFrame()->pageId.load();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
