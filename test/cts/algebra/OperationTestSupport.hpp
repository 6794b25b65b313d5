#pragma once
//---------------------------------------------------------------------------
#include "PlanJsonTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <span>
#include <string>
//---------------------------------------------------------------------------
// Builders and a compact text form for the tests of the operation expressions
//---------------------------------------------------------------------------
namespace talvo::operationtest {
//---------------------------------------------------------------------------
/// A type word of an id
inline TypeWord typeOf(SqlTypeId id, bool nullable = false) { return typeword::make(id, 0, 0, nullable); }
/// An integer constant
inline std::unique_ptr<Expression> intConst(int32_t v) { return std::make_unique<ConstExpression>(Value::makeInt32(typeOf(SqlTypeId::Integer), v)); }
/// A smallint constant
inline std::unique_ptr<Expression> smallConst(int16_t v) { return std::make_unique<ConstExpression>(Value::makeInt16(typeOf(SqlTypeId::SmallInt), v)); }
/// A bigint constant
inline std::unique_ptr<Expression> bigConst(int64_t v) { return std::make_unique<ConstExpression>(Value::makeInt64(typeOf(SqlTypeId::BigInt), v)); }
/// A numeric(precision, scale) constant from its unscaled value
inline std::unique_ptr<Expression> numericConst(int64_t unscaled, uint32_t precision, uint16_t scale) { return std::make_unique<ConstExpression>(Value::makeInt64(typeword::make(SqlTypeId::Numeric, precision, scale), unscaled)); }
/// A bool constant
inline std::unique_ptr<Expression> boolConst(bool v) { return makeBoolConstant(v); }
/// A text constant
inline std::unique_ptr<Expression> textConst(const char* v) { return std::make_unique<ConstExpression>(Value::makeText(typeOf(SqlTypeId::Text), v)); }
/// A NULL constant
inline std::unique_ptr<Expression> nullConst(SqlTypeId id) { return makeNullConstant(typeOf(id)); }
/// A reference to an IU
inline std::unique_ptr<Expression> ref(IU& iu) { return std::make_unique<IURefExpression>(&iu); }
/// A comparison
inline std::unique_ptr<Expression> compare(std::unique_ptr<Expression> l, ComparisonMode mode, std::unique_ptr<Expression> r, Collation collation = {}) { return std::make_unique<ComparisonExpression>(std::move(l), std::move(r), mode, collation); }
//---------------------------------------------------------------------------
/// The compact text of a tree: constants by value, references by IU name,
/// operations by their names
std::string describe(Expression& e);
//---------------------------------------------------------------------------
/// A simplification and the compact text of its result
struct SimplificationCase {
    /// The case
    const char* name;
    /// Builds the expression
    std::function<std::unique_ptr<Expression>()> build;
    /// The simplification mode
    int32_t mode;
    /// The result's describe text
    const char* expected;
};
/// Simplifies every case in a root slot and checks the result and that it stays the root
void expectSimplifications(std::span<const SimplificationCase> cases);
//---------------------------------------------------------------------------
/// A root slot holding an expression, simplified in a mode
inline ExpressionPtr simplified(std::unique_ptr<Expression> e, int32_t mode = 0) {
    ExpressionPtr root(ExpressionParent(), std::move(e));
    root->simplify(nullptr, OptimizerPhase::Simplify, nullptr, root, mode);
    return root;
}
//---------------------------------------------------------------------------
/// The plan text of an expression and the expression read back from one
using test::readExpressionText;
using test::writeExpressionText;
//---------------------------------------------------------------------------
/// The SQLSTATE and message of what call raises; empty when it raises nothing
template <typename Call>
std::pair<std::string, std::string> raised(Call&& call) {
    try {
        call();
    } catch (const RuntimeException& e) {
        return {RuntimeException::sqlState(e.getCode()), e.what()};
    }
    return {};
}
//---------------------------------------------------------------------------
/// A transaction for the tests that evaluate code, and a few IUs
class OperationTest : public ::testing::Test {
    protected:
    /// The transaction of generated code
    Transaction transaction{nullptr};
    /// Makes it current
    TransactionContextScope scope{&transaction};
    /// Integer, nullable
    IU x{typeOf(SqlTypeId::Integer, true), "x"};
    /// Integer, not nullable
    IU y{typeOf(SqlTypeId::Integer), "y"};
    /// Smallint, not nullable
    IU s{typeOf(SqlTypeId::SmallInt), "s"};
    /// Smallint, nullable
    IU sn{typeOf(SqlTypeId::SmallInt, true), "sn"};
    /// Bool, nullable
    IU b{typeOf(SqlTypeId::Bool, true), "b"};
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
