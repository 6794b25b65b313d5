#include "rts/statement/TextResultAcceptor.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The value and row a thread is building
struct TextRowInProgress {
    /// The finished values of the row
    TextRow row;
    /// The text of the current value
    std::string text;
    /// Is the current value NULL?
    bool isNull = false;
};
/// The row of the calling thread; a tuple is output on one thread
thread_local TextRowInProgress textRowInProgress;
//---------------------------------------------------------------------------
/// The output on top of the plan: counts the tuples in the run's result and
/// prints every output column of a tuple through the acceptor
class TextOutputTranslator final : public OutputTranslator {
    /// The acceptor
    TextResultAcceptor* acceptor;
    /// The output columns
    std::vector<Expression*> columns;

    public:
    /// Constructor
    TextOutputTranslator(CompilationContext& context, Pipeline* pipeline, TextResultAcceptor* acceptor, std::vector<Expression*> columns)
        : OutputTranslator(context, pipeline, columns), acceptor(acceptor), columns(std::move(columns)) {}

    /// Counts the tuple, prints the values, then ends the row
    void consume(ConsumerContext& consumer) override {
        CodeGen& codegen = *context->codegen;
        emitBumpResultValue(consumer);
        for (Expression* column : columns) {
            SQLValue value = consumer.evaluate(column);
            IRUInt32 notNull(codegen, 0u);
            uint32_t isNull = (value.isNull == SQLValue::noValue) ? notNull.id : IRBool(&codegen, value.isNull).select(IRUInt32(codegen, 1u).id, notNull.id);
            const uint32_t start[] = {IRPtr(codegen, acceptor).id, isNull};
            codegen.callRuntime(TextResultAcceptor::Descriptors::startValue, start, 2);
            emitOutputValue(value, IRPtr(codegen, static_cast<OutputTarget*>(acceptor)));
            const uint32_t end[] = {IRPtr(codegen, acceptor).id};
            codegen.callRuntime(TextResultAcceptor::Descriptors::endValue, end, 1);
        }
        const uint32_t row[] = {IRPtr(codegen, acceptor).id};
        codegen.callRuntime(TextResultAcceptor::Descriptors::endRow, row, 1);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TextResultAcceptor::Descriptors::startValue = RuntimeFunctionDescriptor::describe("talvo::TextResultAcceptor::startValue", &TextResultAcceptor::startValue, 0);
const RuntimeFunctionDescriptor TextResultAcceptor::Descriptors::endValue = RuntimeFunctionDescriptor::describe("talvo::TextResultAcceptor::endValue", &TextResultAcceptor::endValue, 0);
const RuntimeFunctionDescriptor TextResultAcceptor::Descriptors::endRow = RuntimeFunctionDescriptor::describe("talvo::TextResultAcceptor::endRow", &TextResultAcceptor::endRow, 0);
//---------------------------------------------------------------------------
std::vector<TextRow> QueryResult::sortedRows() const
// NULL sorts first
{
    std::vector<TextRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
//---------------------------------------------------------------------------
TextResultAcceptor::TextResultAcceptor(CompilationMode mode)
    : mode(mode)
// Constructor
{
}
//---------------------------------------------------------------------------
TextResultAcceptor::~TextResultAcceptor() = default;
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> TextResultAcceptor::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement)
// Every output column in order
{
    std::vector<Expression*> columns;
    for (auto& column : statement.output) columns.push_back(column.expression.get());
    return std::make_unique<TextOutputTranslator>(context, rootPipeline, this, std::move(columns));
}
//---------------------------------------------------------------------------
int32_t TextResultAcceptor::compilationModeOverride()
// The mode given at construction
{
    return static_cast<int32_t>(mode);
}
//---------------------------------------------------------------------------
void TextResultAcceptor::prepare(uint64_t length)
// Room for the text
{
    textRowInProgress.text.reserve(textRowInProgress.text.size() + length);
}
//---------------------------------------------------------------------------
void TextResultAcceptor::write(const char* data, uint64_t length)
// To the thread's value
{
    textRowInProgress.text.append(data, length);
}
//---------------------------------------------------------------------------
std::vector<TextRow> TextResultAcceptor::takeRows()
// Under the lock
{
    std::lock_guard lock(mutex);
    return std::move(rows);
}
//---------------------------------------------------------------------------
void TextResultAcceptor::startValue(TextResultAcceptor* /*acceptor*/, uint32_t isNull)
// An empty text
{
    textRowInProgress.text.clear();
    textRowInProgress.isNull = isNull;
}
//---------------------------------------------------------------------------
void TextResultAcceptor::endValue(TextResultAcceptor* /*acceptor*/)
// The text written for a NULL is dropped
{
    TextRowInProgress& progress = textRowInProgress;
    if (progress.isNull)
        progress.row.emplace_back();
    else
        progress.row.emplace_back(std::move(progress.text));
    progress.text.clear();
}
//---------------------------------------------------------------------------
void TextResultAcceptor::endRow(TextResultAcceptor* acceptor)
// Under the acceptor's lock
{
    std::lock_guard lock(acceptor->mutex);
    acceptor->rows.push_back(std::move(textRowInProgress.row));
    textRowInProgress.row.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
