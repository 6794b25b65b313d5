#include "rts/operator/RegexOperator.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/PoolList.hpp"
#include "rts/runtime/RegexPattern.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char regexOperatorSource[] = "rts/operator/RegexOperator";
//---------------------------------------------------------------------------
/// The compiled pattern; a rejected pattern raises message (2201B)
std::unique_ptr<RegexPattern> regexOperatorCompile(RuntimeString pattern, uint32_t options, const char* message)
// The engine's own error only replaces the message
{
    try {
        return std::make_unique<RegexPattern>(pattern.view(), options & ~uint32_t(RegexPattern::Global));
    } catch (const RuntimeException& error) {
        if (error.getCode() != sqlstate::InvalidRegularExpression) throw;
        throw RuntimeException(sqlstate::InvalidRegularExpression, message);
    }
}
//---------------------------------------------------------------------------
/// Makes room for length bytes in the row buffer. A buffer that is too
/// small is replaced; it is handed back through previous, to be returned
/// once the new content is written (the input may lie in it).
char* regexOperatorReserve(RegexOperator* op, uint64_t length, std::pair<char*, uint64_t>& previous)
// Keeps the buffer while it is large enough, else takes a new one from the pool
{
    previous = {nullptr, 0};
    if (uint64_t(op->bufferCapacityEnd - op->bufferBegin) < length) {
        uint64_t capacity = 0;
        char* block = static_cast<char*>(op->transaction->memoryPool.allocate(length, 0, &capacity));
        previous = {op->bufferBegin, uint64_t(op->bufferCapacityEnd - op->bufferBegin)};
        op->bufferBegin = block;
        op->bufferCapacityEnd = block + capacity;
    }
    op->bufferEnd = op->bufferBegin + length;
    return op->bufferBegin;
}
//---------------------------------------------------------------------------
/// Returns a replaced buffer to the pool
void regexOperatorReturn(RegexOperator* op, std::pair<char*, uint64_t> previous)
// Nothing when no buffer was replaced
{
    if (previous.first) op->transaction->memoryPool.deallocate(previous.first, previous.second);
}
//---------------------------------------------------------------------------
/// The pieces of regexp_split_to_table, written to the buffer with a copy of the text
void regexOperatorSplit(RegexOperator* op, RuntimeString text, RuntimeString pattern, uint32_t options)
// The pieces borrow from the copy, which lives as long as the rows
{
    if (options & RegexPattern::Global) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(regexOperatorSource, "regexp_split_to_table does not support the \"global\" option"));
    auto expression = regexOperatorCompile(pattern, options, sourceMessage(regexOperatorSource, "invalid regex in regexp_split_to_table"));
    std::string_view bytes = text.view();
    // Held in the pool, so that the statement's memory limit covers the pieces
    PoolList<RegexSpan> pieces(op->transaction->memoryPool);
    expression->forEachPiece(bytes, [&](RegexSpan piece) {
        if (pieces.size() == op->maxRows) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(regexOperatorSource, "too many rows would be generated for regex_split_to_table"));
        pieces.push(piece);
    });
    uint64_t rowBytes = pieces.size() * sizeof(RuntimeString);
    uint64_t copyBytes = text.isInline() ? 0 : bytes.size();
    std::pair<char*, uint64_t> previous;
    char* buffer = regexOperatorReserve(op, rowBytes + copyBytes, previous);
    const char* copy = bytes.data();
    if (copyBytes) {
        std::memcpy(buffer + rowBytes, bytes.data(), copyBytes);
        copy = buffer + rowBytes;
    }
    auto* rows = reinterpret_cast<RuntimeString*>(buffer);
    for (uint64_t index = 0; index < pieces.size(); ++index) rows[index] = RuntimeString::create(copy + pieces[index].begin, pieces[index].end - pieces[index].begin, RuntimeString::Borrowed);
    regexOperatorReturn(op, previous);
    op->rows = rows;
    op->rowCount = pieces.size();
}
//---------------------------------------------------------------------------
/// The rows of regexp_matches: one text array per match
void regexOperatorMatches(RegexOperator* op, RuntimeString text, RuntimeString pattern, uint32_t options)
// Arrays built before the buffer changes, so that a failure keeps the previous rows
{
    auto expression = regexOperatorCompile(pattern, options, sourceMessage(regexOperatorSource, "invalid regular expression in regexp_matches"));
    std::string_view bytes = text.view();
    // Held in the pool, so that the statement's memory limit covers the arrays' slots
    PoolList<RuntimeString> arrays(op->transaction->memoryPool);
    try {
        expression->forEachMatch(bytes, options & RegexPattern::Global, [&](const std::vector<RegexSpan>& groups) {
            if (arrays.size() == op->maxRows) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(regexOperatorSource, "too many rows would be generated for regex_matches"));
            RuntimeString array = TextRuntime::regexMatchArray(bytes, groups, TextRuntime::MissingGroup::NullOrEmpty);
            try {
                arrays.push(array);
            } catch (...) {
                RuntimeString::releaseTemporary(array);
                throw;
            }
        });
    } catch (...) {
        for (uint64_t index = 0; index < arrays.size(); ++index) {
            RuntimeString array = arrays[index];
            RuntimeString::releaseTemporary(array);
        }
        throw;
    }
    uint64_t rowBytes = arrays.size() * sizeof(RuntimeString);
    std::pair<char*, uint64_t> previous;
    char* buffer = regexOperatorReserve(op, rowBytes, previous);
    if (rowBytes) std::memcpy(buffer, arrays.data(), rowBytes);
    regexOperatorReturn(op, previous);
    op->rows = reinterpret_cast<RuntimeString*>(buffer);
    op->rowCount = arrays.size();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RegexOperator::init(RegexOperator* op, bool function)
// No rows and no buffer yet
{
    op->maxRows = ~uint32_t(0);
    op->regexFunction = function;
    op->rowCount = 0;
    op->transaction = currentTransaction();
    op->bufferBegin = op->bufferEnd = op->bufferCapacityEnd = nullptr;
    op->rows = nullptr;
}
//---------------------------------------------------------------------------
void RegexOperator::setup(RegexOperator* op, RuntimeString text, RuntimeString pattern, int32_t flags)
// Dispatches on the function
{
    TemporaryRelease release{text, pattern};
    auto options = static_cast<uint32_t>(flags);
    if (op->regexFunction)
        regexOperatorMatches(op, text, pattern, options);
    else
        regexOperatorSplit(op, text, pattern, options);
}
//---------------------------------------------------------------------------
void RegexOperator::destroy(RegexOperator* op)
// The buffer goes back with its capacity
{
    if (op->bufferBegin) op->transaction->memoryPool.deallocate(op->bufferBegin, op->bufferCapacityEnd - op->bufferBegin);
    op->bufferBegin = op->bufferEnd = op->bufferCapacityEnd = nullptr;
    op->rows = nullptr;
    op->rowCount = 0;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RegexOperator::Descriptors::setup = RuntimeFunctionDescriptor::describe("setup", &RegexOperator::setup, 0);
const RuntimeFunctionDescriptor RegexOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RegexOperator::init, 0);
const RuntimeFunctionDescriptor RegexOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RegexOperator::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
