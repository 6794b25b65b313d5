#include "tools/server/PgQueryResultCollector.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "tools/server/PgBinaryFormat.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include "tools/server/PgTypeMapping.hpp"
#include "tools/server/QueryResponse.hpp"
#include "tools/server/ResultQueue.hpp"
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* pgQueryResultCollectorSource = "tools/server/PgQueryResultCollector";
/// The largest first buffer sized from the row hint
constexpr uint64_t firstBufferLimit = 1048576;
/// Bytes of a DataRow header: type, length, column count
constexpr uint64_t dataRowHeaderSize = 7;
/// Room reserved in front of the text of a binary value: no binary form is
/// longer than its text by more
constexpr uint64_t binarySlack = 16;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
static_assert(sizeof(PgQueryResultCollector) == 112 && alignof(PgQueryResultCollector) == 8, "the size declared to generated code");
//---------------------------------------------------------------------------
PgQueryResultCollector::PgQueryResultCollector(int64_t columns, ResultQueue* queue, int64_t rowHint)
    : queue(queue), buffer(queue->allocator), morselNumber(0), binaryField(nullptr), rowStart(nullptr), rowLength(0), valuePosition(nullptr), rowCount(0), valueIndex(0), columnCount(0), hasMorsel(0), rowDescriptionPending(0)
