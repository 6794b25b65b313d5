/*
 * Checks how calls of catalog functions behave as expressions: when two calls are equal, which
 * type and strictness they report, when they fold to NULL, what distinct count they estimate and
 * whether plan text leads back to the same function. The tests build a function from a set of
 * options and wrap it in a call with an id and arguments. The call gets a pointer to the function,
 * so the function has to outlive it. The fixture declares database, transaction and scope in that
 * order, because each one needs the one before it.
 */
#include "cts/algebra/expressions/UDFExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "test/cts/algebra/InListTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace udfexpressiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::inlisttest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The option bits of a definition
uint32_t optionBits(initializer_list<FunctionOption> options) {
    // Each option supplies a bit position, not a mask: an option with the value 3 would set 8.
    // Repeated options collapse into one bit, and an empty list gives 0. Values have to stay below
    // 32, as a larger shift is undefined.
    uint32_t bits = 0;
    for (auto option : options) bits |= uint32_t(1) << static_cast<uint32_t>(option);
    return bits;
}
//---------------------------------------------------------------------------
/// Calls of functions of a catalog, inside a transaction on its database
class UDFExpressionTest : public ::testing::Test {
    protected:
    /// The database
    Database database{nullptr};
    /// The transaction
    Transaction transaction{&database};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// Integer, nullable
    IU x{typeOf(SqlTypeId::Integer, true), "x"};
    /// Integer, not nullable
    IU y{typeOf(SqlTypeId::Integer), "y"};

