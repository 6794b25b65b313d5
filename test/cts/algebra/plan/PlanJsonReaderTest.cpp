/*
 * Feeds short JSON plan texts to a PlanReader and checks the operators, references, IUs and error
 * messages that come out. The fixture installs a test operator and holds a reader; read() passes a
 * text through that reader and returns the root as the test operator. The reader is the shared
 * state: it keeps operator ids, references still waiting for their target and IUs that no operator
 * owns yet, so what a text may refer to depends on what was read before. Later tests swap an
 * operator factory, round-trip an IU mapping record and copy a whole operator tree inside a
 * transaction.
 */
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace planjsonreadertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// Reads plans with the test operator installed
class PlanJsonReaderTest : public ::testing::Test {
    protected:
    // Declared before the reader, so the test operator is installed before the reader exists and
    // stays installed until the reader is gone: members are destroyed in reverse order.
    PlanTestOperatorScope factory;
    // Held by pointer because tests replace or destroy it midway: ReadingErrors builds one per
    // text, and IUsConnectByName resets it to see which IUs die with it.
    unique_ptr<PlanReader> reader = make_unique<PlanReader>(nullptr);

    /// Parse text and read its root as a test operator
    unique_ptr<PlanTestOperator> read(const string& text) {
        auto op = readPlanText(*reader, text);
        // The downcast is unchecked, so the root's kind must be one whose factory yields a
        // PlanTestOperator. That holds for analyzeplan and, while its factory is replaced, for the
        // inline table. Ownership moves from op to the returned pointer.
        return unique_ptr<PlanTestOperator>(static_cast<PlanTestOperator*>(op.release()));
    }
    /// The IU a reference expression is bound to
    static IU* boundIU(const ExpressionPtr& slot) { return static_cast<IURefExpression&>(*slot).getIU(); }
};
//---------------------------------------------------------------------------
/// A parsed JSON value
struct ParsedJson {
    JSONDocument document;
    explicit ParsedJson(const string& text) {
        MemoryInputStream in(text.size(), text.data());
        // The ASSERT macros cannot be used in a constructor, so a text that does not parse records
        // a failure and the test runs on.
        EXPECT_TRUE(document.parse(in));
    }
    const JSONValue& root() const { return document.root(); }
};
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, OperatorsWithoutIdTakeTheNextCount) {
    // a is registered first and gets 1, b brings its own 2, and c comes third and gets 3: an
    // operator with an explicit id still counts for those after it.
    ParsedJson noId("{}"), id2(R"({"operatorId":2})"), id3(R"({"operatorId":3})");
    PlanTestOperator a, b, c, d;
    reader->registerOperator(noId.root(), &a);
    reader->registerOperator(id2.root(), &b);
    reader->registerOperator(noId.root(), &c);
    OperatorRef first, second, before, after;
    reader->resolveOperatorReference(1, first);
    reader->resolveOperatorReference(2, second);
    reader->resolveOperatorReference(3, before);
    EXPECT_EQ(first.get(), &a);
    EXPECT_EQ(second.get(), &b);
    EXPECT_EQ(before.get(), &c);
    // An explicit id replaces the operator that took it implicitly, for later references only
    reader->registerOperator(id3.root(), &d);
    reader->resolveOperatorReference(3, after);
    EXPECT_EQ(before.get(), &c);
    EXPECT_EQ(after.get(), &d);
}
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, ForwardReferencesAreCompletedWhenTheTargetIsRead) {
    // The root carries no id and is the first operator, so 1 names the root itself. The list mixes
    // a forward id used twice (7), the null reference (0), the root's own id (1) and an id that no
    // operator takes (99), which ends as null without an error.
    auto root = read(R"({"operator":"analyzeplan","scanned":7,"references":[7,0,1,99,7],
        "input":{"operator":"analyzeplan","operatorId":7,"scanned":7,"references":[]}})");
    auto input = static_cast<PlanTestOperator*>(root->input.get());
    ASSERT_TRUE(input);
    EXPECT_EQ(input->getParent(), root.get());
    EXPECT_EQ(root->scanned.get(), input);
    EXPECT_EQ(input->scanned.get(), input);
    ASSERT_EQ(root->references.size(), 5u);
    const Operator* expected[] = {input, nullptr, root.get(), nullptr, input};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(root->references[i].get(), expected[i]) << i;
        // The owner is the operator that holds the reference. It is set even where the target is
        // null, as in entries 1 and 3.
        EXPECT_EQ(root->references[i].getOwner(), root.get()) << i;
    }
    EXPECT_TRUE(input->references.empty());
}
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, IUsConnectByName) {
    // The bare name x is valid in values and in the input because value, which defines it, is read
    // before them. A name used ahead of its definition is an error, as a case of ReadingErrors
    // shows.
    auto root = read(R"({"operator":"analyzeplan",
        "value":{"expression":"iuref","iu":{"iu":"x","type":{"type":"Integer","nullable":true}}},
        "values":[{"expression":"iuref","iu":"x"},
                  {"expression":"iuref","iu":{"iu":"y","type":{"type":"Integer"}}},
                  {"expression":"iuref","iu":{"iu":"y","type":{"type":"Bool"}}}],
        "scanned":0,
        "input":{"operator":"analyzeplan","iu":"x","scanned":0}})");
    auto input = static_cast<PlanTestOperator*>(root->input.get());
    // x was defined inside an expression and claimed later by the input's owning field
    IU* x = input->column.get();
    ASSERT_TRUE(x);
    EXPECT_EQ(x->producer, input);
    // The name connects the places within the text and is not stored in the IU.
    EXPECT_EQ(x->name, "");
    EXPECT_EQ(x->type, typeword::make(SqlTypeId::Integer, 0, 0, true));
    EXPECT_EQ(boundIU(root->value), x);
    EXPECT_EQ(root->value->getType(), x->type);
    EXPECT_EQ(boundIU(root->values[0]), x);
    // Both definitions of y bind to the first; y is never claimed and dies with the reader
    IU* y = boundIU(root->values[1]);
    ASSERT_TRUE(y);
    EXPECT_EQ(boundIU(root->values[2]), y);
    EXPECT_EQ(y->type, integerType);
    EXPECT_EQ(root->values[2]->getType(), integerType);
    // The reader owns the IUs that no operator has claimed, so this ends y but not x, which
    // belongs to the input. References to y turn null and can still be asked, while the local
    // pointer y must not be followed from here on.
    reader.reset();
    EXPECT_EQ(boundIU(root->values[1]), nullptr);
    EXPECT_EQ(boundIU(root->values[2]), nullptr);
    EXPECT_EQ(boundIU(root->values[0]), x);
}
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, ReadingErrors) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // Analyzeplan objects meant to fail elsewhere carry "scanned":0, since leaving out that
    // required reference is itself an error that could hide the one looked for. "IU claimed twice"
    // differs from IUsConnectByName in where x is defined: here the root's own iu field defines
    // and owns it at once, so the input finds no x left to claim; there an expression defined it
    // and it was still free.
    const Case cases[] = {
        {"no object", "5", "object expected"},
        {"no kind", "{}", "unknown entry"},
        {"kind not a string", R"({"operator":5})", "string expected"},
        {"kind in the wrong case", R"({"operator":"TableScan"})", "unknown enum value"},
        {"required reference missing", R"({"operator":"analyzeplan"})", "unknown entry"},
        {"reference not a number", R"({"operator":"analyzeplan","scanned":"x"})", "number expected"},
        {"list not an array", R"({"operator":"analyzeplan","scanned":0,"values":{}})", "array expected"},
        {"reference list not an array", R"({"operator":"analyzeplan","scanned":0,"references":3})", "array expected"},
        {"IU used before its definition", R"({"operator":"analyzeplan","scanned":0,"value":{"expression":"iuref","iu":"x"}})", "unknown IU reference"},
        {"IU claimed twice", R"({"operator":"analyzeplan","iu":{"iu":"x","type":{"type":"Integer"}},"scanned":0,"input":{"operator":"analyzeplan","iu":"x","scanned":0}})", "unknown IU reference"},
        {"IU definition without type", R"({"operator":"analyzeplan","iu":{"iu":"x"},"scanned":0})", "unknown entry"},
        {"expression kind of an operation class", R"({"operator":"analyzeplan","scanned":0,"value":{"expression":"binary"}})", "unknown enum value"},
        {"unknown expression", R"({"operator":"analyzeplan","scanned":0,"value":{"expression":"frobnicate"}})", "unknown enum value"},
        {"expression without kind", R"({"operator":"analyzeplan","scanned":0,"values":[{"iu":"x"}]})", "unknown entry"},
        {"expression no object", R"({"operator":"analyzeplan","scanned":0,"value":[]})", "object expected"},
        {"error in a nested input", R"({"operator":"analyzeplan","scanned":0,"input":{"operator":"analyzeplan","scanned":0,"other":{"operator":"nope"}}})", "unknown enum value"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader per text keeps the ids and IU names of one case from being found by the
        // next. Several cases use the name x, which has to start out undefined.
        reader = make_unique<PlanReader>(nullptr);
        EXPECT_EQ(errorOf([&] { read(c.text); }), c.message);
    }
}
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, CardinalityIsNotReadBack) {
    auto root = read(R"({"operator":"analyzeplan","cardinality":3,"operatorId":1,"scanned":0})");
    // An operator without an estimate has -1. The 3 in the text is skipped, and writing this
    // operator again would give no cardinality member.
    EXPECT_EQ(root->getCardinality(), -1.0);
}
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, AbsentOptionalFieldsAreEmptied) {
    // The fields checked below are filled first, since a fresh operator could not show whether
    // reading emptied a field or left it alone.
    PlanTestOperator op;
    IU* column = op.addColumn("c", integerType);
    op.value.assign(&op, make_unique<IURefExpression>(column));
    op.values.emplace_back(&op, make_unique<IURefExpression>(column));
    op.references = vector<OperatorRef>(2);
    op.references[0].set(&op);
    PlanTestOperator::place(op.input, &op, make_unique<PlanTestOperator>());
    ParsedJson object(R"({"scanned":0})");
    // Called directly on the object rather than through the reader's choice of operator kind, so
    // the text needs no operator member.
    op.deserialize(*reader, object.root());
    EXPECT_FALSE(op.column);
    EXPECT_FALSE(op.value);
    EXPECT_TRUE(op.values.empty());
    EXPECT_TRUE(op.references.empty());
    EXPECT_FALSE(op.input);
    // op was the target of its own references[0]. Emptying the list has to take that reference off
    // its target as well, not just drop the entries.
    EXPECT_EQ(op.firstReference(), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, IUMappingRecordRoundTrip) {
    IU original(integerType, "o");
    IURefExpression reference(&original);
    auto replacement = make_unique<IU>(typeword::make(SqlTypeId::Text), "r");
    StringOutputStream out;
    {
        PlanWriter writer(out);
        // The closing brace is written when object is destroyed, so this block has to end before
        // the text is compared.
        JSONWriter::Object object(writer);
        PlanSerializer(object).iuMapping(reference, replacement);
    }
    EXPECT_EQ(out.str(), R"({"originalIU":{"iu":"o", "type":{"type":"Integer"}}, "iu":{"iu":"r", "type":{"type":"Text"}}})");

    IURefExpression readReference{IURefExpression::ForReading()};
    unique_ptr<IU> readIU;
    ParsedJson object(out.str());
    // The same iuMapping call writes or reads depending on how its PlanSerializer was built: from
    // a JSON object being written, or from a reader and a parsed value. When reading, it fills in
    // the reference, which starts without an IU, and creates the replacement.
    PlanSerializer(*reader, object.root()).iuMapping(readReference, readIU);
    ASSERT_TRUE(readIU);
    EXPECT_EQ(readIU->type, typeword::make(SqlTypeId::Text));
    // The replacement has no producer, as no operator takes part. The original is merely referred
    // to and stays with the reader, so readReference is usable while the reader lives.
    EXPECT_EQ(readIU->producer, nullptr);
    ASSERT_TRUE(readReference.getIU());
    EXPECT_EQ(readReference.getIU()->type, integerType);
    EXPECT_EQ(readReference.getType(), integerType);
}
//---------------------------------------------------------------------------
/// Counts the operators created for the inline-table kind
unsigned inlineTablesCreated = 0;
//---------------------------------------------------------------------------
TEST_F(PlanJsonReaderTest, TestDataTableReadsAsInlineTable) {
    // The lambda has no captures, so it counts through a variable at namespace scope. That
    // variable outlives a run of the test and is therefore set to zero before reading.
    auto previous = replaceOperatorFactory(OperatorKind::InlineTable, [](PlanReader&) {
        ++inlineTablesCreated;
        return unique_ptr<Operator>(new PlanTestOperator());
    });
    inlineTablesCreated = 0;
    auto op = read(R"({"operator":"testdatatable","scanned":0})");
    // The replaced factory would stay in force for later tests, so the previous one goes back as
    // soon as the text is read.
    replaceOperatorFactory(OperatorKind::InlineTable, previous);
    EXPECT_EQ(inlineTablesCreated, 1u);
}
//---------------------------------------------------------------------------
/// Runs its tests inside a transaction of an in-memory database
class PlanJsonCopyTest : public PlanJsonReaderTest {
    protected:
    // The order of these members matters: the transaction points to the database and the scope to
    // the transaction, so they are set up in this order and torn down in reverse.
    Database database;
    Transaction transaction{&database};
    TransactionContextScope scope{&transaction};
};
//---------------------------------------------------------------------------
TEST_F(PlanJsonCopyTest, CopyHasNewNamelessIUsAndInternalReferences) {
    // root(a) -> middle(a) -> leaf(b); root refers to leaf, to an operator and an IU outside the tree
    PlanTestOperator outside;
    IU* outsideIU = outside.addColumn("o", integerType);
    PlanTestOperator root;
    root.addColumn("a", integerType);
    // The input field owns the placed operator; the returned plain pointer serves to fill it and
    // to point references at it.
    auto middle = PlanTestOperator::place(root.input, &root, make_unique<PlanTestOperator>());
    IU* middleIU = middle->addColumn("a", integerType);
    auto leaf = PlanTestOperator::place(middle->input, middle, make_unique<PlanTestOperator>());
    leaf->addColumn("b", typeword::make(SqlTypeId::Text));
    root.value.assign(&root, make_unique<IURefExpression>(middleIU));
    root.values.emplace_back(&root, make_unique<IURefExpression>(outsideIU));
    root.scanned.set(leaf);
    root.references = vector<OperatorRef>(2);
    root.references[0].set(leaf);
    root.references[1].set(&outside);
    root.setCardinality(10);

    // An entry the mapping had for a source IU is replaced
    IUMapping mapping;
    // Maps the root's column to an IU that the copy must not use for it. Were this entry kept, the
    // lookup of root.column below would give outsideIU.
    mapping.add(root.column.get(), outsideIU);
    auto copyOp = copyOperatorTree(&root, mapping);
    auto& copy = static_cast<PlanTestOperator&>(*copyOp);
    auto copyMiddle = static_cast<PlanTestOperator*>(copy.input.get());
    auto copyLeaf = static_cast<PlanTestOperator*>(copyMiddle->input.get());
    EXPECT_EQ(copy.getCardinality(), -1.0);
    EXPECT_EQ(copy.scanned.get(), copyLeaf);
    EXPECT_EQ(copy.references[0].get(), copyLeaf);
    // An operator outside the tree has no counterpart in the copy, so the reference comes out null
    // instead of pointing at the source's target. An outside IU is treated differently, as
    // copy.values[0] shows below.
    EXPECT_EQ(copy.references[1].get(), nullptr);

    // One mapping entry per IU of the tree, onto new nameless IUs
    EXPECT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping.find(root.column.get()), copy.column.get());
    EXPECT_EQ(mapping.find(middleIU), copyMiddle->column.get());
    EXPECT_EQ(mapping.find(leaf->column.get()), copyLeaf->column.get());
    EXPECT_EQ(copyLeaf->column->type, typeword::make(SqlTypeId::Text));
    EXPECT_NE(copy.column->id, root.column->id);
    EXPECT_EQ(boundIU(copy.value), copyMiddle->column.get());
    // The IU produced outside the tree stays the source's own
    EXPECT_EQ(boundIU(copy.values[0]), outsideIU);
    EXPECT_EQ(mapping.find(outsideIU), nullptr);

    // Written again, the nameless IUs are named v, v2, ...
    auto text = writePlan(copy);
    EXPECT_NE(text.find(R"("iu":{"iu":"v", )"), string::npos) << text;
    EXPECT_NE(text.find(R"("iu":{"iu":"v2", )"), string::npos) << text;
    EXPECT_NE(text.find(R"("iu":{"iu":"v4", )"), string::npos) << text;
    EXPECT_NE(text.find(R"("iu":{"iu":"o", )"), string::npos) << text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
