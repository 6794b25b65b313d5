/*
 * Links the code generator to the server's result output. At process start it registers the
 * run-time functions by name, so that generated code can link to them. For each statement an
 * acceptor then supplies the output translator: one encodes rows, one only counts tuples, and one
 * refuses by throwing. The layout of QueryTarget is also described to generated code, which reads
 * includeRowDescription straight from the object at every run. That description, the asserted
 * offsets and the member index used by QueryResultAcceptor have to change together.
 */
#include "tools/server/QueryTarget.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "tools/server/CopyResultCollector.hpp"
#include "tools/server/PgQueryResultCollector.hpp"
#include "tools/server/QueryResultAcceptor.hpp"
#include "tools/server/ResultQueue.hpp"
#include <cstddef>
//---------------------------------------------------------------------------
// QueryTarget has virtual functions, which makes offsetof conditionally
// supported; GCC defines it for classes without virtual bases
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* queryTargetSource = "tools/server/QueryTarget";
//---------------------------------------------------------------------------
/// The server's run-time functions under the names generated code links by
const RuntimeFunctionRegistration serverRuntimeFunctions[] = {
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::init, "talvo::PgQueryResultCollector::init"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::destroy, "talvo::PgQueryResultCollector::destroy"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::startMorsel, "talvo::PgQueryResultCollector::startMorsel"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::finishMorsel, "talvo::PgQueryResultCollector::finishMorsel"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::newRow, "talvo::PgQueryResultCollector::newRow"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::endRow, "talvo::PgQueryResultCollector::endRow"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::writeNull, "talvo::PgQueryResultCollector::writeNull"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::writeRowDescription, "talvo::PgQueryResultCollector::writeRowDescription"),
    RuntimeFunctionRegistry::entryOf(&PgQueryResultCollector::finishQueryResult, "talvo::PgQueryResultCollector::finishQueryResult"),
    RuntimeFunctionRegistry::entryOf(&ResultQueue::setOrderedAt, "talvo::ResultQueue::setOrdered"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::init, "talvo::CopyResultCollector::init"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::moveInit, "talvo::CopyResultCollector::moveInit"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::takeOver, "talvo::CopyResultCollector::takeOver"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::destroy, "talvo::CopyResultCollector::destroy"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::startMorsel, "talvo::CopyResultCollector::startMorsel"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::finishMorsel, "talvo::CopyResultCollector::finishMorsel"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::writeCopyOutResponse, "talvo::CopyResultCollector::writeCopyOutResponse"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::initHeader, "talvo::CopyResultCollector::initHeader"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::finishData, "talvo::CopyResultCollector::finishData"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::finishHeader, "talvo::CopyResultCollector::finishHeader"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::finishQueryResult, "talvo::CopyResultCollector::finishQueryResult"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::writeCopyDone, "talvo::CopyResultCollector::writeCopyDone"),
    RuntimeFunctionRegistry::entryOf(&CopyResultCollector::getStream, "talvo::CopyResultCollector::getStream"),
};
/// Entered at process start
[[maybe_unused]] const bool serverRuntimeFunctionsRegistered = (RuntimeFunctionRegistry::add(serverRuntimeFunctions, std::size(serverRuntimeFunctions)), true);
//---------------------------------------------------------------------------
/// The output of the counting acceptor: counts the tuples, sends nothing
class QueryTargetCountingOutput : public OutputTranslator {
    public:
    using OutputTranslator::OutputTranslator;
    /// Only the count
    void consume(ConsumerContext& consumer) override { emitBumpResultValue(consumer); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
static_assert(sizeof(QueryTarget) == 64 && alignof(QueryTarget) == 8 && offsetof(QueryTarget, includeRowDescription) == 56, "the layout declared to generated code");
//---------------------------------------------------------------------------
QueryTarget::QueryTarget(ResultQueue* queue, QueryResponse* response)
    : queue(queue), response(response)
// includeRowDescription 1
{
}
//---------------------------------------------------------------------------
QueryTarget::~QueryTarget()
// Nothing owned
{
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> QueryTarget::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement)
// A result acceptor translator over the statement's columns; the rows of a
// table change are counted where they are written
{
    // The kind alone decides, whether or not the statement also returns rows. The flag is set
    // before the translator is constructed, and for every other kind the context keeps the value
    // it had.
    if (statement.kind == statementkind::Insert || statement.kind == statementkind::Update || statement.kind == statementkind::Delete) context.countsWrittenRows = true;
    // The translator keeps a pointer to this target and compiles its address, and those of its
    // queue and response, into the code as constants. The target therefore has to stay at the same
    // address for as long as the compiled plan can run. A statement without rows gets this
    // translator too: it fails only if a tuple reaches consume(), and that happens while code is
    // generated, not while it runs.
    return std::make_unique<QueryResultAcceptor>(context, rootPipeline, statement, *this);
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> CountingResultAcceptor::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& /*statement*/)
// No column is evaluated
{
    // The statement is ignored, so the translator is built without column expressions and its
    // consume() emits nothing but the increment of the result value. A query of five columns that
    // produces 1000 tuples thus counts to 1000 without encoding a value. Unlike QueryTarget, this
    // acceptor leaves countsWrittenRows alone, even for a table change.
    return std::make_unique<QueryTargetCountingOutput>(context, rootPipeline);
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> RefusingResultAcceptor::createOutputTranslator(CompilationContext& /*context*/, Pipeline* /*rootPipeline*/, QueryStatement& /*statement*/)
// Statements compiled against it must not produce tuples
{
    // The error is raised as soon as a translator is requested, during compilation, so no code is
    // generated for the output. Compare QueryResultAcceptor::consume(), which accepts the
    // statement first and throws only when a tuple arrives.
    throw RuntimeException(sqlstate::InternalError, sourceMessage(queryTargetSource, "unsupported query type"));
}
//---------------------------------------------------------------------------
const IRType& irTypeOfQueryTarget()
// Padding over the acceptor base and the pointers, the flag, padding to the end
{
    // Built on the first call and shared from then on. The language makes the initialisation of a
    // local static safe when several threads compile at once, and the returned reference stays
    // valid until the process ends.
    static const IRType type = [] {
        // Size and alignment come from the C++ class itself, so the described object cannot differ
        // from the real one in extent.
        IRType made = IRType::makeObject("talvo::QueryTarget", sizeof(QueryTarget), alignof(QueryTarget));
        constexpr uint32_t flag = offsetof(QueryTarget, includeRowDescription);
        // The flag has to stay the second entry, because QueryResultAcceptor loads it by member
        // index 1. With the asserted layout, "padding 1" covers bytes 0 to 55, the flag is byte
        // 56, and "padding 2" starts at 57 with 64 - 56 - 1 = 7 bytes, which fills the object
        // exactly. The pointers lie inside the first padding, so generated code has no member to
        // reach them by; it gets the queue and the response as constants instead. A field added to
        // the class changes the paddings by itself, but the numbers in the static_assert must be
        // adapted by hand.
        made.setMembers({{IRType::makeArray(IRType(IRTypeKind::Int8), flag), "padding 1", 0},
                         {IRType(IRTypeKind::Bool), "includeRowDescription", flag},
                         {IRType::makeArray(IRType(IRTypeKind::Int8), sizeof(QueryTarget) - flag - 1), "padding 2", flag + 1}});
        return made;
    }();
    return type;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
