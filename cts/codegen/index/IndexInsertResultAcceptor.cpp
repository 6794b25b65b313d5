#include "cts/codegen/index/IndexInsertResultAcceptor.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/OutputTranslator.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/statement/Statement.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The output translator that inserts every row into the index: the key
/// columns, then the tuple id. A unique index gets the checked insertion,
/// so a build by insertion refuses duplicates as a bulk load does.
class IndexInsertTranslator final : public OutputTranslator {
    /// The output expressions
    std::vector<Expression*> outputs;
    /// The run-time index
    PartitionedIndex* index;
    /// The logic of the index
    const PartitionedIndexLogic* indexLogic;
    /// The run-time relation of the indexed table
    Relation* relation;

    public:
    /// Constructor
    IndexInsertTranslator(CompilationContext& context, Pipeline* pipeline, std::vector<Expression*> outputs, PartitionedIndex* index, Relation* relation)
        : OutputTranslator(context, pipeline, outputs), outputs(std::move(outputs)), index(index), indexLogic(&PartitionedIndexLogic::logicOf(*index)), relation(relation) {}

    /// Emits the insertion of the row's entry
    void consume(ConsumerContext& consumer) override {
        CodeGen& codegen = *context->codegen;
        std::vector<SQLValue> values;
        values.reserve(outputs.size());
        for (Expression* output : outputs) values.push_back(consumer.evaluate(output));
        IRUInt64 tid(&codegen, values.back().value);
        uint32_t count = static_cast<uint32_t>(values.size() - 1);
        IRPtr target(codegen, index);
        if (indexLogic->keyDescription().unique)
            indexLogic->generateInsertUnique(target, values.data(), count, tid);
        else
            indexLogic->generateInsert(target, values.data(), count, tid);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexInsertResultAcceptor::~IndexInsertResultAcceptor()
// Destructor
{
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> IndexInsertResultAcceptor::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement)
// Over every output column in order
{
    std::vector<Expression*> outputs;
    for (auto& column : statement.output) outputs.push_back(column.expression.get());
    return std::make_unique<IndexInsertTranslator>(context, rootPipeline, std::move(outputs), index, relation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
