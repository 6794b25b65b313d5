/*
 * Emits the IR for SQL comparisons, wrapping the raw payload tests of a ComparisonOperation in
 * NULL handling. The flag branching picks one of two schemes: masking runs the raw test
 * unconditionally and corrects or marks its result afterwards, while branching emits the raw test
 * on the non-NULL path. The equality and order tests go through nullableTest and keep a null
 * indicator; the distinct tests and compare fold the indicators into a plain result and use
 * branchOnNull where they branch. OrderComparison supplies the raw operations for types that have
 * a single three-way order.
 */
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The raw comparisons with a Bool result
enum class RawTest { Equal, Less, LessOrEqual };
//---------------------------------------------------------------------------
/// The operands of a raw comparison, for bodies that capture one pointer
struct RawOperands {
    /// The comparison
    const ComparisonOperation* comparison;
    /// The operands
    const SQLValue* l;
    // Borrowed pointers: the SQLValues must stay alive until the body that uses them has run.
    const SQLValue* r;
    /// The collation
    const PackingInfo* collation;

    /// Evaluates a raw test
    IRBool test(RawTest which) const {
        switch (which) {
            case RawTest::Equal: return comparison->equalRaw(*l, *r, collation);
            case RawTest::Less: return comparison->lessRaw(*l, *r, collation);
            case RawTest::LessOrEqual: return comparison->lessOrEqualRaw(*l, *r, collation);
        }
        // Reached only for a value outside the enumeration, since each enumerator returns above.
        return IRBool();
    }
};
//---------------------------------------------------------------------------
/// The Bool result type of a comparison of two types
TypeWord boolResultType(const SQLValue& l, const SQLValue& r)
// Nullable when either operand's type is
{
    // The types decide here, not the indicators, so an operand of nullable type makes the result
    // type nullable even if it carries no indicator.
    return typeword::make(SqlTypeId::Bool, 0, 0, anyNullable(l.type, r.type));
}
//---------------------------------------------------------------------------
/// A Bool value without null indicator
SQLValue boolValue(IRBool value)
// Computed
{
    return SQLValue{value.codegen, value.id, SQLValue::noValue, typeword::make(SqlTypeId::Bool), 0};
}
//---------------------------------------------------------------------------
/// 0 or -1 for false or true
IRInt32 signExtended(IRBool value)
// 0 - zext
{
    // The result serves as a bit mask: true gives 0 - 1 = -1, all bits set, so ANDing with it
    // keeps a value; false gives 0, which clears it.
    return IRInt32(*value.codegen, 0) - IRInt32(value);
}
//---------------------------------------------------------------------------
/// The body of a raw comparison on the non-NULL path; returns the value id
using RawBody = InlineCallback<16, uint32_t()>;
//---------------------------------------------------------------------------
/// nullSide (computed before) when the indicator holds, else the body's
/// value computed only on that path; no branch for constant indicators
uint32_t branchOnNull(CodeGen& codegen, IRBool isNull, uint32_t nullSide, RawBody body)
// The two paths joined by a phi
{
    // 1 is the indicator known to be true, 2 the one known to be false. In these cases one side's
    // value is returned directly, so comparing with a constant NULL emits no raw test at all.
    switch (isNull.constantValue()) {
        case 1: return nullSide;
        case 2: return body();
        default: break;
    }
    struct Computation {
        RawBody* body;
        uint32_t value;
    } computation{&body, 0};
    Computation* captured = &computation;
    // The callback has to run before emitNonNullPath returns, because it writes into a local that
    // is read on the next line.
    NonNullPath path = emitNonNullPath(codegen, isNull, [captured] { captured->value = (*captured->body)(); });
    // A body that terminated its path never reaches the join, so nullSide is the only value left
    // there and no phi is built. Otherwise nullSide comes in from path.start, which is why callers
    // must compute it before the branch.
    return path.terminated ? nullSide : codegen.phi2(path.start, nullSide, path.end, computation.value);
}
//---------------------------------------------------------------------------
/// A raw test with the NULL handling of the comparison's family
SQLValue nullableTest(const ComparisonOperation& comparison, bool branching, const SQLValue& l, const SQLValue& r, const PackingInfo* collation, RawTest which)
// Masking: the indicators are ORed; branching: the strict wrapper
{
    CodeGen& codegen = *l.codegen;
    uint32_t isNull = combinedNullIndicator(l, r);
    TypeWord resultType = boolResultType(l, r);
    const RawOperands operands{&comparison, &l, &r, collation};
    if (!branching) {
        // The raw test also sees the payloads of NULL operands here; its value is then meaningless
        // and the indicator set below covers it.
        SQLValue result = boolValue(operands.test(which));
        result.isNull = isNull;
        result.type = resultType;
        return result;
    }
    struct Captured {
        const RawOperands* operands;
        RawTest which;
    } captured{&operands, which};
    const Captured* pointer = &captured;
    const SQLValue values[2] = {l, r};
    freeComputedStringsWhereNull(codegen, isNull, values, 2);
    SQLValue result = emitStrict(codegen, isNull, resultType, [pointer] { return boolValue(pointer->operands->test(pointer->which)); });
    // The body yields the plain Bool type of boolValue, so the type derived from the operands is
    // set again on the final result.
    result.type = resultType;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IRInt32 threeWay(IRBool greater, IRBool less)
// Both as int32 0 or 1
{
    return IRInt32(greater) - IRInt32(less);
}
//---------------------------------------------------------------------------
SQLValue ComparisonOperation::equal(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const
// The raw equality under the family's NULL handling
{
    return nullableTest(*this, branching, l, r, collation, RawTest::Equal);
}
//---------------------------------------------------------------------------
SQLValue ComparisonOperation::notEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const
// NOT of the value; the indicator stays
{
    SQLValue result = equal(l, r, collation);
    // Only the value is flipped: a NULL result stays NULL, as SQL asks of <>.
    result.value = (!IRBool(result.codegen, result.value)).id;
    return result;
}
//---------------------------------------------------------------------------
SQLValue ComparisonOperation::less(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const
// The raw order under the family's NULL handling
{
    return nullableTest(*this, branching, l, r, collation, RawTest::Less);
}
//---------------------------------------------------------------------------
SQLValue ComparisonOperation::lessOrEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const
// The raw order under the family's NULL handling
{
    return nullableTest(*this, branching, l, r, collation, RawTest::LessOrEqual);
}
//---------------------------------------------------------------------------
SQLValue ComparisonOperation::isNotDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const
// Both NULL, or equal and neither NULL
{
    CodeGen& codegen = *l.codegen;
    // The presence of an indicator counts, not the type; nl and nr may be used as conditions only
    // where their flag is true.
    bool leftNullable = l.isNull != SQLValue::noValue, rightNullable = r.isNull != SQLValue::noValue;
    IRBool nl(&codegen, l.isNull), nr(&codegen, r.isNull);
    if (!branching) {
        IRBool equal = equalRaw(l, r, collation);
        if (!leftNullable && !rightNullable) return boolValue(equal);
        if (!leftNullable) return boolValue(equal.andIfPresent(!nr));
        if (!rightNullable) return boolValue(equal.andIfPresent(!nl));
        // Both NULL makes the first term true whatever the raw equality says; exactly one NULL
        // makes both terms false; with neither NULL the raw equality decides.
        return boolValue(nl.andIfPresent(nr).orIfPresent(equal.andIfPresent(!nl).andIfPresent(!nr)));
    }
    IRBool isNull(&codegen, combinedNullIndicator(l, r));
    const RawOperands operands{this, &l, &r, collation};
    const RawOperands* captured = &operands;
    RawBody body = [captured] { return captured->test(RawTest::Equal).id; };
    if (!isNull.isPresent()) return boolValue(IRBool(&codegen, body()));
    // Only read where at least one operand is NULL. If just one side can be NULL, the other is
    // not, so the answer is the constant false; if both can, it is true exactly when both are.
    IRBool nullSide = (leftNullable && rightNullable) ? nl.andIfPresent(nr) : IRBool(codegen, false);
    const SQLValue values[2] = {l, r};
    freeComputedStringsWhereNull(codegen, isNull.id, values, 2);
    return boolValue(IRBool(&codegen, branchOnNull(codegen, isNull, nullSide.id, body)));
}
//---------------------------------------------------------------------------
SQLValue ComparisonOperation::isDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const
// NOT of the value
{
    SQLValue result = isNotDistinctFrom(l, r, collation);
    // The result carries no indicator, so negating the value is the whole complement.
    result.value = (!IRBool(result.codegen, result.value)).id;
    return result;
}
//---------------------------------------------------------------------------
IRInt32 ComparisonOperation::compare(const SQLValue& l, const SQLValue& r, const PackingInfo* collation, bool nullsFirst) const
// NULL is the smallest value when nullsFirst, else the largest
{
    CodeGen& codegen = *l.codegen;
    bool leftNullable = l.isNull != SQLValue::noValue, rightNullable = r.isNull != SQLValue::noValue;
    IRBool nl(&codegen, l.isNull), nr(&codegen, r.isNull);
    if (!branching) {
        IRInt32 c = compareRaw(l, r, collation);
        if (!leftNullable && !rightNullable) return c;
        // The mask clears c when r is NULL and the right half is 0 when it is not, so the OR acts
        // as a select. For l = 5 and r NULL this gives 0 | 1 = 1 with nullsFirst, l being greater,
        // and 0 | -1 = -1 without.
        if (!leftNullable) return (c & signExtended(!nr)) | (nullsFirst ? IRInt32(nr) : signExtended(nr));
        if (!rightNullable) return (c & signExtended(!nl)) | (nullsFirst ? signExtended(nl) : IRInt32(nl));
        // Two NULLs give 1 - 1 = 0 and so compare equal. With nullsFirst and only l NULL, d is 0 -
        // 1 = -1, placing l first.
        IRInt32 d = nullsFirst ? IRInt32(nr) - IRInt32(nl) : IRInt32(nl) - IRInt32(nr);
        // d is 0 when neither operand is NULL, and c is masked to 0 otherwise, so the two never
        // mix.
        return (c & signExtended(!nl.orIfPresent(nr))) | d;
    }
    IRBool isNull(&codegen, combinedNullIndicator(l, r));
    const RawOperands operands{this, &l, &r, collation};
    const RawOperands* captured = &operands;
    // Value ids are untyped, so the same RawBody and phi helper serve this int32 result as well as
    // the Bool tests.
    RawBody body = [captured] { return captured->comparison->compareRaw(*captured->l, *captured->r, captured->collation).id; };
    if (!isNull.isPresent()) return IRInt32(&codegen, body());
    IRInt32 nullSide;
    // On the NULL path a side without indicator is known not to be NULL, so the other one is, and
    // the order is a constant.
    if (!leftNullable)
        nullSide = IRInt32(codegen, nullsFirst ? 1 : -1);
    else if (!rightNullable)
        nullSide = IRInt32(codegen, nullsFirst ? -1 : 1);
    else
        nullSide = nullsFirst ? IRInt32(nr) - IRInt32(nl) : IRInt32(nl) - IRInt32(nr);
    const SQLValue values[2] = {l, r};
    freeComputedStringsWhereNull(codegen, isNull.id, values, 2);
    // The NULL side yields -1, 0 or 1, but compareRaw may return other magnitudes, so callers
    // should rely on the sign alone.
    return IRInt32(&codegen, branchOnNull(codegen, isNull, nullSide.id, body));
}
//---------------------------------------------------------------------------
IRBool OrderComparison::equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// order == 0
{
    // The collation is dropped in all four raw operations, so an order that depends on one cannot
    // be expressed through this class. The base is constructed as branching, which keeps order
    // away from NULL payloads when called through the NULL-handling methods.
    return order(l, r) == 0;
}
//---------------------------------------------------------------------------
IRBool OrderComparison::lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// order < 0
{
    return order(l, r) < 0;
}
//---------------------------------------------------------------------------
IRBool OrderComparison::lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// order <= 0
{
    return order(l, r) <= 0;
}
//---------------------------------------------------------------------------
IRInt32 OrderComparison::compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// The order itself
{
    return order(l, r);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
