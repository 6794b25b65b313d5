#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "test/cts/codegen/algebra/TableTestSupport.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scantranslationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::tabletestsupport;
//---------------------------------------------------------------------------
TEST(ScanTranslationTest, RequiredColumns)
// Restricted and used attributes, sorted and unique; "false" adds nothing
{
    TableDatabase database;
    auto scan = database.scanOf(database.createTable("t"));
    EXPECT_TRUE(computeRequiredColumns(*scan).empty());
    scan->appendRestriction(1, RestrictionMode::False, nullptr, nullptr);
    EXPECT_TRUE(computeRequiredColumns(*scan).empty());
    scan->appendRestriction(1, RestrictionMode::IsNotNull, nullptr, nullptr);
    EXPECT_EQ(computeRequiredColumns(*scan), (vector<uint32_t>{1}));
    IURefExpression first(scan->getAttributes()[0].iu.get()), second(scan->getAttributes()[1].iu.get());
    EXPECT_EQ(computeRequiredColumns(*scan), (vector<uint32_t>{0, 1}));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A format that holds the values of a path: it hands out argument 1 as
/// the loaded value and argument 2 (or a constant) as the access kind
class PathAccessor final : public AttributeAccessor {
    public:
    /// The loaded value
    SQLValue loaded;
    /// The access kind
    IRValue kind;
    /// Loads of a path
    uint32_t pathLoads = 0;

    explicit PathAccessor(CodeGen& codegen) : AttributeAccessor(codegen) {}
    SQLValue loadAttribute(uint32_t) override { throw std::logic_error("no columns"); }
    SQLValue loadPathAttribute(uint32_t index, IRValue& accessKind, TypeWord) override {
        EXPECT_EQ(index, 0u);
        ++pathLoads;
        accessKind = kind;
        return loaded;
    }
    bool hasPathAttributes() const override { return true; }
};
//---------------------------------------------------------------------------
/// A computation doc->'a' as bigint and how the format reports it
struct ComputationRun {
    /// The computation
    ScanComputation* computation;
    /// The document IU
    IU* document;
    /// The access kind; a constant unless taken from argument 2
    uint8_t kind;
    /// Take the kind from argument 2?
    bool kindAtRunTime;
    /// The program text
    string program;
};
//---------------------------------------------------------------------------
/// Evaluates the computation through loadScanComputation
void emitComputationRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<ComputationRun*>(state);
    CodeGen& codegen = *output.codegen;
    expressiontest::ParameterAcceptor acceptor;
    CompilationContext context(codegen, &acceptor, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    context.pipelines.push_back(&pipeline);
    context.createExpressionTranslator(run->computation->expression.get(), &pipeline);
    IUScope scope(context, &pipeline, 0);
    ConsumerContext consumer(scope, nullptr);
    consumer.bindIU(run->document, arguments[0]);
    PathAccessor accessor(codegen);
    accessor.loaded = arguments[1];
    accessor.kind = run->kindAtRunTime ? IRValue(IRUInt8(IRInt64(&codegen, arguments[2].value))) : IRValue(IRUInt8(codegen, run->kind));
    output = loadScanComputation(consumer, accessor, 0, *run->computation);
    EXPECT_EQ(accessor.pathLoads, 1u);
    StringOutputStream stream;
    codegen.dumpProgramTo(&stream, false);
    run->program = stream.str();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ScanTranslationTest, LoadedOrComputedComputations)
// A loaded NULL of kind 0 or 3 is computed from the document, everything
// else loaded is the value
{
    const TypeWord bigint = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    const TypeWord jsonb = typeword::make(SqlTypeId::JSONB, 0, 0, true);
    IU document(jsonb, "doc");
    ScanComputation computation;
    computation.iu = make_unique<IU>(bigint, "a");
    {
        vector<ExpressionPtr> arguments;
        arguments.emplace_back(ExpressionParent(), make_unique<IURefExpression>(&document));
        arguments.emplace_back(ExpressionParent(), make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::Text), "a")));
        computation.expression.assign(ExpressionParent(), make_unique<NaryExpression>(operation::AccessInt, std::move(arguments)));
    }
    ASSERT_EQ(computation.expression->getType(), bigint);
    Value doc = Value::fromText("{\"a\": 41}", 9, jsonb);
    struct Case {
        uint8_t kind;
        bool loadedNull;
        bool computed;
    } cases[] = {
        {0, true, true}, {0, false, false}, {2, true, false}, {3, true, true}, {3, false, false}, {4, true, false}, {4, false, false}, {5, true, false}, {5, false, false},
    };
    for (const Case& test : cases)
        for (bool atRunTime : {false, true}) {
            ComputationRun run{&computation, &document, test.kind, atRunTime, {}};
            Value loaded = test.loadedNull ? Value::makeNull(bigint) : Value::makeInt64(bigint, 7);
            generatedtest::Outcome outcome = generatedtest::runEmitter(bigint, {doc, loaded, Value::makeInt64(typeword::make(SqlTypeId::BigInt), test.kind)}, &emitComputationRun, &run);
            string name = "kind " + to_string(test.kind) + (test.loadedNull ? ", loaded NULL" : ", loaded 7") + (atRunTime ? ", at run time" : ", constant");
            ASSERT_TRUE(outcome.value) << name << outcome.state;
            if (test.computed) {
                EXPECT_FALSE(outcome.value->isNull) << name;
                EXPECT_EQ(outcome.value->getInt64(), 41) << name;
            } else if (test.loadedNull) {
                EXPECT_TRUE(outcome.value->isNull) << name;
            } else {
                EXPECT_EQ(outcome.value->getInt64(), 7) << name;
            }
            // A constant kind that vouches for the loaded value leaves the document alone
            if (!atRunTime && test.kind != 0 && test.kind != 3) {
                EXPECT_EQ(run.program.find("lookupInObject"), string::npos) << name;
            }
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
