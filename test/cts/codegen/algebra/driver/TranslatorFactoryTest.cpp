#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OutputColumn.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/UDFExpression.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/expressions/ExpressionTranslator.hpp"
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace translatorfactorytest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace talvo::translatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// An integer constant
std::unique_ptr<Expression> integer(int32_t value) {
    return std::make_unique<ConstExpression>(Value::makeInt32(integerType, value));
}
/// A scan of rows rows of one integer column
OperatorPtr scan(double rows) {
    return OperatorPtr(new TestScan(0, namelessColumns(1, integerType), rows));
}
/// An inline table of count rows; with values, one integer column
OperatorPtr inlineTable(uint64_t count, bool withValues) {
    std::vector<NamedIU> attributes;
    std::vector<ExpressionPtr> values;
    if (withValues) {
        attributes.push_back({"x", std::make_unique<IU>(integerType, "x")});
        for (uint64_t row = 0; row < count; ++row) values.emplace_back(nullptr, integer(1));
    }
    return OperatorPtr(new InlineTable(std::move(attributes), count, std::move(values)));
}
/// A join with a method
std::unique_ptr<Operator> joinWith(JoinMethod method) {
    auto join = std::make_unique<Join>();
    join->setMethod(method);
    return join;
}
/// A group join with a method
std::unique_ptr<Operator> groupJoinWith(uint8_t method) {
    auto groupJoin = std::make_unique<GroupJoin>();
    groupJoin->groupJoinMethod = static_cast<GroupJoinMethod>(method);
    return groupJoin;
}
/// A set operation
std::unique_ptr<Operator> setOperation(SetOperation::Operation operation) {
    return std::make_unique<SetOperation>(std::vector<SetOperation::Argument>{}, std::vector<OutputColumn>{}, operation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TranslatorFactory, ChoosesTheTranslatorByKindAndProperty) {
    using P = RequiredIUPassing;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Operator>()> make;
        const char* translator;
        RequiredIUPassing passing;
    };
    const Case cases[] = {
        {"join auto", [] { return joinWith(JoinMethod::Auto); }, "HashJoinTranslator", P::Temporary},
        {"join hash", [] { return joinWith(JoinMethod::Hash); }, "HashJoinTranslator", P::Temporary},
        {"join bnl", [] { return joinWith(JoinMethod::BlockNestedLoop); }, "BNLJoinTranslator", P::Temporary},
        {"join indexnl", [] { return joinWith(JoinMethod::IndexNestedLoop); }, "IndexNLJoinTranslator", P::Temporary},
        {"join band", [] { return joinWith(JoinMethod::Band); }, "BandJoinTranslator", P::Temporary},
        {"join kd-band", [] { return joinWith(JoinMethod::KdBand); }, "KdBandJoinTranslator", P::Temporary},
        {"group join auto", [] { return groupJoinWith(0); }, "GroupJoinTranslator", P::None},
        {"group join eager right", [] { return groupJoinWith(1); }, "EagerRightGroupJoinTranslator", P::None},
        {"group join hybrid", [] { return groupJoinWith(2); }, "GroupJoinTranslator", P::None},
        {"union all", [] { return setOperation(SetOperation::Operation::UnionAll); }, "UnionAllTranslator", P::None},
        {"union", [] { return setOperation(SetOperation::Operation::Union); }, "SetOperationTranslator", P::None},
        {"intersect all", [] { return setOperation(SetOperation::Operation::IntersectAll); }, "SetOperationTranslator", P::None},
        {"except", [] { return setOperation(SetOperation::Operation::Except); }, "SetOperationTranslator", P::None},
        {"series over one empty row", [] { return std::make_unique<GenerateSeries>(inlineTable(1, false), integer(1), integer(3)); }, "GenerateSeriesSourceTranslator", P::None},
        {"series over two empty rows", [] { return std::make_unique<GenerateSeries>(inlineTable(2, false), integer(1), integer(3)); }, "GenerateSeriesTranslator", P::Temporary},
        {"series over one row with a value", [] { return std::make_unique<GenerateSeries>(inlineTable(1, true), integer(1), integer(3)); }, "GenerateSeriesTranslator", P::Temporary},
        {"series over a scan", [] { return std::make_unique<GenerateSeries>(scan(1), integer(1), integer(3)); }, "GenerateSeriesTranslator", P::Temporary},
        {"group by", [] { return std::make_unique<GroupBy>(); }, "GroupByTranslator", P::None},
        {"grouping sets",
         [] {
             auto groupBy = std::make_unique<GroupBy>();
             groupBy->groupingSets = {1, 0};
             return groupBy;
         },
         "GroupByTranslator", P::None},
        {"group by at a stream boundary",
         [] {
             auto groupBy = std::make_unique<GroupBy>();
             groupBy->isStreamBoundary = true;
             return groupBy;
         },
         "GroupingSetsTranslator", P::Temporary},
        {"iteration", [] { return std::make_unique<Iteration>(std::vector<OutputColumn>{}, scan(1), std::vector<ExpressionPtr>{}, scan(1), std::vector<ExpressionPtr>{}, false); }, "IterationTranslator", P::Temporary},
        {"iteration union all", [] { return std::make_unique<Iteration>(std::vector<OutputColumn>{}, scan(1), std::vector<ExpressionPtr>{}, scan(1), std::vector<ExpressionPtr>{}, true); }, "IterationUnionAllTranslator", P::Temporary},
        {"map", [] { return std::make_unique<Map>(); }, "MapTranslator", P::Temporary},
        {"table scan", [] { return std::make_unique<TestScan>(0, 1); }, "TableScanTranslator", P::None},
        {"temp of many rows", [] { return std::make_unique<Temp>(scan(100)); }, "TempTranslator", P::Temporary},
        {"temp of one row", [] { return std::make_unique<Temp>(inlineTable(1, true)); }, "LocalTempTranslator", P::Own},
    };
    for (auto& c : cases) {
        auto op = c.make();
        OperatorTranslatorChoice choice = chooseOperatorTranslator(*op);
        EXPECT_STREQ(operatorTranslatorClassName(choice.translatorClass), c.translator) << c.name;
        EXPECT_EQ(choice.iuPassing, c.passing) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(TranslatorFactory, RelatedOperatorsDecideIterationAndTempScans) {
    Iteration unionAll(std::vector<OutputColumn>{}, scan(1), std::vector<ExpressionPtr>{}, scan(1), std::vector<ExpressionPtr>{}, true);
    Iteration distinct(std::vector<OutputColumn>{}, scan(1), std::vector<ExpressionPtr>{}, scan(1), std::vector<ExpressionPtr>{}, false);
    IterationIncrementScan unionAllScan(&unionAll, {});
    IterationIncrementScan distinctScan(&distinct, {});
    EXPECT_EQ(chooseOperatorTranslator(unionAllScan).translatorClass, OperatorTranslatorClass::IterationIncrementScanUnionAll);
    EXPECT_EQ(chooseOperatorTranslator(distinctScan).translatorClass, OperatorTranslatorClass::IterationIncrementScan);

    struct Case {
        const char* name;
        std::function<std::unique_ptr<Operator>()> makeSource;
        OperatorTranslatorClass translator;
        RequiredIUPassing passing;
    };
    const Case cases[] = {
        {"temp", [] { return std::make_unique<Temp>(scan(10)); }, OperatorTranslatorClass::TempTempScan, RequiredIUPassing::Temporary},
        {"group by", [] { return std::make_unique<GroupBy>(scan(10), GroupingMode{}); }, OperatorTranslatorClass::GroupByTempScan, RequiredIUPassing::None},
        {"set operation", [] { return setOperation(SetOperation::Operation::Union); }, OperatorTranslatorClass::SetOperationTempScan, RequiredIUPassing::None},
    };
    for (auto& c : cases) {
        auto source = c.makeSource();
        TempScan tempScan(source.get(), {});
        OperatorTranslatorChoice choice = chooseOperatorTranslator(tempScan);
        EXPECT_EQ(choice.translatorClass, c.translator) << c.name;
        EXPECT_EQ(choice.iuPassing, c.passing) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(TranslatorFactory, ImpossibleCombinationsAreInternalErrors) {
    auto joinAndGroup = groupJoinWith(3);
    EXPECT_EQ(caught([&] { chooseOperatorTranslator(*joinAndGroup); }), std::make_pair(sqlstate::InternalError, std::string("should be unreachable")));
    Sort sort(scan(10), {}, 0, 0, 0, false);
    TempScan overSort(&sort, {});
    EXPECT_EQ(caught([&] { chooseOperatorTranslator(overSort); }), std::make_pair(sqlstate::InternalError, std::string("not implemented yet")));
}
//---------------------------------------------------------------------------
TEST(TranslatorFactory, TranslatorsNotBuiltYetAreRefused) {
    CodeGen codegen;
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    // A function whose language supplies no call logic
    CatalogFunction function(0, 1, "f", FunctionProperties{});
    UDFExpression udf(0, &function, {});
    EXPECT_EQ(caught([&] { makeExpressionTranslator(context, &udf, &pipeline); }), std::make_pair(sqlstate::FeatureNotSupported, std::string("code generation of the expression \"udf\" is not implemented yet")));
    EXPECT_TRUE(context.translatorsUnderConstruction.empty());
    EXPECT_TRUE(pipeline.expressionTranslators.empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
