/*
 * Translates a regular expression function that turns one input tuple into zero or more output
 * tuples. Each input tuple reaches consume, whose code evaluates string, pattern and flags, lets
 * the RegexOperator in the pipeline's local state compute the result rows, and loops over them to
 * pass each one to the consumers. The constructor reserves that operator's space,
 * initializeLocalState prepares it before the first tuple, and destroyLocalState releases it at
 * the end. Set-up within consume overwrites the previous tuple's result, so rows have to be
 * consumed before the next tuple arrives.
 */
#include "cts/codegen/algebra/scans/RegexSplitTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/RegexSplit.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/TableFunctionTranslation.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/operator/RegexOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The member "numRows" of the run-time operator's type
constexpr int32_t regexOperatorRowCount = 1;
/// The member "rows" of the run-time operator's type
constexpr int32_t regexOperatorRows = 3;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RegexSplitTranslator::RegexSplitTranslator(CompilationContext& context, RegexSplit* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0))
// The input's translator, then the arguments' in order
{
    // consume evaluates these same three expressions, so their translators have to exist by then.
    createTableFunctionTranslators(context, *op, pipeline, requiredIUs, {op->getStr().get(), op->getPattern().get(), op->getFlags().get()});
    // The member pipeline, not the parameter it hides behind: the base was constructed with what
    // addTranslator returned, and consume finds the operator through the same member.
    operatorOffset = this->pipeline->allocateLocalState(sizeof(RegexOperator), alignof(RegexOperator));
}
//---------------------------------------------------------------------------
void RegexSplitTranslator::initializeLocalState(Pipeline& target)
// init(operator, is matches)
{
    CodeGen& codegen = *context->codegen;
    // Known at translation time, so the code passes a constant: true for Matches, false for the
    // split.
    bool matches = static_cast<RegexSplit*>(op)->getRegexFunction() == RegexFunction::Matches;
    emitRuntimeCall(codegen, RegexOperator::Descriptors::init, {target.localStatePointer(*context, operatorOffset).id, IRBool(codegen, matches).id});
}
//---------------------------------------------------------------------------
void RegexSplitTranslator::destroyLocalState(Pipeline& target)
// Returns the row buffer
{
    emitRuntimeCall(*context->codegen, RegexOperator::Descriptors::destroy, {target.localStatePointer(*context, operatorOffset).id});
}
//---------------------------------------------------------------------------
void RegexSplitTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    // Control comes back through consume, once the input has a tuple to hand up.
    context->produce(static_cast<RegexSplit*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void RegexSplitTranslator::consume(ConsumerContext& consumer)
// Only non-NULL arguments reach the operator; its rows stay valid until the
// worker's next set-up
{
    CodeGen& codegen = *context->codegen;
    auto& regex = *static_cast<RegexSplit*>(op);
    // The three values stay in scope to the end of consume, because the callback below reads them
    // through pointers.
    TransientValue str = consumer.evaluateOwned(regex.getStr().get());
    TransientValue pattern = consumer.evaluateOwned(regex.getPattern().get());
    TransientValue flags = consumer.evaluateOwned(regex.getFlags().get());
    IRBool condition(codegen, true);
    // Without any null flag the condition stays the constant true. The test also ensures that
    // there is at least one flag to negate; if only the pattern is nullable, anyNull is just the
    // pattern's flag.
    if (str.value.isNull != SQLValue::noValue || pattern.value.isNull != SQLValue::noValue || flags.value.isNull != SQLValue::noValue) {
        IRBool anyNull = IRBool(&codegen, str.value.isNull).orIfPresent(IRBool(&codegen, pattern.value.isNull)).orIfPresent(IRBool(&codegen, flags.value.isNull));
        condition = !anyNull;
    }
    struct RegexState {
        RegexSplitTranslator* self;
        ConsumerContext* consumer;
        // Order matters, as the callback picks by index: 0 string, 1 pattern, 2 flags.
        const SQLValue* arguments[3];
    } state{this, &consumer, {&str.value, &pattern.value, &flags.value}};
    codegen.ifThen(condition, [regexState = &state]() {
        RegexSplitTranslator& self = *regexState->self;
        CodeGen& codegen = *self.context->codegen;
        IRPtr regexOperator = self.pipeline->localStatePointer(*self.context, self.operatorOffset);
        // The flags are a value of the tuple, so their text is analyzed at run time for each one;
        // setup takes the resulting bits.
        IRValue bits = emitRuntimeCall(codegen, TextRuntime::Descriptors::analyzeRegexFlags, {regexState->arguments[2]->value});
        emitRuntimeCall(codegen, RegexOperator::Descriptors::setup, {regexOperator.id, regexState->arguments[0]->value, regexState->arguments[1]->value, bits.id});
        const IRType& operatorType = irTypeOfRegexOperator();
        // Loaded only after setup, which computes the rows. Both members are addressed by
        // position, so the constants above have to follow any change to the layout of
        // RegexOperator.
        IRInt64 count(&codegen, regexOperator.loadMember(regexOperatorRowCount, operatorType));
        IRPtr rows(&codegen, regexOperator.loadMember(regexOperatorRows, operatorType));
        struct RowsState {
            ConsumerContext* consumer;
            IU* iu;
            IRPtr rows;
            IRInt64 count;
            // Carries the row position: the loop supplies the current one here and the body
            // replaces it with the next.
            uint32_t values[1];
        } rowsState{regexState->consumer, static_cast<RegexSplit*>(self.op)->getIU(), rows, count, {}};
        const CodeGen::CarriedValue current[] = {{IRInt64(codegen, int64_t(0)).id, "current"}};
        uint32_t phis[1];
        // The entry test skips the loop for a count of 0, since the body checks for a further row
        // only at its end. Such a tuple produces no output.
        codegen.loopWithValues("Regex", count != int64_t(0), 1, current, rowsState.values, phis, [loopState = &rowsState](LoopContext&) {
            CodeGen& codegen = *loopState->rows.codegen;
            IRInt64 position(&codegen, loopState->values[0]);
            // A row of regexp_matches is a temporary array, which the tuple owns
            consumeOwnedValue(*loopState->consumer, loopState->iu, SQLValue{&codegen, loopState->rows.loadAtValue(position, IRType(IRTypeKind::Data128)), SQLValue::noValue, loopState->iu->type, 0});
            // Advances after the row is consumed. With a count of 3 the body sees positions 0, 1
            // and 2; then next is 3, 3 < 3 fails and the loop ends.
            IRInt64 next = position + int64_t(1);
            loopState->values[0] = next.id;
            return CodeGen::LoopBodyResult{next < loopState->count, 0};
        });
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
