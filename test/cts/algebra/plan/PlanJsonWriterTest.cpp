/*
 * Writes operators, expressions and IUs through a PlanWriter and compares the JSON text. The
 * writer gives out names and ids in the order of first need: an IU is written with its type at its
 * first occurrence and by bare name later, and an operator takes its id when its header or a
 * reference to it is written, whichever comes first. This state belongs to the writer and not to
 * the plan, so the text depends on the order of writing and on whether several roots share one
 * writer.
 */
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "rts/runtime/Value.hpp"
#include <cmath>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace planjsonwritertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, IUNamesAreUniqueInTheDocument) {
    struct Case {
        const char* name;
        vector<string> own;
        vector<string> expected;
    };
    // A name already taken gets the number of names given so far plus one appended. In "repeated
    // base" the last a is the fourth IU and becomes a4, though a3 is free. In "suffix clash" a2
    // went to the second IU, so the third, whose own name is a2, gets a 3 appended and becomes
    // a23. An empty name starts from v.
    const Case cases[] = {
        {"repeated base", {"a", "a", "b", "a"}, {"a", "a2", "b", "a4"}},
        {"empty names", {"", "", ""}, {"v", "v2", "v3"}},
        {"suffix clash", {"a", "a", "a2"}, {"a", "a2", "a23"}},
        {"name like a default", {"", "v", "v2"}, {"v", "v2", "v23"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer's names are looked up by address, and the pointers keep the IUs in place
        // while the vector grows.
        vector<unique_ptr<IU>> ius;
        for (auto& name : c.own) ius.push_back(make_unique<IU>(integerType, name));
        StringOutputStream out;
        PlanWriter writer(out);
        {
            JSONWriter::Array array(writer);
            for (auto& iu : ius) {
                array.next();
                writer.writeIU(iu.get());
            }
        }
        for (size_t i = 0; i < ius.size(); ++i) EXPECT_EQ(writer.getIUNames().at(ius[i].get()), c.expected[i]) << i;
        // The unique name lives in the writer's map; writing leaves the IU's own name alone.
        EXPECT_EQ(ius[0]->name, c.own[0]);
    }
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, IUIsDefinedOnceThenNamed) {
    IU iu(typeword::make(SqlTypeId::Integer, 0, 0, true), "x");
    StringOutputStream out;
    PlanWriter writer(out);
    {
        // The closing bracket is written when array goes out of scope, so the text is compared
        // after this block.
        JSONWriter::Array array(writer);
        array.next();
        writer.writeIU(&iu);
        array.next();
        writer.writeIU(&iu);
    }
    EXPECT_EQ(out.str(), R"([{"iu":"x", "type":{"type":"Integer", "nullable":true}}, "x"])");
}
//---------------------------------------------------------------------------
/// A tree root(input: middle(input: leaf)) whose root refers to the leaf
struct ReferenceTree {
    // Middle and leaf are owned through the input fields; the two pointers only look into the
    // tree. The middle is placed with the address of root, so the tree has to stay where it was
    // built.
    PlanTestOperator root;
    PlanTestOperator* middle;
    PlanTestOperator* leaf;

    ReferenceTree() {
        middle = PlanTestOperator::place(root.input, &root, make_unique<PlanTestOperator>());
        leaf = PlanTestOperator::place(middle->input, middle, make_unique<PlanTestOperator>());
        root.scanned.set(leaf);
    }
};
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, OperatorIdsFollowFirstNeed) {
    ReferenceTree tree;
    // The leaf is needed by the root's reference before its header; null references take no id
    EXPECT_EQ(writePlan(tree.root), "{\n"
                                    " \"operator\":\"analyzeplan\",\n"
                                    " \"operatorId\":1,\n"
                                    " \"scanned\":2,\n"
                                    " \"input\":{\n"
                                    "  \"operator\":\"analyzeplan\",\n"
                                    "  \"operatorId\":3,\n"
                                    "  \"scanned\":0,\n"
                                    "  \"input\":{\n"
                                    "   \"operator\":\"analyzeplan\",\n"
                                    "   \"operatorId\":2,\n"
                                    "   \"scanned\":0\n"
                                    "  }\n"
                                    " }\n"
                                    "}");
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, ReferenceListsWriteIds) {
    ReferenceTree tree;
    tree.root.references = vector<OperatorRef>(3);
    tree.root.references[0].set(tree.leaf);
    // The root may refer to itself and already has id 1 from its header. Entry 1 is left unset and
    // written as 0, so the entries keep their positions.
    tree.root.references[2].set(&tree.root);
    auto text = writePlan(tree.root);
    EXPECT_NE(text.find("\"scanned\":2,\n \"references\":[2, 0, 1],"), string::npos) << text;
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, CardinalityIsRoundedAndOnlyWrittenWhenEstimated) {
    struct Case {
        double cardinality;
        const char* member;
    };
    // Halves are rounded away from zero: 2.5 gives 3, not the even 2. Zero counts as an estimate
    // and is written, while -1 and NaN leave the member out; infinity is written as 0. A null
    // member means that no cardinality key may appear.
    const Case cases[] = {
        {1234.5, "\"cardinality\":1235,"},
        {2.5, "\"cardinality\":3,"},
        {0.4, "\"cardinality\":0,"},
        {0, "\"cardinality\":0,"},
        {-1, nullptr},
        {numeric_limits<double>::quiet_NaN(), nullptr},
        {numeric_limits<double>::infinity(), "\"cardinality\":0,"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.cardinality);
        PlanTestOperator op;
        op.setCardinality(c.cardinality);
        auto text = writePlan(op);
        // The text searched for includes both neighbours, which also fixes the member's place
        // between operator and operatorId.
        if (c.member)
            EXPECT_NE(text.find(string("\"operator\":\"analyzeplan\",\n ") + c.member + "\n \"operatorId\":1"), string::npos) << text;
        else
            EXPECT_EQ(text.find("cardinality"), string::npos) << text;
    }
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, OperatorOffsetsPointBehindTheIds) {
    ReferenceTree tree;
    PlanWriter::OperatorOffsets offsets;
    StringOutputStream out;
    {
        PlanWriter writer(out);
        // The writer fills the caller's map during serialize, so it has to be set before that call
        // and live until writing ends.
        writer.setOperatorOffsets(&offsets);
        tree.root.serialize(writer);
    }
    ASSERT_EQ(offsets.size(), 3u);
    const pair<const Operator*, const char*> expected[] = {{&tree.root, "\"operatorId\":1"}, {tree.leaf, "\"operatorId\":2"}, {tree.middle, "\"operatorId\":3"}};
    for (auto& [op, ending] : expected) {
        // An offset is the length of the text up to and including the id. One character more would
        // take in what follows the digit, one less would cut the digit off, and either would fail
        // the check.
        auto prefix = out.str().substr(0, offsets.at(op));
        EXPECT_TRUE(prefix.ends_with(ending)) << prefix;
    }
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, FirstOccurrenceDefinesTheIU) {
    // The root's expression refers to the IU that its input owns: the expression defines it
    PlanTestOperator root;
    auto input = PlanTestOperator::place(root.input, &root, make_unique<PlanTestOperator>());
    IU* iu = input->addColumn("c", integerType);
    root.value.assign(&root, make_unique<IURefExpression>(iu));
    root.values.emplace_back(&root, make_unique<IURefExpression>(iu));
    auto text = writePlan(root);
    EXPECT_NE(text.find(R"("value":{"expression":"iuref", "iu":{"iu":"c", "type":{"type":"Integer"}}},)"), string::npos) << text;
    EXPECT_NE(text.find(R"("values":[{"expression":"iuref", "iu":"c"}],)"), string::npos) << text;
    // The input owns the IU, yet its field holds the bare name, as the definition already stands
    // in the root's value. Its id is 2 because the root's null reference took none.
    EXPECT_NE(text.find("\"operatorId\":2,\n  \"iu\":\"c\",\n"), string::npos) << text;
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, EmptyOptionalFieldsWriteNoKey) {
    PlanTestOperator op;
    auto text = writePlan(op);
    // The quotes are part of the keys, so a search for "value" does not match "values", nor "iu"
    // match "iuref".
    for (auto key : {"\"iu\"", "\"value\"", "\"values\"", "\"references\"", "\"input\"", "\"other\""}) EXPECT_EQ(text.find(key), string::npos) << key;
    // The required reference is written even without a target
    EXPECT_NE(text.find("\"scanned\":0"), string::npos);
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, ExpressionHeaderNamesTheKindOrOperation) {
    ConstExpression constant(Value::makeInt32(integerType, 7));
    // Limited to position 0, rfind is a prefix test: it gives 0 if the text starts with this
    // header and npos otherwise.
    EXPECT_EQ(writeExpressionText(constant).rfind(R"({"expression":"const", )", 0), 0u);
    EXPECT_STREQ(expressionKindName(13), "searchedcase");
    EXPECT_STREQ(expressionKindName(16), "unary");
    // A number without a name gives null, so a caller has to check the result before using it as a
    // string.
    EXPECT_EQ(expressionKindName(17), nullptr);
}
//---------------------------------------------------------------------------
TEST(PlanJsonWriterTest, OneWriterSharesNamesAcrossRoots) {
    IU first(integerType, "a"), second(integerType, "a");
    IURefExpression left(&first), right(&second), again(&first);
    StringOutputStream out;
    PlanWriter writer(out);
    left.serialize(writer);
    right.serialize(writer);
    again.serialize(writer);
    // second is the second IU to be named and a is taken, so it becomes a2. The third root finds
    // its IU defined by the first and writes just the name. The roots follow each other without a
    // separator.
    EXPECT_EQ(out.str(), R"({"expression":"iuref", "iu":{"iu":"a", "type":{"type":"Integer"}}})"
                         R"({"expression":"iuref", "iu":{"iu":"a2", "type":{"type":"Integer"}}})"
                         R"({"expression":"iuref", "iu":"a"})");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
