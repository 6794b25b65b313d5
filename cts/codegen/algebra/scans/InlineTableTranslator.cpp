/*
 * Emits the code that feeds a table of literal rows into a pipeline, with the shape chosen from
 * the row count and from the kind of the values. A single row is evaluated in place, while larger
 * tables run a job over row numbers whose morsels become a loop with one body per row. Inside that
 * body the row comes either from a data block built at code generation time or from a switch with
 * one case per row. Both shapes, like the single row, end in consumeRow, which binds the values
 * and hands the row on. The data block has to exist before the loop body is emitted, because the
 * body picks its shape by whether the row form is set.
 */
#include "cts/codegen/algebra/scans/InlineTableTranslator.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/types/ConstantRowTable.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <algorithm>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Rows above which the pipeline asks for parallel execution
constexpr uint64_t inlineTableParallelRows = 100;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t inlineTableMorselSize(uint64_t count)
// Clamped
{
    // The clamp runs on 64 bits, so the cast cannot lose anything: 500 rows give 50 and are raised
    // to 100, 5000 give 500, and 50000 give 5000 and are cut to 1000.
    return static_cast<uint32_t>(std::clamp<uint64_t>(count / 10, 100, 1000));
}
//---------------------------------------------------------------------------
void emitEntriesLoop(IRPtr morsel, const std::function<void(IRUInt32)>& body)
// One carried value "current" from from; the loop goes on while the next row is below to
{
    // Members 0 and 1 of the morsel are the half-open range, so from = 100 and to = 103 run the
    // body for 100, 101 and 102.
    CodeGen& codegen = *morsel.codegen;
    const IRType& morselType = irTypeOfInlineTableOperatorMorsel();
    IRUInt32 from(&codegen, morsel.loadMember(0, morselType));
    IRUInt32 to(&codegen, morsel.loadMember(1, morselType));
    struct EntriesState {
        const std::function<void(IRUInt32)>* body;
        IRUInt32 to;
        uint32_t values[1];
    } entries{&body, to, {}};
    const CodeGen::CarriedValue current[] = {{from.id, "current"}};
    uint32_t phis[1];
    // The entry test skips the loop for an empty range, since the body itself tests only after a
    // row has been done.
    codegen.loopWithValues("Entries", from < to, 1, current, entries.values, phis, [state = &entries](LoopContext&) {
        IRUInt32 row(state->to.codegen, state->values[0]);
        (*state->body)(row);
        // The successor is computed after the body, in whatever block the body left as the insert
        // block. It is at most to, so it cannot wrap around.
        IRUInt32 next = row + uint32_t(1);
        state->values[0] = next.id;
        return CodeGen::LoopBodyResult{next < state->to, 0};
    });
}
//---------------------------------------------------------------------------
InlineTableTranslator::InlineTableTranslator(CompilationContext& context, InlineTable* op, Pipeline* pipeline)
    : ParallelTranslator(context, op, pipeline->addSource(this, op->getCount() > inlineTableParallelRows ? 1 : 0))