    /// A function returning a nullable bigint with the given options
    static CatalogFunction function(initializer_list<FunctionOption> options) {
        FunctionProperties properties;
        // This single attribute is where the nullable bigint comes from that later tests expect as
        // the type of a call.
        properties.returnAttributes.push_back({"result", typeOf(SqlTypeId::BigInt, true)});
        properties.options = optionBits(options);
        // All functions made here share the same name and leading arguments, so tests tell calls
        // apart by the id they pass to call().
        return CatalogFunction(0, 0, "f", properties);
    }
    /// A call of a function
    static unique_ptr<UDFExpression> call(uint32_t funcId, const CatalogFunction& f, vector<ExpressionPtr> arguments) { return make_unique<UDFExpression>(funcId, &f, std::move(arguments)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(UDFExpressionTest, VolatileCallsAreNeverEqual) {
    struct Case {
        const char* name;
        // The list does not own its options. Their arrays live as long as the cases array that is
        // brace-initialized with them, so a Case copied out of that scope would dangle.
        initializer_list<FunctionOption> options;
        bool isVolatile;
    };
    // A call is volatile if the volatile option is set or if both immutable and stable are absent.
    // Strict alone therefore counts as volatile, and immutable together with volatile does too.
    Case cases[] = {
        {"immutable", {FunctionOption::Immutable}, false},
        {"stable", {FunctionOption::Stable}, false},
        {"volatile", {FunctionOption::Volatile}, true},
        {"neither immutable nor stable", {FunctionOption::Strict}, true},
        {"volatile wins over immutable", {FunctionOption::Immutable, FunctionOption::Volatile}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogFunction f = function(c.options);
        // The two calls have separate argument trees with the same content, so equality has to
        // come from comparing structure, not addresses.
        auto first = call(3, f, exprs(ref(y), intConst(1)));
        auto second = call(3, f, exprs(ref(y), intConst(1)));
        EXPECT_EQ(first->isVolatile(), c.isVolatile);
        // Immutable is not enough to be constant: the argument y still varies by row.
        EXPECT_FALSE(first->isConstant());
        EXPECT_EQ(first->equals(*second), !c.isVolatile);
        // A volatile call does not even equal itself, since two evaluations may differ. Code that
        // searches with equals can't count on finding the very object it holds.
        EXPECT_EQ(first->equals(*first), !c.isVolatile);
        // Volatile expressions hash by identity
        EXPECT_EQ(first->getHash() == second->getHash(), !c.isVolatile);
    }
    // Other function or other arguments
    CatalogFunction f = function({FunctionOption::Immutable});
    // Both calls point to the same function and differ in the id alone, so the id has to take part
    // in the comparison.
    EXPECT_FALSE(call(3, f, exprs(ref(y)))->equals(*call(4, f, exprs(ref(y)))));
    EXPECT_FALSE(call(3, f, exprs(ref(y)))->equals(*call(3, f, exprs(ref(x)))));
    // A matching first argument is not enough, the argument counts must agree as well.
    EXPECT_FALSE(call(3, f, exprs(ref(y)))->equals(*call(3, f, exprs(ref(y), ref(y)))));
    EXPECT_TRUE(call(3, f, exprs())->equals(*call(3, f, exprs())));
}
//---------------------------------------------------------------------------
TEST_F(UDFExpressionTest, TypeAndStrictness) {
    CatalogFunction strict = function({FunctionOption::Immutable, FunctionOption::Strict});
    CatalogFunction lenient = function({FunctionOption::Immutable});
    // The declared return type is taken as it is: the call stays nullable although it is strict
    // and y can't be NULL.
    EXPECT_EQ(call(0, strict, exprs(ref(y)))->getType(), typeOf(SqlTypeId::BigInt, true));
    EXPECT_TRUE(call(0, strict, exprs(ref(y)))->isStrict());
    // Strictness comes from the function's option and holds without any argument.
    EXPECT_TRUE(call(0, strict, exprs())->isStrict());
    EXPECT_FALSE(call(0, lenient, exprs(ref(y)))->isStrict());
    // Without a return attribute there is no type to take over, and the call reports this fixed
    // type word instead of failing.
    CatalogFunction noResult(0, 0, "p", FunctionProperties{});
    EXPECT_EQ(call(0, noResult, exprs())->getType(), TypeWord(1));
}
//---------------------------------------------------------------------------
TEST_F(UDFExpressionTest, StrictCallsOfNullFoldToNull) {
    struct Case {
        const char* name;
        initializer_list<FunctionOption> options;
        bool foldsToNull;
    };
    // Folding needs both a strict function and one that is not volatile. Stable suffices, but a
    // volatile call must stay even if its result is known to be NULL.
    Case cases[] = {
        {"strict immutable", {FunctionOption::Immutable, FunctionOption::Strict}, true},
        {"strict stable", {FunctionOption::Stable, FunctionOption::Strict}, true},
        {"not strict", {FunctionOption::Immutable}, false},
        {"strict volatile", {FunctionOption::Volatile, FunctionOption::Strict}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogFunction f = function(c.options);
        // One NULL among the arguments is enough, y itself is not NULL.
        auto result = simplified(call(0, f, exprs(ref(y), nullConst(SqlTypeId::Integer))));
        EXPECT_EQ(result->getKind(), c.foldsToNull ? ExpressionKind::Const : ExpressionKind::UDF);
        if (c.foldsToNull) {
            EXPECT_TRUE(isNullConstant(result.get()));
            // The NULL takes the type of the call, not the integer type of the argument, so the
            // surrounding expression sees no change of type.
            EXPECT_EQ(result->getType(), typeOf(SqlTypeId::BigInt, true));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(UDFExpressionTest, Estimate) {
    // The estimates belong to the IUs and have to be set before the calls that refer to them are
    // estimated.
    x.estimate = makeDistinctEstimate(10);
    y.estimate = makeDistinctEstimate(5);
    CatalogFunction stable = function({FunctionOption::Stable});
    // Both counts fit 1 plus (distinct count - 1) for each argument: 1 + 9 + 4 = 14 here, and 1
    // for a call without arguments.
    EXPECT_DOUBLE_EQ(call(0, stable, exprs(ref(x), ref(y)))->getEstimate(nullptr)->distinctCount(), 14);
    EXPECT_DOUBLE_EQ(call(0, stable, exprs())->getEstimate(nullptr)->distinctCount(), 1);
    CatalogFunction changing = function({FunctionOption::Volatile});
    // Equal arguments may give different results in a volatile call, so the counts of x and y say
    // nothing about it.
    EXPECT_EQ(call(0, changing, exprs(ref(x), ref(y)))->getEstimate(nullptr)->kind(), ColumnEstimate::Kind::Unknown);
}
//---------------------------------------------------------------------------
TEST_F(UDFExpressionTest, PlanJsonResolvesTheFunction) {
    Catalog& catalog = *database.readSchema().getCatalog();
    // The slot must match the id of the call below, because reading finds the function by that id.
    // The call points to the stored function, not to the temporary passed in.
    CatalogFunction& stored = catalog.functions.placeAt(2, function({FunctionOption::Immutable}));
    auto original = call(2, stored, exprs(intConst(4)));
    string written = writeExpressionText(*original);
    auto read = readExpressionText(written);
    ASSERT_TRUE(read);
    // The cast below is valid only for this kind, so the test has to stop here otherwise.
    ASSERT_EQ(read->getKind(), ExpressionKind::UDF);
    // Comparing addresses shows that reading found the catalog's own entry and did not build a
    // similar function.
    EXPECT_EQ(static_cast<UDFExpression&>(*read).getFunction(), &stored);
    EXPECT_EQ(read->getType(), typeOf(SqlTypeId::BigInt, true));
    EXPECT_TRUE(original->equals(*read));
    EXPECT_EQ(writeExpressionText(*read), written);

    // An empty slot and a slot past the table fail
    for (uint32_t funcId : {1u, 7u}) {
        SCOPED_TRACE(funcId);
        // The function pointer is valid and only the id is wrong: the function sits in slot 2, so
        // 1 is empty and 7 lies beyond it.
        auto missing = call(funcId, stored, exprs());
        EXPECT_EQ(raised([&] { readExpressionText(writeExpressionText(*missing)); }).first, "XX000");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
