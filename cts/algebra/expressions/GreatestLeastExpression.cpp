/*
 * Implements an n-ary greatest/least expression as a plan node whose result type is the type of
 * its first argument. Arguments live in one ordered list, and the helpers from ExpressionChildren
 * do the copying, comparing, hashing and remapping over it. Hashing and equality each have one
 * shared routine that takes an optional mapper, so the plain and mapped variants look at the same
 * fields. The list must not be empty: the constructor, reading and type updates all take its first
 * element. Simplification keeps this rule by replacing the whole node once no argument is left.
 */
#include "cts/algebra/expressions/GreatestLeastExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The most arguments constant evaluation looks at when cheap
static constexpr size_t greatestLeastCheapArgumentLimit = 16;
//---------------------------------------------------------------------------
const char* greatestLeastModeName(uint32_t mode)
// The JSON name of a mode
{
    // These names go to the JSON enum helpers in visit, so changing one changes the plan format.
    switch (mode) {
        case 0: return "greatest";
        case 1: return "least";
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers the reading constructor
const ExpressionFactoryRegistration greatestLeastRegistration(ExpressionKind::GreatestLeast, [] { return std::unique_ptr<Expression>(new GreatestLeastExpression()); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
GreatestLeastExpression::GreatestLeastExpression() = default;
//---------------------------------------------------------------------------
GreatestLeastExpression::GreatestLeastExpression(std::vector<ExpressionPtr> values, const Collation& collation, GreatestLeastMode mode)
    : values(std::move(values)), collation(collation), mode(mode)
// Constructor
{
    // The parameter of the same name has already been moved from, so the member must be reached
    // through this.
    adoptChildren(this->values, this);
    type = this->values.front()->getType();
}
//---------------------------------------------------------------------------
GreatestLeastExpression::~GreatestLeastExpression()
// Destructor
{
}
//---------------------------------------------------------------------------
void GreatestLeastExpression::visit(const PlanSerializer& serializer)
// Read or write the members
{
    serializer.expressionList("values", values, this, false);
    // Both members below are optional in the plan, so reading starts from the defaults instead of
    // whatever the object held before.
    if (serializer.isReading()) {
        collation = {};
        mode = GreatestLeastMode::Greatest;
    }
    serializer.member("collate", &collation, readJsonCollation, writeJsonCollation, PlanSerializer::Optional);
    serializer.member("mode", &mode, readJsonEnum<GreatestLeastMode, greatestLeastModeName>, writeJsonEnum<GreatestLeastMode, greatestLeastModeName>, PlanSerializer::Optional);
    if (serializer.isReading()) {
        // The check has to precede front(), which is undefined on an empty vector. The type is not
        // a member of the plan object; it is derived again from the first argument.
        if (values.empty()) throw RuntimeException(sqlstate::InternalError, sourceMessage("cts/algebra/expressions/GreatestLeastExpression.cpp", "greatest or least without arguments"));
        type = values.front()->getType();
    }
}
//---------------------------------------------------------------------------
ExpressionHashBuilder GreatestLeastExpression::hashWords(IUMapper* mapper) const
// The words of the hash
{
    // Covers the same fields as equalsWith, so that equal expressions hash alike; a new field
    // belongs in both. Order counts: two arguments give six words, namely kind, type, collation,
    // mode and the two child hashes.
    ExpressionHashBuilder builder(ExpressionKind::GreatestLeast, type, mapper);
    builder.addCollation(collation);
    builder.add(static_cast<uint64_t>(mode));
    builder.addChildren(values);
    return builder;
}
//---------------------------------------------------------------------------
ExpressionHash GreatestLeastExpression::computeHash() const
// The hash and the property bits; never strict
{
    // Not strict because a NULL argument is skipped and does not make the result NULL.
    return hashWords(nullptr).finish(false);
}
//---------------------------------------------------------------------------
std::optional<Value> GreatestLeastExpression::evaluateConstant(bool cheap) const
// The extreme constant that is not NULL; the earlier argument wins a tie
{
    // Points into the argument's constant; the value is copied only on return.
    const Value* current = nullptr;
    for (size_t index = 0; index < values.size(); ++index) {
        auto* value = constantValue(values[index].get());
        // An empty result means "not evaluated", never a partial answer. When cheap, 16 constants
        // are still evaluated, but a 17th (index 16) gives up even if a candidate was found.
        if (!value || (cheap && index >= greatestLeastCheapArgumentLimit)) return {};
        if (value->isNull) continue;
        if (!current) {
            current = value;
            continue;
        }
        // Least swaps the operands, and any outcome other than 2 keeps the current value. For
        // greatest over 3, NULL, 7, 5: 3 is taken, NULL skipped, 7 replaces 3, and 5 does not
        // replace 7.
        bool replaces = (mode == GreatestLeastMode::Greatest) ? Value::less(*current, *value, &collation) == 2 : Value::less(*value, *current, &collation) == 2;
        if (replaces) current = value;
    }
    // Every argument was NULL, which is a known result: a typed NULL, not an empty optional.
    if (!current) return Value::makeNull(type);
    return *current;
}
//---------------------------------------------------------------------------
ExpressionKind GreatestLeastExpression::getKind() const
// The kind
{
    return ExpressionKind::GreatestLeast;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> GreatestLeastExpression::clone(IURefReplacer* replacer) const
// A deep copy
{
    // The copies come back detached; the constructor adopts them and takes the type from the first
    // copy.
    return std::make_unique<GreatestLeastExpression>(cloneChildren(values, replacer), collation, mode);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> GreatestLeastExpression::getEstimate(EstimationContext* context)
// The combined distinct count of the arguments
{
    // Computed once and kept, so a later call gets the same estimate whatever context it passes.
    if (estimate) return estimate;
    auto children = expressionPointers(values);
    estimate = makeDistinctEstimate(combinedDistinctCountOf(context, children.data(), static_cast<uint32_t>(children.size())));
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t GreatestLeastExpression::hashWithMapping(IUMapper& mapper) const
// The hash with the arguments' IUs mapped
{
    // With a mapper the builder gathers no property bits, so only the bare hash is taken.
    return hashWords(&mapper).getHash();
}
//---------------------------------------------------------------------------
bool GreatestLeastExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Same kind, type and fields, and equal children?
{
    // The kind test must come first, as it makes the cast below valid.
    if (other.getKind() != ExpressionKind::GreatestLeast || other.getType() != type) return false;
    auto& o = static_cast<const GreatestLeastExpression&>(other);
    // Arguments are compared by position, so the same arguments in another order are not equal.
    return mode == o.mode && sameCollation(collation, o.collation) && childrenEqual(values, o.values, mapper);
}
//---------------------------------------------------------------------------
bool GreatestLeastExpression::equals(const Expression& other) const
// Same kind, type and fields, and equal children?
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool GreatestLeastExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// As equals, with the other's IUs mapped
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* GreatestLeastExpression::getChildSlot(uint32_t index)
// The slot of argument index
{
    // The slot points into the vector, so it must not be kept across simplify, which can erase
    // elements.
    return index < values.size() ? &values[index] : nullptr;
}
//---------------------------------------------------------------------------
void GreatestLeastExpression::remapIUs(IUMapper& mapper)
// Remap every argument
{
    remapChildren(values, mapper);
}
//---------------------------------------------------------------------------
void GreatestLeastExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t contextMode)
// Drop NULL constants, collapse a short list, fold constants
{
    bool allConstant = true;
    for (auto& value : values) {
        // The argument is passed its own slot and may replace itself there, so the constant test
        // below reads the slot again.
        value->simplifyGuarded(context, phase, op, value, 0);
        if (!constantValue(value.get())) allConstant = false;
    }
    // NULL constants go in one pass: erasing each at once costs quadratic time
    std::erase_if(values, [](const ExpressionPtr& value) { return isNullConstant(value.get()); });
    // Only NULL constants were present, so the whole expression is NULL of this type.
    if (values.empty()) {
        self.replace(makeNullConstant(type));
        return;
    }
    // A single remaining argument is the result, as in greatest(a, NULL) giving a. It is released
    // from the list first, so that it does not go down with this node.
    if (values.size() == 1) {
        self.replace(values.front().release());
        return;
    }
    // The flag was set before the NULLs were dropped and still holds, since erasing removed only
    // constants.
    if (allConstant && foldToConstant(self, contextMode, false)) return;
    invalidate();
}
//---------------------------------------------------------------------------
bool GreatestLeastExpression::updateType()
// The first argument's type; did it change?
{
    TypeWord newType = values.front()->getType();
    if (newType == type) return false;
    setType(newType);
    return true;
}
//---------------------------------------------------------------------------
void GreatestLeastExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Read the members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void GreatestLeastExpression::serialize(PlanWriter& writer) const
// Write the expression
{
    PlanObjectScope scope(writer, *this);
    // visit serves both directions and is therefore not const; its own assignments to members
    // happen only when reading.
    const_cast<GreatestLeastExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