// The value translators row by row, then those of the scan's computations
// and predicates
{
    // The values are stored row by row in one flat list, and each needs its translator here
    // because the row code later evaluates them through the consumer context.
    for (auto& value : op->getValues()) context.createExpressionTranslator(value.get(), pipeline);
    createScanExpressionTranslators(context, *op, *this->pipeline);
}
//---------------------------------------------------------------------------
InlineTableTranslator::~InlineTableTranslator()
// The row form goes with the translator
{
}
//---------------------------------------------------------------------------
InlineTable& InlineTableTranslator::table() const
// The operator
{
    return *static_cast<InlineTable*>(op);
}
//---------------------------------------------------------------------------
bool InlineTableTranslator::hasConstantRows() const
// A constant of another type than its column's, or a NULL in a column that
// cannot hold one, keeps the rows code
{
    // The answer decides between two code shapes that must yield the same rows, so any doubt about
    // a value has to end in false. An empty list passes, but produceMorsel returns before asking
    // in that case.
    auto& attributes = table().getAttributes();
    auto& values = table().getValues();
    for (size_t index = 0; index < values.size(); ++index) {
        if (values[index]->getKind() != ExpressionKind::Const) return false;
        const Value& value = static_cast<const ConstExpression&>(*values[index]).getValue();
        // The flat index gives the column by remainder: with 3 columns, value 7 belongs to column
        // 1 of row 2.
        TypeWord column = attributes[index % attributes.size()].iu->type;
        // The nullable bit is set on both sides, so a constant and its column may differ in
        // nullability but in nothing else. The next test then refuses an actual NULL where the
        // column cannot hold one.
        if ((value.type | typeword::nullableBit) != (column | typeword::nullableBit)) return false;
        if (value.isNull && !typeword::isNullable(column)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
void InlineTableTranslator::buildConstantBlock()
// Row r's offset in word r, then the rows back to back
{
    auto& attributes = table().getAttributes();
    auto& values = table().getValues();
    uint64_t count = table().getCount();
    std::vector<TypeWord> types;
    for (auto& attribute : attributes) types.push_back(attribute.iu->type);
    // Setting this pointer is also what switches produceEntry to the data block. The column types
    // must be set before rowSize and writeRow are used.
    constantRows = std::make_unique<ConstantRowTable>();
    constantRows->setTypes(types.data(), static_cast<uint32_t>(types.size()));
    // The front of the buffer is reserved for one 8-byte offset per row, so with 3 rows the first
    // row starts at byte 24.
    std::vector<uint8_t> buffer(count * sizeof(uint64_t), 0);
    std::vector<Value> row(attributes.size());
    for (uint64_t index = 0; index < count; ++index) {
        // Offsets count from the start of the block, which lets the emitted code reach both the
        // offset words and the rows from one base pointer. If the first of 3 rows takes 10 bytes,
        // the second one's offset is 34.
        uint64_t offset = buffer.size();
        std::memcpy(buffer.data() + index * sizeof(uint64_t), &offset, sizeof(offset));
        for (size_t column = 0; column < attributes.size(); ++column) row[column] = static_cast<const ConstExpression&>(*values[index * attributes.size() + column]).getValue();
        uint64_t size = constantRows->rowSize(row.data(), static_cast<uint32_t>(row.size()));
        // Growing the buffer may move it, so its address is taken afresh for each write instead of
        // being kept across rows.
        buffer.resize(offset + size);
        constantRows->writeRow(buffer.data() + offset, row.data(), static_cast<uint32_t>(row.size()));
    }
    constantBlock = context->codegen->globalData(buffer.data(), buffer.size(), 6, "values");
}
//---------------------------------------------------------------------------
void InlineTableTranslator::setupJob(IRPtr jobArea)
// Job::init(job, rows, morsel size)
{
    CodeGen& codegen = *context->codegen;
    uint64_t count = table().getCount();
    const uint32_t arguments[] = {jobArea.id, IRUInt32(codegen, static_cast<uint32_t>(count)).id, IRUInt32(codegen, inlineTableMorselSize(count)).id};
    codegen.callRuntime(InlineTableOperator::Job::Descriptors::init, arguments, 3);
}
//---------------------------------------------------------------------------
void InlineTableTranslator::generateMorselLoop(Pipeline& target)
// A single row needs neither job nor loop
{
    // An empty table takes this path as well; its morsel body is then empty because produceMorsel
    // emits nothing for it.
    if (table().getCount() != 1) {
        ParallelTranslator::generateMorselLoop(target);
        return;
    }
    produceWithoutMorsels(target, [this](ConsumerContext& consumer) { produceSingleRow(consumer); });
}
//---------------------------------------------------------------------------
void InlineTableTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The loop "Entries" over [from, to) of the morsel
{
    uint64_t count = table().getCount();
    if (count == 0) return;
    if (count == 1) {
        produceSingleRow(consumer);
        return;
    }
    // A row form left from an earlier emission would make produceEntry read the block even if the
    // rows were not constant, so it is dropped before the decision is taken anew.
    constantRows.reset();
    if (hasConstantRows()) buildConstantBlock();
    emitEntriesLoop(localState, [&](IRUInt32 row) { produceEntry(consumer, row); });
}
//---------------------------------------------------------------------------
void InlineTableTranslator::produceSingleRow(ConsumerContext& consumer)
// The values stay owned until the consumers' code is emitted
{
    auto& attributes = table().getAttributes();
    auto& values = table().getValues();
    std::vector<TransientValue> row;
    std::vector<SQLValue> bound;
    row.reserve(attributes.size());
    for (size_t column = 0; column < attributes.size(); ++column) {
        row.push_back(consumer.evaluateOwned(values[column].get()));
        bound.push_back(row.back().value);
    }
    consumeRow(consumer, bound);
    // Overwriting the values by hand releases them in column order at this point. Leaving it to
    // the vector would not do, as the language does not fix the order in which a vector destroys
    // its elements.
    for (TransientValue& value : row) value = TransientValue();
}
//---------------------------------------------------------------------------
void InlineTableTranslator::consumeRow(ConsumerContext& consumer, const std::vector<SQLValue>& values)
// The values bound in a nested context, then the scan's shared row
// hand-off; a NULL the optimizer ruled out skips to "nullRow"
{
    CodeGen& codegen = *context->codegen;
    // The nested context keeps the bindings of this row out of the caller's context.
    ConsumerContext row(consumer);
    uint32_t nullRow = codegen.createBlock("nullRow");
    auto& attributes = table().getAttributes();
    for (size_t column = 0; column < attributes.size(); ++column) bindScanValue(row, attributes[column].iu.get(), values[column], nullRow);
    consumeScanRow(row, table());
    // The normal path joins the rejected one here, and emission goes on in that block. Whatever
    // the caller emits next, such as releasing its values or stepping the loop, therefore runs for
    // both kinds of row.
    codegen.branch(nullRow);
    codegen.setInsertBlock(nullRow);
}
//---------------------------------------------------------------------------
void InlineTableTranslator::produceEntry(ConsumerContext& consumer, IRUInt32 current)
// Constant rows are loaded from the data block by their offset; otherwise
// one block per row, the last one the switch's default, and the rows'
// values meet in "values" through phis
{
    CodeGen& codegen = *context->codegen;
    auto& attributes = table().getAttributes();
    if (constantRows) {
        // The row number indexes the offset words at the front of the block, and the loaded offset
        // then addresses the row in bytes from the same base.
        IRUInt64 offset(&codegen, constantBlock.loadAtUnsigned(current, IRType(IRTypeKind::Int64)));
        std::vector<SQLValue> row;
        constantRows->loadRow(constantBlock.elementAtValue(offset, IRType(IRTypeKind::Int8)), row, 2);
        consumeRow(consumer, row);
        return;
    }
    auto& values = table().getValues();
    auto count = static_cast<uint32_t>(table().getCount());
    std::vector<uint32_t> blocks;
    for (uint32_t row = 0; row < count; ++row) blocks.push_back(codegen.createBlock("valueCase"));
    std::vector<CodeGen::SwitchCase> cases;
    // With 3 rows the cases are 0 and 1, and row 2 is the default, so no extra block for
    // impossible numbers is needed. At least one row must exist for blocks.back(); produceMorsel
    // comes here with two or more.
    for (uint32_t row = 0; row + 1 < count; ++row) cases.push_back({static_cast<int32_t>(row), blocks[row]});
    codegen.switchOn(current, cases.data(), static_cast<uint32_t>(cases.size()), blocks.back());
    uint32_t join = codegen.createBlock("values");
    std::vector<std::vector<NullablePhiEntry>> incoming(attributes.size());
    for (uint32_t row = 0; row < count; ++row) {
        // Each case gets its own context, because a value computed in one case's block is not
        // available in another's.
        ConsumerContext rowContext(consumer);
        codegen.setInsertBlock(blocks[row]);
        std::vector<SQLValue> rowValues;
        for (size_t column = 0; column < attributes.size(); ++column) rowValues.push_back(rowContext.evaluate(values[row * attributes.size() + column].get()));
        // Evaluating an expression may open further blocks, so the phi has to name the block where
        // the evaluation ended, not the case block where it began.
        uint32_t end = codegen.currentBlock();
        for (size_t column = 0; column < attributes.size(); ++column) incoming[column].push_back({end, rowValues[column]});
        codegen.branch(join);
    }
    codegen.setInsertBlock(join);
    // All phis first: taking a string over may emit a call, which no phi may follow
    std::vector<SQLValue> phis;
    phis.reserve(attributes.size());
    for (size_t column = 0; column < attributes.size(); ++column) phis.push_back(phiNullable(codegen, incoming[column].data(), incoming[column].size()));
    std::vector<TransientValue> merged;
    std::vector<SQLValue> bound;
    merged.reserve(attributes.size());
    for (size_t column = 0; column < attributes.size(); ++column) {
        // Ownership is taken after the join, once for the merged value, so the cases themselves
        // evaluate without owning and a single release below serves all rows.
        merged.push_back(TransientValue::fromValue(phis[column]));
        bound.push_back(merged.back().value);
    }
    consumeRow(consumer, bound);
    for (TransientValue& value : merged) value = TransientValue();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