// The first chunk only when the hint asks for one; the column count is checked before anything is allocated
{
    if (columns > maxColumns || columns < 0) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(pgQueryResultCollectorSource, "number of columns overflow"));
    columnCount = static_cast<int16_t>(columns);
    uint64_t perRow = static_cast<uint64_t>(std::max<int64_t>(columns, 1)) * 32 + dataRowHeaderSize;
    uint64_t hint = rowHint > 0 ? static_cast<uint64_t>(rowHint) : 0;
    uint64_t size = hint > firstBufferLimit / perRow ? firstBufferLimit : hint * perRow;
    if (size) queue->reserveOutput(buffer, size);
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::init(PgQueryResultCollector* collector, int64_t columns, ResultQueue* queue, int64_t rowHint)
// In place
{
    new (collector) PgQueryResultCollector(columns, queue, rowHint);
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::destroy(PgQueryResultCollector* collector)
// The buffer's chunks go back to the pool, their charge to the statement
{
    collector->queue->discardOutput(collector->buffer);
    collector->~PgQueryResultCollector();
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::prepare(uint64_t length)
// The field length in network order, then room for the bytes; the text of a
// binary value goes behind the room for its binary form. A value or a row
// too long for the protocol's lengths is refused before any room is taken.
{
    if (binaryField) finishBinaryValue();
    TypeWord binaryType = queue->binaryTypes ? queue->binaryTypes[valueIndex] : 0;
    RuntimeString::checkLength(length);
    uint64_t fieldSize = 4 + (binaryType ? binarySlack : 0) + length;
    checkBackendMessageSize("DataRow", rowLength + fieldSize);
    ++valueIndex;
    if (binaryType) {
        binaryField = queue->appendOutput(buffer, fieldSize);
        valuePosition = binaryField + 4 + binarySlack;
        return;
    }
    char* field = queue->appendOutput(buffer, 4 + length);
    writeValueLength(field, static_cast<int32_t>(length));
    rowLength += 4 + length;
    valuePosition = field + 4;
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::write(const char* data, uint64_t length)
// At the value position; the row length was counted by prepare
{
    std::memcpy(valuePosition, data, length);
    valuePosition += length;
}
//---------------------------------------------------------------------------
bool PgQueryResultCollector::wantsExactDouble() const
// The column of the value about to be prepared
{
    return queue->binaryTypes && queue->binaryTypes[valueIndex];
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::finishBinaryValue()
// The field is the last thing appended, so the tail gives back what the binary form leaves over
{
    TypeWord type = queue->binaryTypes[valueIndex - 1];
    char* text = binaryField + 4 + binarySlack;
    std::string binary;
    encodePgBinaryValue(std::string_view(text, static_cast<size_t>(valuePosition - text)), type, binary);
    writeValueLength(binaryField, static_cast<int32_t>(binary.size()));
    std::memcpy(binaryField + 4, binary.data(), binary.size());
    valuePosition = binaryField + 4 + binary.size();
    buffer.getTail()->writePosition = valuePosition;
    rowLength += 4 + binary.size();
    binaryField = nullptr;
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::flush(uint64_t morsel, bool last)
// The replacement buffer grows after a full one and shrinks to what a morsel used
{
    uint64_t capacity = buffer.successorCapacity(!last, firstBufferLimit);
    ChunkedBuffer chunk = buffer.take();
    if (!queue->push(chunk, morsel, rowDescriptionPending, last)) queue->discardOutput(chunk);
    queue->reserveOutput(buffer, capacity);
    rowDescriptionPending = 0;
    rowStart = nullptr;
    rowLength = 0;
    valuePosition = nullptr;
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::startMorsel(PgQueryResultCollector* collector, int64_t morsel)
// Pushes of this morsel carry its number
{
    collector->morselNumber = static_cast<uint64_t>(morsel);
    collector->hasMorsel = 1;
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::finishMorsel(PgQueryResultCollector* collector)
// The queue learns that the morsel is done even when it produced nothing
{
    collector->flush(collector->morselNumber, true);
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::newRow(PgQueryResultCollector* collector)
// 'D', a placeholder length, the column count
{
    char* header = collector->queue->appendOutput(collector->buffer, dataRowHeaderSize);
    startDataRow(header, static_cast<uint16_t>(collector->columnCount));
    collector->rowStart = header;
    collector->rowLength = dataRowHeaderSize;
    collector->valueIndex = 0;
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::writeNull(PgQueryResultCollector* collector)
// Length -1 without bytes
{
    if (collector->binaryField) collector->finishBinaryValue();
    checkBackendMessageSize("DataRow", collector->rowLength + 4);
    ++collector->valueIndex;
    writeValueLength(collector->queue->appendOutput(collector->buffer, 4), -1);
    collector->rowLength += 4;
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::endRow(PgQueryResultCollector* collector)
// The length patched in; the buffer is handed on when less than two rows of this size still fit
{
    if (collector->binaryField) collector->finishBinaryValue();
    finishDataRow(collector->rowStart, collector->rowLength);
    ++collector->rowCount;
    MemoryChunk* tail = collector->buffer.getTail();
    if (tail->writePosition + 2 * collector->rowLength < tail->end()) return;
    collector->flush(collector->hasMorsel ? collector->morselNumber : 0, false);
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::writeRowDescription(PgQueryResultCollector* collector, const QueryOutputColumn* columns, int64_t count)
// The message goes in front of this collector's rows
{
    auto columnCount = static_cast<uint64_t>(count);
    writeRowDescriptionMessage(columns, columnCount, collector->queue->appendOutput(collector->buffer, rowDescriptionSize(columns, columnCount)));
    collector->rowDescriptionPending = 1;
}
//---------------------------------------------------------------------------
void PgQueryResultCollector::finishQueryResult(PgQueryResultCollector* collector, QueryResponse* response)
// Parallel output has pushed everything; serial output leaves its last
// buffer to the response, after a RowDescription that must go first
{
    response->rowCount += static_cast<int64_t>(collector->rowCount);
    collector->queue->finishOutput(collector->buffer, collector->rowDescriptionPending, collector->hasMorsel, response->pendingOutput);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &PgQueryResultCollector::init, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &PgQueryResultCollector::destroy, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::startMorsel = RuntimeFunctionDescriptor::describe("startMorsel", &PgQueryResultCollector::startMorsel, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::finishMorsel = RuntimeFunctionDescriptor::describe("finishMorsel", &PgQueryResultCollector::finishMorsel, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::newRow = RuntimeFunctionDescriptor::describe("newRow", &PgQueryResultCollector::newRow, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::endRow = RuntimeFunctionDescriptor::describe("endRow", &PgQueryResultCollector::endRow, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::writeNull = RuntimeFunctionDescriptor::describe("writeNull", &PgQueryResultCollector::writeNull, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::writeRowDescription = RuntimeFunctionDescriptor::describe("writeRowDescription", &PgQueryResultCollector::writeRowDescription, 0);
const RuntimeFunctionDescriptor PgQueryResultCollector::Descriptors::finishQueryResult = RuntimeFunctionDescriptor::describe("finishQueryResult", &PgQueryResultCollector::finishQueryResult, 0);
//---------------------------------------------------------------------------
const IRType& irTypeOfPgQueryResultCollector()
// One opaque padding member over the whole record, created on first use
{
    static const IRType type = [] {
        IRType made = IRType::makeObject("talvo::PgQueryResultCollector", sizeof(PgQueryResultCollector), alignof(PgQueryResultCollector));
        made.setMembers({{IRType::makeArray(IRType(IRTypeKind::Int8), sizeof(PgQueryResultCollector)), "padding 1", 0}});
        return made;
    }();
    return type;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
