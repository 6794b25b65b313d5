#include "tools/server/CopyResultCollector.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/MemoryChunk.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "tools/server/QueryResponse.hpp"
#include "tools/server/ResultQueue.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* copyResultCollectorSource = "tools/server/CopyResultCollector";
/// The first stream's capacity
constexpr uint64_t copyFirstStreamSize = 1048576;
/// Bytes of a CopyData header: type and length
constexpr uint64_t copyDataHeaderSize = 5;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
static_assert(sizeof(CopyResultCollector) == 96 && alignof(CopyResultCollector) == 8, "the size declared to generated code");
//---------------------------------------------------------------------------
CopyResultCollector::CopyResultCollector(ResultQueue* queue)
    : queue(queue), stream(queue->allocator), messageStart(nullptr), messageChunk(nullptr), morselNumber(0), hasMorsel(0), copyOutResponsePending(0), messageCount(0), chargedBytes(0)
// Empty; init opens the first header
{
}
//---------------------------------------------------------------------------
void CopyResultCollector::openHeader()
// In the tail chunk when it has room, else at the start of a new one
{
    messageStart = stream.append(copyDataHeaderSize);
    startCopyData(messageStart);
    messageChunk = stream.getTail();
}
//---------------------------------------------------------------------------
void CopyResultCollector::dropHeader()
// Chunks begun behind the header's chunk are left empty
{
    if (!messageChunk) return;
    messageChunk->writePosition = messageStart;
    for (MemoryChunk* chunk = messageChunk->next; chunk; chunk = chunk->next) chunk->writePosition = chunk->data();
    messageStart = nullptr;
    messageChunk = nullptr;
}
//---------------------------------------------------------------------------
void CopyResultCollector::chargeStream()
// Counted as charged only once the queue took the charge
{
    uint64_t total = stream.getTotal();
    queue->chargeOutput(total - chargedBytes);
    chargedBytes = total;
}
//---------------------------------------------------------------------------
void CopyResultCollector::closeMessage()
// The length runs over the header's chunk and every later one
{
    chargeStream();
    uint64_t length = static_cast<uint64_t>(messageChunk->writePosition - messageStart);
    for (MemoryChunk* chunk = messageChunk->next; chunk; chunk = chunk->next) length += static_cast<uint64_t>(chunk->writePosition - chunk->data());
    checkBackendMessageSize("CopyData", length);
    finishCopyData(messageStart, length);
    MemoryChunk* tail = stream.getTail();
    if (tail->writePosition + 2 * length >= tail->end()) flush(hasMorsel ? morselNumber : 0, false);
    openHeader();
}
//---------------------------------------------------------------------------
void CopyResultCollector::flush(uint64_t morsel, bool last)
// The replacement stream grows after a full one and shrinks to what a morsel used
{
    chargeStream();
    messageStart = nullptr;
    messageChunk = nullptr;
    uint64_t capacity = stream.successorCapacity(!last, copyFirstStreamSize);
    ChunkedBuffer chunk = stream.take();
    chargedBytes = 0;
    if (!queue->push(chunk, morsel, copyOutResponsePending, last)) queue->discardOutput(chunk);
    queue->reserveOutput(stream, capacity);
    chargedBytes = stream.getTotal();
    copyOutResponsePending = 0;
}
//---------------------------------------------------------------------------
void CopyResultCollector::init(CopyResultCollector* collector, ResultQueue* queue)
// In place, with the first chunk reserved empty
{
    new (collector) CopyResultCollector(queue);
    queue->reserveOutput(collector->stream, copyFirstStreamSize);
    collector->chargedBytes = collector->stream.getTotal();
    collector->openHeader();
}
//---------------------------------------------------------------------------
void CopyResultCollector::moveInit(CopyResultCollector* collector, CopyResultCollector* source)
// Field by field; the source keeps its queue only
{
    new (collector) CopyResultCollector(*source);
    source->stream = ChunkedBuffer(source->stream.getPool());
    source->messageStart = nullptr;
    source->messageChunk = nullptr;
    source->messageCount = 0;
    source->copyOutResponsePending = 0;
    source->chargedBytes = 0;
}
//---------------------------------------------------------------------------
void CopyResultCollector::takeOver(CopyResultCollector* collector, CopyResultCollector* source)
// The count survives the replacement
{
    uint64_t counted = collector->messageCount;
    destroy(collector);
    moveInit(collector, source);
    collector->messageCount += counted;
}
//---------------------------------------------------------------------------
void CopyResultCollector::destroy(CopyResultCollector* collector)
// The stream's chunks go back to the pool, what was charged of them to the statement
{
    collector->queue->releaseOutput(collector->chargedBytes);
    collector->chargedBytes = 0;
    collector->stream.clear();
    collector->~CopyResultCollector();
}
//---------------------------------------------------------------------------
void CopyResultCollector::startMorsel(CopyResultCollector* collector, int64_t morsel)
// Pushes of this morsel carry its number
{
    collector->morselNumber = static_cast<uint64_t>(morsel);
    collector->hasMorsel = 1;
}
//---------------------------------------------------------------------------
void CopyResultCollector::finishMorsel(CopyResultCollector* collector)
// The queue learns that the morsel is done even when it printed nothing
{
    collector->dropHeader();
    collector->flush(collector->morselNumber, true);
    collector->openHeader();
}
//---------------------------------------------------------------------------
void CopyResultCollector::writeCopyOutResponse(CopyResultCollector* collector, int16_t columns)
// The response replaces the open header, which follows it again
{
    if (columns < 0) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(copyResultCollectorSource, "number of columns overflow"));
    collector->dropHeader();
    auto count = static_cast<uint16_t>(columns);
    writeCopyResponse(collector->stream.append(copyResponseSize(count)), 'H', count);
    collector->copyOutResponsePending = 1;
    collector->openHeader();
}
//---------------------------------------------------------------------------
void CopyResultCollector::initHeader(CopyResultCollector* collector)
// At the end of the stream
{
    collector->openHeader();
}
//---------------------------------------------------------------------------
void CopyResultCollector::finishData(CopyResultCollector* collector)
// One tuple's line
{
    ++collector->messageCount;
    collector->closeMessage();
}
//---------------------------------------------------------------------------
void CopyResultCollector::finishHeader(CopyResultCollector* collector)
// The header line is no tuple
{
    collector->closeMessage();
}
//---------------------------------------------------------------------------
void CopyResultCollector::finishQueryResult(CopyResultCollector* collector, QueryResponse* response)
// Parallel output has pushed everything; serial output leaves its last
// stream to the response, after a CopyOutResponse that must go first
{
    collector->dropHeader();
    collector->chargeStream();
    response->rowCount += static_cast<int64_t>(collector->messageCount);
    collector->queue->finishOutput(collector->stream, collector->copyOutResponsePending, collector->hasMorsel, response->pendingOutput);
    collector->chargedBytes = collector->stream.getTotal();
}
//---------------------------------------------------------------------------
void CopyResultCollector::writeCopyDone(QueryResponse* response)
// Behind every line, before CommandComplete
{
    writeEmptyMessage(response->pendingOutput.append(5), 'c');
}
//---------------------------------------------------------------------------
ChunkedBuffer* CopyResultCollector::getStream(CopyResultCollector* collector)
// The member itself: the printer appends in place
{
    return &collector->stream;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &CopyResultCollector::init, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::moveInit = RuntimeFunctionDescriptor::describe("moveInit", &CopyResultCollector::moveInit, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::takeOver = RuntimeFunctionDescriptor::describe("takeOver", &CopyResultCollector::takeOver, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &CopyResultCollector::destroy, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::startMorsel = RuntimeFunctionDescriptor::describe("startMorsel", &CopyResultCollector::startMorsel, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::finishMorsel = RuntimeFunctionDescriptor::describe("finishMorsel", &CopyResultCollector::finishMorsel, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::writeCopyOutResponse = RuntimeFunctionDescriptor::describe("writeCopyOutResponse", &CopyResultCollector::writeCopyOutResponse, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::initHeader = RuntimeFunctionDescriptor::describe("initHeader", &CopyResultCollector::initHeader, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::finishData = RuntimeFunctionDescriptor::describe("finishData", &CopyResultCollector::finishData, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::finishHeader = RuntimeFunctionDescriptor::describe("finishHeader", &CopyResultCollector::finishHeader, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::finishQueryResult = RuntimeFunctionDescriptor::describe("finishQueryResult", &CopyResultCollector::finishQueryResult, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::writeCopyDone = RuntimeFunctionDescriptor::describe("writeCopyDone", &CopyResultCollector::writeCopyDone, 0);
const RuntimeFunctionDescriptor CopyResultCollector::Descriptors::getStream = RuntimeFunctionDescriptor::describe("getStream", &CopyResultCollector::getStream, 0);
//---------------------------------------------------------------------------
const IRType& irTypeOfCopyResultCollector()
// One opaque padding member over the whole record, created on first use
{
    static const IRType type = [] {
        IRType made = IRType::makeObject("talvo::CopyResultCollector", sizeof(CopyResultCollector), alignof(CopyResultCollector));
        made.setMembers({{IRType::makeArray(IRType(IRTypeKind::Int8), sizeof(CopyResultCollector)), "padding 1", 0}});
        return made;
    }();
    return type;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
