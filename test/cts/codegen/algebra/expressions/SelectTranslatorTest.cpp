#include "cts/codegen/algebra/expressions/SelectTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace selecttranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The rows of the cells for which the condition made by the function over the column's IU holds
template <class MakeCondition>
RunOutcome selectRows(const std::vector<Cell>& cells, MakeCondition makeCondition, uint32_t workers) {
    std::vector<IU*> ius;
    auto table = makeConstantColumn(cells, ius);
    auto condition = makeCondition(ius[0]);
    return runCollected(OperatorPtr(new Select(OperatorPtr(table.release()), std::move(condition))), ius, workers);
}
//---------------------------------------------------------------------------
/// The condition column > bound
std::unique_ptr<Expression> greaterThan(IU* iu, int32_t bound) { return std::make_unique<ComparisonExpression>(reference(iu), integerConstant(bound), ComparisonMode::Greater); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SelectTranslator, PassesOnlyTuplesWhoseConditionIsTrue) {
    std::vector<Cell> many;
    std::vector<Row> manyPassing;
    for (int32_t value = 0; value < 300; ++value) {
        many.push_back(value % 10 == 0 ? Cell() : Cell(value));
        if (value % 10 != 0 && value > 1) manyPassing.push_back({value});
    }
    for (uint32_t workers : {1u, 4u}) {
        EXPECT_EQ(selectRows({1, 2, nullopt, 3}, [](IU* iu) { return greaterThan(iu, 1); }, workers).rows, (std::vector<Row>{{2}, {3}})) << workers;
        EXPECT_EQ(selectRows({5}, [](IU* iu) { return greaterThan(iu, 1); }, workers).rows, (std::vector<Row>{{5}})) << workers;
        EXPECT_EQ(selectRows({1}, [](IU* iu) { return greaterThan(iu, 1); }, workers).rows, (std::vector<Row>{})) << workers;
        EXPECT_EQ(selectRows({nullopt}, [](IU* iu) { return greaterThan(iu, 1); }, workers).rows, (std::vector<Row>{})) << workers;
        EXPECT_EQ(selectRows(many, [](IU* iu) { return greaterThan(iu, 1); }, workers).rows, manyPassing) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(SelectTranslator, ConstantConditionsPassAllOrNothing) {
    auto boolean = [](std::optional<bool> value) {
        TypeWord type = typeword::make(SqlTypeId::Bool, 0, 0, true);
        return std::make_unique<ConstExpression>(value ? Value::makeBool(type, *value) : Value::makeNull(type));
    };
    EXPECT_EQ(selectRows({1, nullopt}, [&](IU*) { return boolean(true); }, 1).rows, (std::vector<Row>{{nullopt}, {1}}));
    EXPECT_EQ(selectRows({1, nullopt}, [&](IU*) { return boolean(false); }, 1).rows, (std::vector<Row>{}));
    EXPECT_EQ(selectRows({1, nullopt}, [&](IU*) { return boolean(std::nullopt); }, 1).rows, (std::vector<Row>{}));
}
//---------------------------------------------------------------------------
TEST(SelectTranslator, AnErrorOfTheConditionReachesTheCaller) {
    auto negatedAboveZero = [](IU* iu) { return std::make_unique<ComparisonExpression>(std::make_unique<UnaryExpression>(operation::Neg, reference(iu)), integerConstant(0), ComparisonMode::Greater); };
    for (uint32_t workers : {1u, 4u}) {
        RunOutcome fine = selectRows({-1, 2}, negatedAboveZero, workers);
        EXPECT_EQ(fine.sqlState, "") << workers;
        EXPECT_EQ(fine.rows, (std::vector<Row>{{-1}})) << workers;
        EXPECT_EQ(selectRows({1, std::numeric_limits<int32_t>::min()}, negatedAboveZero, workers).sqlState, "22003") << workers;
    }
}
//---------------------------------------------------------------------------
/// Queries analysed from SQL, compiled and run
class SelectTranslatorSql : public semanatest::SemanaQueryTest {
    protected:
    /// The rows of a query, or the SQLSTATE it raised in analysis, compilation or run
    RunOutcome run(const char* text, uint32_t workers) {
        std::unique_ptr<QueryStatement> statement;
        try {
            statement = analyzeQuery(text);
        } catch (const RuntimeException& e) {
            return {{}, e.sqlState()};
        }
        return runStatement(*statement, workers);
    }
};
//---------------------------------------------------------------------------
TEST_F(SelectTranslatorSql, QueriesOverValues) {
    struct Case {
        const char* text;
        std::vector<Row> rows;
        const char* sqlState;
    };
    const Case cases[] = {
        {"SELECT 1", {{1}}, ""},
        {"SELECT x FROM (VALUES (1), (2), (3)) v(x) WHERE x > 1", {{2}, {3}}, ""},
        {"SELECT x FROM (VALUES (1), (NULL), (3)) v(x) WHERE x > 1", {{3}}, ""},
        {"SELECT x FROM (VALUES (1), (NULL)) v(x)", {{nullopt}, {1}}, ""},
        {"SELECT -x FROM (VALUES (1), (CAST(-2147483648 AS integer))) v(x)", {}, "22003"},
        {"SELECT CAST(x AS integer) FROM (VALUES (1), (2147483648)) v(x)", {}, "22003"},
    };
    for (auto& c : cases)
        for (uint32_t workers : {1u, 4u}) {
            RunOutcome outcome = run(c.text, workers);
            EXPECT_EQ(outcome.sqlState, c.sqlState) << c.text;
            if (!*c.sqlState) EXPECT_EQ(outcome.rows, c.rows) << c.text;
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
