#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/OperatorTranslator.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* consumerContextSource = "cts/codegen/algebra/ConsumerContext";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IUScope::IUScope(CompilationContext& context, Pipeline& pipeline, uint32_t exitBlock)
    : context(&context), pipeline(&pipeline), exitBlock(exitBlock)
// Nothing bound yet
{
}
//---------------------------------------------------------------------------
ConsumerContext::ConsumerContext(IUScope& scope, OperatorTranslator* translator)
    : scope(&scope), translator(translator), position(0)
// Counted from the end of the list, where the source is
{
    auto& list = scope.pipeline->translators;
    if (!translator) return;
    auto iter = std::find(list.begin(), list.end(), translator);
    if (iter != list.end()) position = static_cast<uint32_t>(list.end() - iter - 1);
}
//---------------------------------------------------------------------------
ConsumerContext::ConsumerContext(const ConsumerContext& other)
    : scope(other.scope), translator(other.translator), position(other.position)
// Shares the scope
{
}
//---------------------------------------------------------------------------
void ConsumerContext::consume()
// The next translator up consumes; the position is restored afterwards,
// also when the consumer fails. Deep pipelines continue on a fresh stack.
{
    auto& list = scope->pipeline->translators;
    if (position + 1 >= list.size() || !list[list.size() - position - 2]) throw RuntimeException(sqlstate::InternalError, sourceMessage(consumerContextSource, "should be unreachable"));
    OperatorTranslator* producer = list[list.size() - position - 1];
    OperatorTranslator* consumer = list[list.size() - position - 2];
    if (producer && producer->globalCounterOffset) {
        // The producer's per-thread tuple counter
        CodeGen& codegen = *scope->context->codegen;
        IRPtr counter = scope->pipeline->localStatePointer(*scope->context, producer->localCounterOffset);
        counter.store(IRType(IRTypeKind::Int64), IRUInt64(&codegen, counter.load(IRType(IRTypeKind::Int64))) + 1);
    }
    ++position;
    /// Restores the position when the consumer returns or fails
    struct PositionGuard {
        /// The position
        uint32_t* position;
        /// Destructor
        ~PositionGuard() { --*position; }
    } guard{&position};
    if (isStackLow())
        callWithLargeStack([&]() { consumer->consume(*this); });
    else
        consumer->consume(*this);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
