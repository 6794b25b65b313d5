#include "rts/operator/SystemTableScanOperator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/MorselRule.hpp"
#include "rts/operator/SystemTables.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char systemTableScanOperatorSource[] = "rts/operator/SystemTableScanOperator";
/// The size of the header that precedes the offsets area
constexpr uint64_t systemTableHeaderSize = sizeof(uint64_t);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Reader::init(Reader* reader, uint64_t /*unused*/, uint32_t table)
// A new, empty reader filled by the table's producer; on failure the buffer
// is freed at once, so that the reader holds nothing whether or not destroy
// follows. Memory the system refuses is the query's 53200.
{
    new (reader) Reader{};
    try {
        reader->rowCount = systemTableById(table).produceRows(*reader, 0);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(reader->buffer);
        throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(systemTableScanOperatorSource, "out of memory"));
    } catch (...) {
        std::vector<uint8_t>().swap(reader->buffer);
        throw;
    }
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Reader::destroy(Reader* reader)
// Destroys in place; the storage belongs to generated code
{
    reader->~Reader();
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Reader::writeHeader(uint64_t rowBound)
// The header, then rowBound zero slots
{
    buffer.assign(systemTableHeaderSize + rowBound * sizeof(uint64_t), 0);
    std::memcpy(buffer.data(), &rowBound, sizeof(rowBound));
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Reader::beginRow(uint64_t row)
// The current end of the buffer is the row's offset. A producer that writes
// more rows than its header announced is an internal fault.
{
    uint64_t rowBound;
    std::memcpy(&rowBound, buffer.data(), sizeof(rowBound));
    if (row >= rowBound) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(systemTableScanOperatorSource, "system table row {0} beyond the announced {1} rows"), row, rowBound));
    uint64_t offset = buffer.size();
    std::memcpy(buffer.data() + systemTableHeaderSize + row * sizeof(uint64_t), &offset, sizeof(offset));
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Reader::appendText(std::string_view text)
// u32 length, then the bytes
{
    uint32_t length = static_cast<uint32_t>(text.size());
    appendBytes(&length, sizeof(length));
    appendBytes(text.data(), text.size());
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Reader::appendNullText()
// Null byte 1 and an empty text
{
    appendNullByte(true);
    appendText({});
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Reader::appendBytes(const void* bytes, uint64_t length)
// Byte copy; values stay unaligned
{
    auto* begin = static_cast<const uint8_t*>(bytes);
    buffer.insert(buffer.end(), begin, begin + length);
}
//---------------------------------------------------------------------------
SystemTableScanOperator::Job::Job(const Reader* reader)
    : rowCount(reader->rowCount), morselSize(thousandthMorselSize(reader->rowCount)), reader(reader)
// A thousandth of the rows per morsel, between 1,000 and 20,000
{
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Job::init(uint8_t* job, Reader* reader)
// Constructs in place
{
    new (job) Job(reader);
}
//---------------------------------------------------------------------------
void SystemTableScanOperator::Job::destroy(uint8_t* job)
// Destroys in place; the storage belongs to generated code
{
    reinterpret_cast<Job*>(job)->~Job();
}
//---------------------------------------------------------------------------
bool SystemTableScanOperator::Job::isSingleMorsel()
// The rows left fit into one morsel
{
    return rowCount - nextRow.load(std::memory_order_relaxed) <= morselSize;
}
//---------------------------------------------------------------------------
PickResult SystemTableScanOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Claims by compare-and-swap; the computation is repeated with the row seen on failure
{
    uint64_t from = nextRow.load(std::memory_order_relaxed);
    while (true) {
        uint64_t remaining = rowCount - from;
        if (!remaining) return PickResult::NothingLeft;
        uint64_t to = from + morselTake(remaining, morselSize);
        if (nextRow.compare_exchange_weak(from, to, std::memory_order_relaxed)) {
            const uint8_t* data = reader->buffer.data();
            *static_cast<Morsel*>(destination) = {from, to, reinterpret_cast<const uint64_t*>(data + systemTableHeaderSize), data};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
JobProgress SystemTableScanOperator::Job::progress()
// Nothing is done of an empty table
{
    double fraction = rowCount ? static_cast<double>(nextRow.load(std::memory_order_relaxed)) / static_cast<double>(rowCount) : 0.0;
    return {rowCount, fraction};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor SystemTableScanOperator::Reader::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &SystemTableScanOperator::Reader::init, 0);
const RuntimeFunctionDescriptor SystemTableScanOperator::Reader::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &SystemTableScanOperator::Reader::destroy, 0);
const RuntimeFunctionDescriptor SystemTableScanOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &SystemTableScanOperator::Job::init, 0);
const RuntimeFunctionDescriptor SystemTableScanOperator::Job::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &SystemTableScanOperator::Job::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
