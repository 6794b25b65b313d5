#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/WindowTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupingvaluestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The value of a GROUPING expression for a grouping-set id
uint64_t evaluate(const Expression& expression, uint64_t id) {
    auto& e = const_cast<Expression&>(expression);
    switch (e.getKind()) {
        case ExpressionKind::Cast: return evaluate(*static_cast<CastExpression&>(e).getInput(), id);
        case ExpressionKind::Const: return static_cast<ConstExpression&>(e).getValue().getInt64();
        case ExpressionKind::IURef: return id;
        case ExpressionKind::Binary: {
            auto& binary = static_cast<BinaryExpression&>(e);
            uint64_t left = evaluate(*binary.getLeft(), id), right = evaluate(*binary.getRight(), id);
            switch (binary.getOperation()) {
                case operation::BitAnd: return left & right;
                case operation::BitOr: return left | right;
                case operation::BitXor: return left ^ right;
                case operation::ShiftLeft: return left << right;
                case operation::ShiftRight: return left >> right;
            }
        }
        default: ADD_FAILURE() << "unexpected expression"; return 0;
    }
}
//---------------------------------------------------------------------------
/// A query block grouped by the columns c0 ... c69 (grouping values 0 ...
/// 69) under two grouping sets, with its grouping context and scope
class GroupingValues : public semanatest::SemanaContextTest {
    protected:
    /// The grouping operator
    GroupBy groupBy;
    /// The block's grouping context
    GroupingContext context;
    /// The block's scope
    Scope scope{nullptr, false};

    /// Constructor; registers the grouping expressions
    GroupingValues() {
        groupBy.setGroupingSets({3, 0});
        context.groupBy = &groupBy;
        for (uint32_t value = 0; value < 70; ++value) context.addGroupingExpression(expression("c" + std::to_string(value)), value);
        scope.grouping = &context;
    }
    /// GROUPING's analysis
    AnalyzedExpression analyze(const std::string& text) {
        AnalyzedExpression result;
        analysis.analyzeGroupingFunction(result, *semanatest::findNode(&expression(text), ParseNodeKind::GroupingFunc), scope, nullptr);
        return result;
    }
    /// The sketch of GROUPING's analysis, or the error
    std::string sketch(const std::string& text) {
        return outcome([&] { return semanatest::sketch(*analyze(text).expression); });
    }
    /// GROUPING over c0 ... c(count-1)
    static std::string groupingOfColumns(uint32_t count) {
        std::string text = "grouping(c0";
        for (uint32_t i = 1; i < count; ++i) text += ", c" + std::to_string(i);
        return text + ")";
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(GroupingValues, Terms)
// Each run of falling grouping values becomes one masked, shifted term
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"grouping(c1, c0)", "cast(bitxor(bitand(grouping, 3), 3)):integer"},
        {"grouping(c0, c1)", "cast(bitxor(bitor(shiftleft(bitand(grouping, 1), 1), shiftright(bitand(grouping, 2), 1)), 3)):integer"},
        {"grouping(c0, c0)", "cast(bitxor(bitor(shiftleft(bitand(grouping, 1), 1), bitand(grouping, 1)), 3)):integer"},
        {"grouping(c2)", "cast(bitxor(shiftright(bitand(grouping, 4), 2), 1)):integer"},
    };
    for (auto& c : cases) EXPECT_EQ(sketch(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(GroupingValues, BitsAreTheComplementOfTheGroupingSet)
// The last argument gives the lowest bit of the result, which is set when
// the argument is not grouped in the row's grouping set
{
    const std::vector<std::vector<uint32_t>> argumentLists = {{0, 1}, {1, 0}, {0, 0}, {2, 0, 1}, {1, 2, 0, 2}, {3, 4, 5, 1}, {5, 4, 3, 1, 0}};
    for (auto& arguments : argumentLists) {
        std::string text = "grouping(";
        for (uint32_t value : arguments) text += (text.back() == '(' ? "c" : ", c") + std::to_string(value);
        AnalyzedExpression result = analyze(text + ")");
        for (uint64_t id = 0; id < 64; ++id) {
            uint64_t expected = 0;
            for (uint32_t i = 0; i < arguments.size(); ++i)
                if (!((id >> arguments[i]) & 1)) expected |= uint64_t(1) << (arguments.size() - 1 - i);
            EXPECT_EQ(evaluate(*result.expression, id), expected) << text << ") id " << id;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(GroupingValues, ResultType)
// Integer while every mask fits one, else bigint; 32 arguments reach 2^32-1 and stay bigint
{
    const std::pair<uint32_t, TypeWord> cases[] = {{31, typeword::make(SqlTypeId::Integer)}, {32, typeword::make(SqlTypeId::BigInt)}, {33, typeword::make(SqlTypeId::BigInt)}, {63, typeword::make(SqlTypeId::BigInt)}};
    for (auto& [count, type] : cases) {
        AnalyzedExpression result = analyze(groupingOfColumns(count));
        EXPECT_EQ(result.expression->getType(), type) << count;
        EXPECT_EQ(evaluate(*result.expression, 0), (uint64_t(1) << count) - 1) << count;
        EXPECT_EQ(result.collation.derivation, CollationDerivation::None);
    }
}
//---------------------------------------------------------------------------
TEST_F(GroupingValues, Errors)
// Not a grouping expression, no GroupBy, inside an aggregate; masks beyond 63 bits
{
    const std::string misplaced = "error 42803 arguments to GROUPING must be grouping expressions of the associated query level";
    EXPECT_EQ(sketch("grouping(c0, d)"), misplaced);
    EXPECT_EQ(sketch("grouping(c0 + 1)"), misplaced);
    EXPECT_EQ(sketch(groupingOfColumns(64)), "error 54000 GROUPING takes at most 63 arguments");
    EXPECT_EQ(sketch("grouping(c63)"), "error 54000 GROUPING over more than 63 grouping values is not supported");
    context.inAggregate = true;
    EXPECT_EQ(sketch("grouping(c0)"), misplaced);
    context.inAggregate = false;
    // Without grouping sets every key is grouped in every row
    groupBy.setGroupingSets({});
    EXPECT_EQ(sketch("grouping(c0, c1)"), "0");
    EXPECT_EQ(sketch("grouping(d)"), misplaced);
    context.groupBy = nullptr;
    EXPECT_EQ(sketch("grouping(c0)"), misplaced);
    scope.grouping = nullptr;
    EXPECT_EQ(sketch("grouping(c0)"), misplaced);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
