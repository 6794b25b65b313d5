#include "cts/codegen/algebra/writes/IndexInsertResultAcceptor.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/writes/IndexOutputTranslator.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/index/KeyDescription.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The output translator that inserts every row into the index. A unique
/// index gets the checked insertion, so a build by insertion refuses
/// duplicates as a bulk load does.
class IndexInsertTranslator final : public IndexOutputTranslator {
    /// The run-time relation of the indexed table
    Relation* relation;

    public:
    /// Constructor
    IndexInsertTranslator(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, PartitionedIndex* index, Relation* relation) : IndexOutputTranslator(context, pipeline, statement, index), relation(relation) {}

    /// Emits the insertion of the row's entry
    void consume(ConsumerContext& consumer) override {
        IndexEntryValues entry = evaluateEntry(consumer);
        IRPtr target(*context->codegen, index);
        uint32_t count = static_cast<uint32_t>(entry.keys.size());
        if (logic->keyDescription().unique)
            logic->generateInsertUnique(target, entry.keys.data(), count, entry.tid);
        else
            logic->generateInsert(target, entry.keys.data(), count, entry.tid);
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
// Over every output column in order: the key columns, then the tuple id
{
    return std::make_unique<IndexInsertTranslator>(context, rootPipeline, statement, index, relation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
