/*
 * Checks how the analysis finds a common type for several operands and how it converts expressions
 * to a target type. The tests build small expressions by hand, pass them to a TypeGeneralizer or
 * straight to the analysis, and compare a text form of the result, in which casts, parameters and
 * NULLs are visible. Errors come back as text too, so good and bad cases fit in the same tables. A
 * generalizer collects types and collations through add, and its coerce methods then bring
 * operands to the type collected so far.
 */
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typegeneralizertest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
using namespace talvo::typeword;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An expression as text: parameters, NULLs and casts spelled out, anything else as "value"
std::string describe(Expression& e) {
    std::string type = typeText(e.getType());
    switch (e.getKind()) {
        // Parameter indexes count from zero but SQL numbers them from one: index 1 prints as $2.
        case ExpressionKind::Param: return "$" + std::to_string(static_cast<ParamExpression&>(e).getIndex() + 1) + ":" + type;
        // The operand is described recursively, so nested casts read from the inside out, as in
        // cast(null:date?):date.
        case ExpressionKind::Cast: return "cast(" + describe(**e.getChildSlot(0)) + "):" + type;
        case ExpressionKind::Const:
            // Typed NULLs and values are told apart, but the value itself is not printed; the
            // expectations concern types alone.
            if (static_cast<ConstExpression&>(e).getValue().isNull) return "null:" + type;
            return "value:" + type;
        // Any other kind of expression prints as a question mark, so an unexpected node shows up
        // as a mismatch in the comparison.
        default: return "?:" + type;
    }
}
//---------------------------------------------------------------------------
/// A non-NULL constant of a type
ExpressionPtr valueOf(TypeWord type) {
    // The type's id alone picks the integer form; everything else is built from text, so callers
    // pass integer and character types. The content has no influence on the expectations, since
    // describe leaves it out.
    if (id(type) == static_cast<uint8_t>(SqlTypeId::Integer)) return ExpressionPtr(nullptr, std::make_unique<ConstExpression>(Value::makeInt32(type, 7)));
    return ExpressionPtr(nullptr, std::make_unique<ConstExpression>(Value::makeText(type, "abc")));
}
//---------------------------------------------------------------------------
/// The untyped NULL
ExpressionPtr untypedNull() {
    return ExpressionPtr(nullptr, makeNullConstant(make(SqlTypeId::Unknown, 0, 0, true)));
}
//---------------------------------------------------------------------------
/// A parameter of unknown type
ExpressionPtr untypedParameter(uint32_t index) {
    // The type word holds just the nullable bit, the same mark that the tests put into
    // parameterTypes for a parameter not yet typed.
    return ExpressionPtr(nullptr, std::make_unique<ParamExpression>(index, nullableBit));
}
//---------------------------------------------------------------------------
/// A context without catalog
class TypeGeneralizerTest : public semanatest::SemanaContextTest {
    protected:
    /// The outcome of generalising the types: the common type or the error
    std::string generalize(const std::vector<TypeWord>& types) {
        // Adding and reading the type both run inside outcome, so an error raised by either step
        // becomes the returned text. The order of types matters for error messages, which name
        // them in the order they were added.
        return outcome([&] {
            TypeGeneralizer generalizer(analysis, nullptr);
            for (TypeWord type : types) generalizer.add(type, {});
            return typeText(generalizer.getType());
        });
    }
    /// The outcome of coercing an expression
    std::string coerce(ExpressionPtr expression, TypeWord target, const char* message = nullptr) {
        return outcome([&] {
            // The slot is passed by reference and may hold another node afterwards, for example a
            // new cast around the old expression; describe therefore reads the slot again. Without
            // a message the analysis words the error itself.
            analysis.coerce(expression, target, message);
            return describe(*expression);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TypeGeneralizerTest, CoerceTypesParametersAndNulls)
// An untyped parameter fixes its entry; NULL becomes a typed NULL constant, not a cast
{
    // Two untyped entries, of which the second is coerced, show that the neighbouring entry keeps
    // its mark.
    analysis.parameterTypes = {nullableBit, nullableBit};
    EXPECT_EQ(coerce(untypedParameter(1), make(SqlTypeId::Integer, 0, 0, true)), "$2:integer?");
    // The size is asserted because the next two lines index into the vector.
    ASSERT_EQ(analysis.parameterTypes.size(), 2u);
    EXPECT_EQ(analysis.parameterTypes[0], nullableBit);
    EXPECT_EQ(analysis.parameterTypes[1], make(SqlTypeId::Integer, 0, 0, true));
    EXPECT_EQ(coerce(untypedNull(), make(SqlTypeId::Date, 0, 0, true)), "null:date?");
    // A target that is not nullable keeps the typed value nullable and casts it
    EXPECT_EQ(coerce(untypedNull(), make(SqlTypeId::Date)), "cast(null:date?):date");
    // With an unknown target there is nothing to convert to, so the NULL stays as it is.
    EXPECT_EQ(coerce(untypedNull(), make(SqlTypeId::Unknown, 0, 0, true)), "null:unknown?");
}
//---------------------------------------------------------------------------
TEST_F(TypeGeneralizerTest, CoerceCasts)
// Casts only where the types differ; character values reach unbounded text directly
{
    struct Case {
        TypeWord from, to;
        const char* expected;
    };
    TypeWord text = make(SqlTypeId::Text);
    // Type words are compared with their nullability, so integer to nullable integer still needs a
    // cast. A char(3) or varchar(5) passes as text without one, but not when it is nullable and
    // the target is not, and not for the separate Char1 type. A tighter bound, varchar(5) to
    // varchar(4), is cast as well.
    Case cases[] = {
        {make(SqlTypeId::Integer), make(SqlTypeId::Integer), "value:integer"},
        {make(SqlTypeId::Integer), make(SqlTypeId::Integer, 0, 0, true), "cast(value:integer):integer?"},
        {make(SqlTypeId::Char, 3), text, "value:char(3)"},
        {make(SqlTypeId::Text, 5), text, "value:varchar(5)"},
        {make(SqlTypeId::Char, 3, 0, true), text, "cast(value:char(3)?):text"},
        {make(SqlTypeId::Char1), text, "cast(value:char(1)):text"},
        {make(SqlTypeId::Text, 5), make(SqlTypeId::Text, 4), "cast(value:varchar(5)):varchar(4)"},
        {make(SqlTypeId::Integer), make(SqlTypeId::BigInt), "cast(value:integer):bigint"},
        {make(SqlTypeId::Integer), make(SqlTypeId::Date), "error 42804 unable to cast from integer to date"},
    };
    for (auto& c : cases) EXPECT_EQ(coerce(valueOf(c.from), c.to), c.expected) << typeText(c.from) << " -> " << typeText(c.to);
    // A message given by the caller replaces the wording of the error, while the code 42804 stays
    // the same.
    EXPECT_EQ(coerce(valueOf(make(SqlTypeId::Integer)), make(SqlTypeId::Date), "no way"), "error 42804 no way");
}
//---------------------------------------------------------------------------
TEST_F(TypeGeneralizerTest, CoerceKeepsTheSlotsParent)
// The cast takes the operand's place under its parent
{
    // The outer cast takes over the raw pointer, so the operand now lives in the cast's child
    // slot.
    auto parent = std::make_unique<CastExpression>(valueOf(make(SqlTypeId::Integer)).release(), make(SqlTypeId::Text));
    // A reference to the slot inside the parent, not a copy, so the coercion changes the parent's
    // tree in place.
    ExpressionPtr& slot = *parent->getChildSlot(0);
    // The target is nullable but the operand is not; the new cast keeps the operand's nullability
    // and is bigint rather than nullable bigint.
    analysis.coerceKeepNullability(slot, make(SqlTypeId::BigInt, 0, 0, true), nullptr);
    EXPECT_EQ(describe(*parent), "cast(cast(value:integer):bigint):text");
    // The new inner cast has to know the outer cast as its parent, and the slot that owns it has
    // to be the very slot passed in; a node moved without updating these links would fail here.
    EXPECT_TRUE(slot->getParent() == ExpressionParent(parent.get()));
    EXPECT_EQ(slot->getOwnerSlot(), &slot);
}
//---------------------------------------------------------------------------
TEST_F(TypeGeneralizerTest, CommonTypes)
// Promotion either way, widened modifiers of equal ids, mismatches
{
    struct Case {
        std::vector<TypeWord> types;
        const char* expected;
    };
    // One nullable input makes the result nullable, and an unknown type adds nothing else. For
    // numerics the larger count of integer digits and the larger scale are combined: (10,2) has 8
    // integer digits and (12,5) has 7, so the result is 8 + 5 = 13 digits with scale 5. For (38,0)
    // and (38,10) the sum would be 48, and the result is held at 38 digits with scale 0. Array
    // types get no such widening: bit(3)[] and bit(5)[] do not match.
    Case cases[] = {
        {{make(SqlTypeId::Integer), make(SqlTypeId::BigInt)}, "bigint"},
        {{make(SqlTypeId::BigInt), make(SqlTypeId::Integer, 0, 0, true)}, "bigint?"},
        {{make(SqlTypeId::Integer), make(SqlTypeId::Unknown, 0, 0, true)}, "integer?"},
        {{make(SqlTypeId::Unknown, 0, 0, true), make(SqlTypeId::Integer)}, "integer?"},
        {{make(SqlTypeId::Numeric, 10, 2), make(SqlTypeId::Numeric, 12, 5)}, "numeric(13,5)"},
        {{make(SqlTypeId::Numeric, 15, 0), make(SqlTypeId::Numeric, 5, 4)}, "bignumeric(19,4)"},
        {{make(SqlTypeId::BigNumeric, 38, 0), make(SqlTypeId::BigNumeric, 38, 10)}, "bignumeric(38,0)"},
        {{make(SqlTypeId::Text, 5), make(SqlTypeId::Text, 10)}, "text"},
        {{make(SqlTypeId::Char, 3), make(SqlTypeId::Char, 5)}, "char(0)"},
        {{make(SqlTypeId::Bit, 3), make(SqlTypeId::Bit, 5)}, "bit varying"},
        {{make(SqlTypeId::Bit, 3), make(SqlTypeId::BitVar, 2)}, "bit varying"},
        {{make(SqlTypeId::BitVar, 3), make(SqlTypeId::BitVar, 3)}, "bit varying(3)"},
        {{arrayOf(make(SqlTypeId::Bit, 3)), arrayOf(make(SqlTypeId::Bit, 5))}, "error 42804 data type mismatch, unable to generalize types bit(3)[] and bit(5)[]"},
        {{arrayOf(make(SqlTypeId::Integer)), make(SqlTypeId::Integer)}, "error 42804 data type mismatch, unable to generalize types integer[] and integer"},
        {{make(SqlTypeId::Date), make(SqlTypeId::Bool)}, "error 42804 data type mismatch, unable to generalize types date and boolean"},
    };
    // The failure message reads the first two types, so each row needs at least two.
    for (auto& c : cases) EXPECT_EQ(generalize(c.types), c.expected) << typeText(c.types[0]) << ", " << typeText(c.types[1]);
    // Above 18 digits a Numeric becomes a BigNumeric
    TypeGeneralizer wide(analysis, nullptr);
    // 15 integer digits and scale 4 give 19 digits, one more than a Numeric takes. A generalizer
    // accumulates types, so each pair below needs a new one.
    wide.add(make(SqlTypeId::Numeric, 15, 0), {});
    wide.add(make(SqlTypeId::Numeric, 5, 4), {});
    // Compares the type word itself instead of its text, which pins the id and both modifiers.
    EXPECT_EQ(wide.getType(), make(SqlTypeId::BigNumeric, 19, 4));
    TypeGeneralizer narrow(analysis, nullptr);
    narrow.add(make(SqlTypeId::Numeric, 10, 2), {});
    narrow.add(make(SqlTypeId::Numeric, 12, 5), {});
    // 13 digits stay within the limit of 18, so the type remains a Numeric.
    EXPECT_EQ(narrow.getType(), make(SqlTypeId::Numeric, 13, 5));
}
//---------------------------------------------------------------------------
TEST_F(TypeGeneralizerTest, CoerceOperands)
// Operands meet the common type; untyped parameters need some typed operand
{
    TypeGeneralizer generalizer(analysis, nullptr);
    generalizer.add(make(SqlTypeId::Integer), {});
    generalizer.add(make(SqlTypeId::BigInt), {});
    CollationInfo collation;
    ExpressionPtr small = valueOf(make(SqlTypeId::Integer));
    // The common type is bigint by now, so the integer operand is wrapped in a cast.
    generalizer.coerce(small, collation);
    EXPECT_EQ(describe(*small), "cast(value:integer):bigint");
    // The parameter with index 0 needs an entry here, because coercing it records the type.
    analysis.parameterTypes = {nullableBit};
    ExpressionPtr parameter = untypedParameter(0);
    // The common type is not nullable, but the parameter's own type word is; keeping its
    // nullability gives nullable bigint, without a cast around the parameter.
    generalizer.coerceKeepNullability(parameter, collation);
    EXPECT_EQ(describe(*parameter), "$1:bigint?");

    TypeGeneralizer untyped(analysis, nullptr);
    // The generalizer has seen nothing but an untyped operand and has no type to offer.
    untyped.add(nullableBit, {});
    ExpressionPtr second = untypedParameter(2);
    // Index 2 appears as $3 in the message, counted as in SQL.
    EXPECT_EQ(outcome([&] { untyped.coerce(second, collation); return std::string(); }), "error 42P18 unable to infer data type, use $3::type to specify a type");
    ExpressionPtr null = untypedNull();
    // Unlike a parameter, a NULL is accepted when no operand has a type; it just stays unknown.
    untyped.coerce(null, collation);
    EXPECT_EQ(describe(*null), "null:unknown?");
}
//---------------------------------------------------------------------------
TEST_F(TypeGeneralizerTest, CollationsMergeAndConflictOnlyWhenResolved)
// Two implicit collations conflict; the conflict is raised by resolve
{
    CollationInfo german{parseCollationName("de_DE"), CollationDerivation::Implicit};
    CollationInfo english{parseCollationName("en_US"), CollationDerivation::Implicit};
    TypeGeneralizer generalizer(analysis, nullptr);
    generalizer.add(make(SqlTypeId::Text), german);
    // An untyped operand with a default collation leaves the implicit German collation in force,
    // as the first check on out shows.
    generalizer.add(nullableBit, {});
    ExpressionPtr value = valueOf(make(SqlTypeId::Text));
    CollationInfo out;
    // The coercion also writes the merged collation of all operands added so far into out.
    generalizer.coerce(value, out);
    EXPECT_EQ(out.derivation, CollationDerivation::Implicit);
    // Operands may still be added after a coercion; the next coercion reports the new state.
    generalizer.add(make(SqlTypeId::Text), english);
    generalizer.coerce(value, out);
    // The conflict is merely recorded in the derivation here. A query that never needs the
    // collation can thus go on, and the error comes when resolve is called.
    EXPECT_EQ(out.derivation, CollationDerivation::ImplicitConflict);
    // The first 11 characters are the word error, a blank and the five-character code, so the
    // wording of the message stays open.
    EXPECT_EQ(outcome([&] { out.resolve(); return std::string(); }).substr(0, 11), "error 42P21");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
