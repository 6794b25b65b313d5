#include "cts/algebra/rewrites/PredicatePushDown.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <tsl/hopscotch_map.h>
#include <algorithm>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The working list of conjuncts of one PushDownPredicates run; each has the select as parent
using ConjunctList = std::vector<ExpressionPtr>;
//---------------------------------------------------------------------------
/// Takes the conjunct at position out of the list; the last one takes its place
ExpressionPtr takeConjunct(ConjunctList& conjuncts, size_t position)
// Moves the last conjunct over the freed place
{
    ExpressionPtr result = std::move(conjuncts[position]);
    if (position + 1 != conjuncts.size()) conjuncts[position] = std::move(conjuncts.back());
    conjuncts.pop_back();
    return result;
}
//---------------------------------------------------------------------------
/// Does the expression read no IU?
bool readsNoIU(const Expression& expression)
// The walk stops at the first reference
{
    return expression.forEachIURef([](IURefExpression&) { return false; });
}
//---------------------------------------------------------------------------
/// The producer of every IU the expression reads; null when it reads none, or IUs of several producers
Operator* singleProducerOf(const Expression& expression)
// The first IU fixes the producer, every later one must share it
{
    Operator* producer = nullptr;
    bool first = true;
    bool single = expression.forEachIURef([&](IURefExpression& ref) {
        Operator* own = ref.getIU()->producer;
        if (first) {
            producer = own;
            first = false;
        }
        return own == producer;
    });
    return single ? producer : nullptr;
}
//---------------------------------------------------------------------------
/// Does the expression read no IU that op produces?
bool readsNothingProducedBy(const Expression& expression, const Operator* op)
// Stops at the first IU of op
{
    return expression.forEachIURef([op](IURefExpression& ref) { return ref.getIU()->producer != op; });
}
//---------------------------------------------------------------------------
/// The predicate isnotnull(iu)
std::unique_ptr<Expression> makeIsNotNull(IU* iu)
// Over a new reference
{
    return std::make_unique<UnaryExpression>(operation::IsNotNull, std::make_unique<IURefExpression>(iu));
}
//---------------------------------------------------------------------------
/// Is the expression a unary operation of that code?
bool isUnaryOperation(const Expression& expression, uint32_t code)
// Kind and code
{
    return expression.getKind() == ExpressionKind::Unary && static_cast<const UnaryExpression&>(expression).getOperation() == code;
}
//---------------------------------------------------------------------------
/// Puts a new select over the conjunction of the predicates between parent
/// and the operator in its input slot; nothing for no predicate
void insertSelectBelow(Operator* parent, OperatorPtr& slot, ConjunctList& predicates, std::vector<OperatorRef> prefilterFor)
// The estimates of parent and above change with its input
{
    if (predicates.empty()) return;
    ExpressionPtr condition = makeConjunction(predicates);
    predicates.clear(); // a FALSE leaves the other predicates, which it makes redundant
    Operator* held = slot.release();
    slot.link(parent, new Select(OperatorPtr(held), condition.release(), std::move(prefilterFor)));
    parent->invalidateEstimates();
}
//---------------------------------------------------------------------------
/// Clones expressions with the references to some IUs replaced by copies of
/// the expressions that compute them; other references stay references
class ColumnExpressionReplacer : public IURefReplacer {
    /// The computing expression of each replaced IU
    tsl::hopscotch_map<IU*, const Expression*> columns;

    public:
    /// Replaces references to iu by copies of expression
    void add(IU* iu, const Expression* expression) { columns.insert_or_assign(iu, expression); }
    /// A copy of the column's expression, or a new reference to the same IU
    std::unique_ptr<Expression> replace(const IURefExpression& ref) override {
        auto column = columns.find(ref.getIU());
        if (column == columns.end()) return std::make_unique<IURefExpression>(ref.getIU());
        return column->second->cloneGuarded(nullptr);
    }
};
//---------------------------------------------------------------------------
/// The reference r and the expression e of a comparison r = e or r is e
/// whose e reads no IU, is not volatile and has r's type, where equal
/// values are identical; null when the conjunct is no such equality
IURefExpression* constantEqualityColumn(Expression& conjunct, Expression*& constant)
// The left operand is tried as the column first
{
    if (conjunct.getKind() != ExpressionKind::Compare) return nullptr;
    auto& comparison = static_cast<ComparisonExpression&>(conjunct);
    if (comparison.getMode() != ComparisonMode::Equal && comparison.getMode() != ComparisonMode::Is) return nullptr;
    if (!comparison.equalMeansIdentical()) return nullptr;
    auto matches = [](Expression& column, Expression& value) {
        return column.getKind() == ExpressionKind::IURef && readsNoIU(value) && !value.isVolatile() && typeword::withNullable(column.getType(), false) == typeword::withNullable(value.getType(), false);
    };
    Expression& left = *comparison.getLeft();
    Expression& right = *comparison.getRight();
    if (matches(left, right)) {
        constant = &right;
        return static_cast<IURefExpression*>(&left);
    }
    if (matches(right, left)) {
        constant = &left;
        return static_cast<IURefExpression*>(&right);
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// The IU that carries a constant in place of a column of type columnType:
/// the column's type, nullable only by force (an outer join above may
/// NULL-extend it, the constant itself is not NULL) unless the constant may
/// be NULL
std::unique_ptr<IU> makeConstantColumnIU(TypeWord columnType, const Expression& constant)
// Forced nullability keeps the constant from moving into uses above such an outer join
{
    bool mayBeNull = typeword::isNullable(constant.getType());
    if (mayBeNull && constant.getKind() == ExpressionKind::Const) mayBeNull = static_cast<const ConstExpression&>(constant).getValue().isNull;
    if (mayBeNull) return std::make_unique<IU>(columnType, "");
    auto iu = std::make_unique<IU>(typeword::withNullable(columnType, false), "");
    if (typeword::isNullable(columnType)) iu->forceNullable();
    return iu;
}
//---------------------------------------------------------------------------
/// pushDownPredicate on the current stack
bool pushDownPredicateHere(Operator* op, Operator* input, ExpressionPtr& slot)
// Finds the target, lets outside uses of an equated column read the constant, then moves the conjunct
{
    Expression& conjunct = *slot;
    Operator* producer = singleProducerOf(conjunct);
    if (!producer || producer == input) return false;
    Operator* root = op->findRoot();
    if (producer->findRoot() != root || op->lowestCommonAncestor(producer) != op) return false;
    Operator* target = op->findBarrierBetween(producer);
    if (!target) target = producer;
    if (target == input || target == op) return false;
    target->invalidateEstimates();

    // Above the new select the column equals the constant: its uses outside
    // the target's subtree (or outside any operator) read a new IU v instead,
    // computed from a copy of the constant
    std::unique_ptr<ComputedIU> value;
    Expression* constant = nullptr;
    if (IURefExpression* column = constantEqualityColumn(conjunct, constant); column && !column->getIU()->hasSingleUse()) {
        std::vector<IURefExpression*> outside;
        bool nullableUse = false;
        for (IURefExpression* use : column->getIU()->uses()) {
            if (use == column) continue;
            Operator* user = use->getOperator();
            if (user && (user->findRoot() != root || target->lowestCommonAncestor(user) == target)) continue;
            outside.push_back(use);
            nullableUse = nullableUse || typeword::isNullable(use->getType());
        }
        // A use that an outer join above the target NULL-extends reads a nullable column
        TypeWord columnType = nullableUse ? typeword::withNullable(column->getType(), true) : column->getType();
        for (IURefExpression* use : outside) {
            if (!value) value = std::make_unique<ComputedIU>(nullptr, makeConstantColumnIU(columnType, *constant), constant->cloneGuarded(nullptr));
            use->bind(value->iu.get());
        }
    }
    Operator* top = target;
    if (value && !Map::propagateConstant(target, *value)) {
        Operator* parent = target->getParent();
        OperatorPtr& below = *parent->findInputSlot(target);
        Operator* held = below.release();
        std::vector<ComputedIU> values;
        values.push_back(std::move(*value));
        top = new Map(OperatorPtr(held), std::move(values));
        below.link(parent, top);
    }

    // Nested push-downs may have put selects above the target: the new one goes directly above top
    std::unique_ptr<Expression> predicate = slot.release();
    Operator* parent = top->getParent();
    OperatorPtr& below = *parent->findInputSlot(top);
    Operator* held = below.release();
    below.link(parent, new Select(OperatorPtr(held), std::move(predicate)));
    return true;
}
//---------------------------------------------------------------------------
//--- The rules by the kind of the select's input ------------------------------
//---------------------------------------------------------------------------
/// A unary input that is no barrier: conjuncts reading none of its IUs move
/// below it. A volatile one stays: below an input that yields several rows
/// for one of its own (a table function), it would decide once for them all.
void pushBelowUnary(Select& select, ConjunctList& conjuncts)
// One move list, placed between the input and its own input
{
    Operator* input = select.getInputOperator();
    if (input->getShape() != OperatorShape::Unary || input->isBarrier() || !input->getInput(0)) return;
    ConjunctList moved;
    for (size_t position = 0; position < conjuncts.size();) {
        if (!conjuncts[position]->isVolatile() && readsNothingProducedBy(*conjuncts[position], input))
            moved.push_back(takeConjunct(conjuncts, position));
        else
            ++position;
    }
    insertSelectBelow(input, *input->getInputSlot(0), moved, copyOperatorRefs(select));
}
//---------------------------------------------------------------------------
/// A grouping input: conjuncts reading only plain grouping keys present in
/// every grouping set move below it, reading the keys' input columns. A
/// conjunct that reads no IU stays above a grouping that yields a row for
/// an empty input (a static one, or one with an empty grouping set):
/// below, a FALSE would leave that row in place. A volatile conjunct stays:
/// below, it would decide per input row, not once per group.
void pushBelowGrouping(Select& select, ConjunctList& conjuncts)
// Every reference of a conjunct must qualify before any is rebound
{
    Operator* input = select.getInputOperator();
    if (input->getShape() != OperatorShape::Unary || !input->isBarrier() || input->getKind() != OperatorKind::GroupBy || !input->getInput(0)) return;
    auto& grouping = static_cast<GroupBy&>(*input);
    bool rowWithoutInput = grouping.groupingMode == GroupingMode::Static || std::find(grouping.groupingSets.begin(), grouping.groupingSets.end(), 0) != grouping.groupingSets.end();
    ConjunctList moved;
    std::vector<std::pair<IURefExpression*, const GroupByKey*>> references;
    for (size_t position = 0; position < conjuncts.size();) {
        references.clear();
        bool qualifies = conjuncts[position]->forEachIURef([&](IURefExpression& ref) {
            const GroupByKey* key = grouping.findPlainKey(ref.getIU());
            references.emplace_back(&ref, key);
            return key != nullptr;
        });
        if (!qualifies || (references.empty() && rowWithoutInput) || conjuncts[position]->isVolatile()) {
            ++position;
            continue;
        }
        for (auto& [ref, key] : references) ref->bind(static_cast<IURefExpression&>(*grouping.values[key->arg]).getIU());
        moved.push_back(takeConjunct(conjuncts, position));
    }
    insertSelectBelow(input, *input->getInputSlot(0), moved, copyOperatorRefs(select));
}
//---------------------------------------------------------------------------
/// A binary input: conjuncts reading only one input's IUs move onto that input unless a barrier guards it
void pushBelowBinary(Select& select, ConjunctList& conjuncts)
// Two move lists, one per input
{
    Operator* input = select.getInputOperator();
    if (input->getShape() != OperatorShape::Binary) return;
    auto& binary = static_cast<BinaryOperator&>(*input);
    Operator* left = binary.getLeft();
    Operator* right = binary.getRight();
    if (!left || !right) return;
    ConjunctList movedLeft, movedRight;
    for (size_t position = 0; position < conjuncts.size();) {
        uint32_t sides = binary.getExpressionSides(*conjuncts[position], false);
        if (sides == BinaryOperator::LeftSide && !left->getBarrier())
            movedLeft.push_back(takeConjunct(conjuncts, position));
        else if (sides == BinaryOperator::RightSide && !right->getBarrier())
            movedRight.push_back(takeConjunct(conjuncts, position));
        else
            ++position;
    }
    insertSelectBelow(input, *input->getInputSlot(0), movedLeft, copyOperatorRefs(select));
    insertSelectBelow(input, *input->getInputSlot(1), movedRight, copyOperatorRefs(select));
}
//---------------------------------------------------------------------------
/// The conjuncts of a disjunct: the arguments of an "and", else the disjunct itself
std::vector<const Expression*> disjunctConjuncts(const Expression& disjunct)
// One level; simplification has flattened nested "and"s
{
    if (disjunct.getKind() == ExpressionKind::Nary && static_cast<const NaryExpression&>(disjunct).getOperation() == operation::And) {
        std::vector<const Expression*> result;
        for (auto& argument : static_cast<const NaryExpression&>(disjunct).getArguments()) result.push_back(argument.get());
        return result;
    }
    return {&disjunct};
}
//---------------------------------------------------------------------------
/// An IN over the columns of several producers implies, for every producer
/// of some of its columns, the IN of those columns over their values:
/// (a, b) in ((1, 2), (3, 4)) implies a in (1, 3). As for an "or" below, the
/// implied INs move down and the IN itself stays.
void pushImpliedInProjections(Select& select, const InExpression& in)
// Producers in column order; a projection that cannot move down is dropped
{
    Operator* input = select.getInputOperator();
    std::vector<Operator*> producers;
    std::vector<std::vector<uint32_t>> columns;
    for (uint32_t column = 0; column < in.getInputCount(); ++column) {
        Operator* producer = singleProducerOf(*in.getInput(column));
        if (!producer) continue;
        auto found = std::find(producers.begin(), producers.end(), producer);
        if (found == producers.end()) {
            producers.push_back(producer);
            columns.emplace_back();
            found = producers.end() - 1;
        }
        columns[found - producers.begin()].push_back(column);
    }
    for (auto& group : columns) {
        std::unique_ptr<InExpression> projected = in.projectOnto(group);
        if (!projected) continue;
        ExpressionPtr predicate(static_cast<Operator*>(&select), std::move(projected));
        pushDownPredicate(&select, input, predicate);
    }
}
//---------------------------------------------------------------------------
/// An "or" that stays above a join of its producers implies, for every
/// producer that each disjunct restricts on its own, the "or" of those
/// restrictions: (a1 and b1) or (a2 and b2) implies a1 or a2. The implied
/// disjunctions move down to their producers and drop rows before the join;
/// the "or" itself stays. An IN over several producers (the form an "or" of
/// equalities takes) goes to pushImpliedInProjections.
void pushImpliedDisjunctions(Select& select, ConjunctList& conjuncts)
// Producers in the order the first disjunct names them; an implied
// disjunction that cannot move down is dropped, the "or" covers it
{
    Operator* input = select.getInputOperator();
    if (input->getShape() != OperatorShape::Binary) return;
    size_t count = conjuncts.size();
    for (size_t position = 0; position < count; ++position) {
        const Expression& conjunct = *conjuncts[position];
        bool in = conjunct.getKind() == ExpressionKind::In;
        if (!in && (conjunct.getKind() != ExpressionKind::Nary || static_cast<const NaryExpression&>(conjunct).getOperation() != operation::Or)) continue;
        if (conjunct.isVolatile() || readsNoIU(conjunct) || singleProducerOf(conjunct)) continue;
        if (in) {
            pushImpliedInProjections(select, static_cast<const InExpression&>(conjunct));
            continue;
        }
        std::vector<std::vector<const Expression*>> disjuncts;
        for (auto& disjunct : static_cast<const NaryExpression&>(conjunct).getArguments()) disjuncts.push_back(disjunctConjuncts(*disjunct));
        std::vector<Operator*> producers;
        for (const Expression* term : disjuncts.front())
            if (Operator* producer = singleProducerOf(*term); producer && std::find(producers.begin(), producers.end(), producer) == producers.end()) producers.push_back(producer);
        for (Operator* producer : producers) {
            std::vector<ExpressionPtr> implied;
            for (auto& terms : disjuncts) {
                std::vector<ExpressionPtr> own;
                for (const Expression* term : terms)
                    if (singleProducerOf(*term) == producer) own.emplace_back(nullptr, term->cloneGuarded(nullptr));
                if (own.empty()) break;
                if (own.size() == 1)
                    implied.push_back(std::move(own.front()));
                else
                    implied.emplace_back(nullptr, std::make_unique<NaryExpression>(operation::And, std::move(own)));
            }
            if (implied.size() != disjuncts.size()) continue;
            ExpressionPtr disjunction(static_cast<Operator*>(&select), std::make_unique<NaryExpression>(operation::Or, std::move(implied)));
            pushDownPredicate(&select, input, disjunction);
        }
    }
}
//---------------------------------------------------------------------------
/// A set operation input: every conjunct is copied onto each argument,
/// written over the argument's column expressions. Over an operation that
/// matches rows (all but UNION ALL) a conjunct stays when it reads a column
/// whose equal values may differ (collated, or double with -0 and 0): the
/// operation keeps one of them, or matches one argument's row with
/// another's it would drop. A volatile conjunct stays too: it would decide
/// per argument row, not once per result row. Over INTERSECT and EXCEPT a
/// conjunct that may raise an error stays: rows the operation drops would
/// raise it.
void copyIntoSetOperation(Select& select, ConjunctList& conjuncts)
// One replacer per argument; the conjuncts that went leave the list
{
    Operator* input = select.getInputOperator();
    if (input->getKind() != OperatorKind::SetOperation) return;
    auto& setOperation = static_cast<SetOperation&>(*input);
    const auto& columns = setOperation.getColumns();
    ConjunctList copied;
    if (setOperation.getOperation() == SetOperation::Operation::UnionAll) {
        copied = std::move(conjuncts);
        conjuncts.clear();
    } else {
        bool dropsRows = setOperation.getOperation() != SetOperation::Operation::Union;
        IUSet inexact;
        for (auto& column : columns)
            if (column.collation != Collation{} || isTypeId(column.iu->type, SqlTypeId::Double)) inexact.insert(column.iu.get());
        for (size_t position = 0; position < conjuncts.size();) {
            const Expression& conjunct = *conjuncts[position];
            bool plain = !conjunct.isVolatile() && (!dropsRows || errorRisk(conjunct) == ErrorRisk::None) && conjunct.forEachIURef([&](IURefExpression& ref) { return !inexact.contains(ref.getIU()); });
            if (plain)
                copied.push_back(takeConjunct(conjuncts, position));
            else
                ++position;
        }
    }
    if (copied.empty()) return;
    const auto& arguments = setOperation.getArguments();
    for (size_t index = 0; index < arguments.size(); ++index) {
        ColumnExpressionReplacer replacer;
        for (size_t column = 0; column < columns.size(); ++column) replacer.add(columns[column].iu.get(), arguments[index].columns[column].get());
        ConjunctList copies;
        for (auto& conjunct : copied) copies.emplace_back(nullptr, conjunct->cloneGuarded(&replacer));
        insertSelectBelow(input, *input->getInputSlot(static_cast<unsigned>(index)), copies, copyOperatorRefs(select));
    }
    input->invalidateEstimates();
}
//---------------------------------------------------------------------------
/// A temp scan reading a temp whose every reader is a select: a prefilter
/// below the temp passes the tuples any of the selects may keep. Run by the
/// select over the scan that heads the temp's reference list, which keeps its
/// conjuncts (as a condition again). True when it did.
bool prefilterSharedTemp(Select& select, ConjunctList& conjuncts, OptimizerOptions& context)
// The readers' conditions, written over the temp's IUs, form one disjunction
{
    Operator* input = select.getInputOperator();
    if (conjuncts.empty() || input->getKind() != OperatorKind::TempScan) return false;
    auto& first = static_cast<TempScan&>(*input);
    Operator* temp = first.getScannedOperator();
    if (!temp || temp->getKind() != OperatorKind::Temp || temp->firstReference()->getOwner() != &first || !temp->getInput(0)) return false;
    // Every reader's parent is a select whose condition reads only the reader's IUs. A volatile
    // condition would be drawn again in the prefilter, so that a tuple had to pass it twice
    std::vector<TempScan*> readers;
    for (TempScan* reader = &first; reader; reader = reader->nextTempScan()) {
        Operator* parent = reader->getParent();
        if (!parent || parent->getKind() != OperatorKind::Select) return false;
        if (parent != &select) {
            const Expression& condition = *static_cast<Select*>(parent)->condition;
            if (condition.isVolatile() || !condition.forEachIURef([reader](IURefExpression& ref) { return ref.getIU()->producer == reader; })) return false;
        }
        readers.push_back(reader);
    }
    if (!std::all_of(conjuncts.begin(), conjuncts.end(), [&](const ExpressionPtr& conjunct) { return !conjunct->isVolatile() && conjunct->forEachIURef([&](IURefExpression& ref) { return ref.getIU()->producer == &first; }); })) return false;

    select.condition = makeConjunction(conjuncts);
    select.condition.setParent(static_cast<Operator*>(&select));
    conjuncts.clear();
    ConjunctList copies;
    for (TempScan* reader : readers) {
        reader->invalidateEstimates();
        IUMapping mapping;
        for (auto& column : reader->getOutput()) mapping.add(column.iu.get(), column.getOriginal());
        copies.emplace_back(nullptr, static_cast<Select*>(reader->getParent())->condition->cloneGuarded(&mapping));
    }
    ExpressionPtr disjunction(nullptr, std::make_unique<NaryExpression>(operation::Or, std::move(copies)));
    disjunction->simplifyGuarded(&context, OptimizerPhase::PushDownPredicates, &select, disjunction, 2);

    temp->invalidateEstimates();
    OperatorPtr& tempInput = *temp->getInputSlot(0);
    Operator* held = tempInput.release();
    auto* prefilter = new Select(OperatorPtr(held), disjunction.release());
    tempInput.link(temp, prefilter);
    for (TempScan* reader : readers) prefilter->prefilterFor.emplace_back(prefilter).set(reader->getParent());
    Operator::optimizeGuarded(context, OptimizerPhase::PushDownPredicates, tempInput);
    return true;
}
//---------------------------------------------------------------------------
/// Is the conjunct at position, isnotnull(v), implied by another conjunct: one that is no isnotnull and cannot be TRUE when v is NULL?
bool isNotNullImplied(const ConjunctList& conjuncts, size_t position)
// Only a bare reference is implied that way: a strict expression over v may be NULL for a non-NULL v
{
    auto& operand = *static_cast<UnaryExpression&>(*conjuncts[position]).getInput();
    if (operand.getKind() != ExpressionKind::IURef) return false;
    IU* iu = static_cast<IURefExpression&>(operand).getIU();
    for (size_t other = 0; other < conjuncts.size(); ++other) {
        const Expression& conjunct = *conjuncts[other];
        if (other == position || isUnaryOperation(conjunct, operation::IsNotNull) || !conjunct.isStrict()) continue;
        if (!conjunct.forEachIURef([iu](IURefExpression& ref) { return ref.getIU() != iu; })) return true;
    }
    return false;
}
//---------------------------------------------------------------------------
/// A map input: isnotnull over map values whose expressions are strict as
/// operands (IS NOT NULL and AND yield FALSE over a NULL)
/// implies isnotnull of every IU those expressions read, below the map
void deriveNotNullBelowMap(Select& select, ConjunctList& conjuncts)
// The conjunct leaves the list only where another conjunct implies it
{
    Operator* input = select.getInputOperator();
    if (input->getKind() != OperatorKind::Map || !input->getInput(0)) return;
    auto& map = static_cast<Map&>(*input);
    size_t end = conjuncts.size();
    for (size_t position = 0; position < end;) {
        Expression& conjunct = *conjuncts[position];
        if (!isUnaryOperation(conjunct, operation::IsNotNull) || !conjunct.isStrict()) {
            ++position;
            continue;
        }
        IUSet read;
        bool covered = true;
        for (IU* iu : conjunct.getIUs()) {
            auto value = std::find_if(map.values.begin(), map.values.end(), [iu](const ComputedIU& candidate) { return candidate.iu.get() == iu; });
            covered = value != map.values.end() && value->expression->isStrictOperand();
            if (!covered) break;
            value->expression->collectIUs(read);
        }
        if (!covered) {
            ++position;
            continue;
        }
        ConjunctList derived;
        for (IU* iu : read) derived.emplace_back(nullptr, makeIsNotNull(iu));
        insertSelectBelow(input, *input->getInputSlot(0), derived, {});
        if (!isNotNullImplied(conjuncts, position)) {
            ++position;
            continue;
        }
        takeConjunct(conjuncts, position);
        if (end > conjuncts.size()) end = conjuncts.size();
    }
}
//---------------------------------------------------------------------------
/// A scan input takes every conjunct as a residual: the first, then the others from the last back
void handToScan(Select& select, ConjunctList& conjuncts)
// Leaves whose class is no Scan keep their conjuncts
{
    Operator* input = select.getInputOperator();
    if (conjuncts.empty() || input->getShape() != OperatorShape::Scan) return;
    auto* scan = dynamic_cast<Scan*>(input);
    if (!scan) return;
    scan->addResidual(conjuncts.front().release());
    for (size_t position = conjuncts.size(); position > 1; --position) scan->addResidual(conjuncts[position - 1].release());
    conjuncts.clear();
}
//---------------------------------------------------------------------------
/// Does a null-rejecting conjunct read one of the key or aggregate IUs
/// that a grouping makes NULL for its rows without input (nullable, and
/// not forced so by an outer join above)?
bool rejectsNullGroups(const ConjunctList& conjuncts, const std::vector<GroupByKey>& keys, const std::vector<Aggregate>& aggregates)
// The IUs in question form a set; each conjunct stops at the first of them it reads
{
    IUSet outputs;
    for (auto& key : keys) outputs.insert(key.iu.get());
    for (auto& aggregate : aggregates) outputs.insert(aggregate.iu.get());
    return std::any_of(conjuncts.begin(), conjuncts.end(), [&](const ExpressionPtr& conjunct) {
        return conjunct->isStrict() && !conjunct->forEachIURef([&](IURefExpression& ref) {
            IU* iu = ref.getIU();
            return !(outputs.contains(iu) && typeword::isNullable(iu->type) && !iu->nullabilityForced);
        });
    });
}
//---------------------------------------------------------------------------
/// Recomputes the result types of aggregates over values as a grouping with
/// input rows yields them; an IU whose type differs by becoming NOT NULL is refreshed
void refreshAggregateTypes(std::vector<Aggregate>& aggregates, const std::vector<ExpressionPtr>& values, NullabilityWorklist& worklist)
// The argument types come from the values; a result that may still be NULL keeps its IU as it is
{
    for (auto& aggregate : aggregates) {
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        TypeWord argumentTypes[2] = {0, 0};
        if (arity >= 1) argumentTypes[0] = values[aggregate.arg]->getType();
        if (arity == 2) argumentTypes[1] = values[aggregate.arg2]->getType();
        TypeWord type = aggregateResultType(aggregate.op, argumentTypes, arity, false);
        if (type != aggregate.iu->type && !typeword::isNullable(type)) refineIUNullability(worklist, *aggregate.iu);
    }
}
//---------------------------------------------------------------------------
/// A static grouping without grouping sets under a conjunct that rejects
/// its NULL aggregates of an empty input: it yields no row then, so it is
/// regular
void dropStaticGroup(Select& select, ConjunctList& conjuncts)
// The aggregates lose the nullability the empty group gave them
{
    Operator* input = select.getInputOperator();
    if (conjuncts.empty() || input->getKind() != OperatorKind::GroupBy) return;
    auto& grouping = static_cast<GroupBy&>(*input);
    if (grouping.groupingMode != GroupingMode::Static || !grouping.groupingSets.empty()) return;
    if (!rejectsNullGroups(conjuncts, grouping.keys, grouping.aggregates)) return;
    grouping.groupingMode = GroupingMode::Regular;
    grouping.invalidateEstimates();
    NullabilityWorklist worklist;
    refreshAggregateTypes(grouping.aggregates, grouping.values, worklist);
    processNullabilityWorklist(worklist);
}
//---------------------------------------------------------------------------
/// A group join keeping unmatched left rows under a conjunct that rejects
/// their NULL right keys or aggregates: it is an inner group join. The left
/// keys and aggregates are computed from the left row and do not count.
void dropUnmatchedGroups(Select& select, ConjunctList& conjuncts)
// The right keys and aggregates lose the nullability of the unmatched rows
{
    Operator* input = select.getInputOperator();
    if (conjuncts.empty() || input->getKind() != OperatorKind::GroupJoin) return;
    auto& groupJoin = static_cast<GroupJoin&>(*input);
    if (groupJoin.behavior == GroupJoinBehavior::Inner) return;
    if (!rejectsNullGroups(conjuncts, groupJoin.keyRight, groupJoin.aggregatesRight)) return;
    groupJoin.behavior = GroupJoinBehavior::Inner;
    groupJoin.clearOuterJoin();
    groupJoin.invalidateEstimates();
    NullabilityWorklist worklist;
    for (auto& key : groupJoin.keyRight)
        if (!typeword::isNullable(groupJoin.valuesRight[key.arg]->getType())) refineIUNullability(worklist, *key.iu);
    refreshAggregateTypes(groupJoin.aggregatesRight, groupJoin.valuesRight, worklist);
    processNullabilityWorklist(worklist);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool pushDownPredicate(Operator* op, Operator* input, ExpressionPtr& slot)
// Deep plans continue on a fresh stack
{
    return callStackGuarded([&] { return pushDownPredicateHere(op, input, slot); });
}
//---------------------------------------------------------------------------
std::vector<OperatorRef> copyOperatorRefs(const Select& select)
// Empty references stay empty
{
    std::vector<OperatorRef> result;
    result.reserve(select.prefilterFor.size());
    for (auto& reference : select.prefilterFor) result.emplace_back().set(reference.get());
    return result;
}
//---------------------------------------------------------------------------
void Select::pushDownConjuncts(OptimizerOptions& context, OperatorPtr& self)
// Absorb, simplify, split, derive isnotnull, push each conjunct, apply the input's rules, then finish
{
    // Selects below join this one, their conjuncts after its own
    while (input->getKind() == OperatorKind::Select) {
        auto* below = static_cast<Select*>(input.get());
        ExpressionPtr combined = makeAnd(condition, below->condition);
        condition = std::move(combined);
        condition.setParent(static_cast<Operator*>(this));
        Operator* belowInput = below->input.release();
        input.assign(this, belowInput);
    }
    condition->simplifyGuarded(&context, OptimizerPhase::PushDownPredicates, this, condition, 2);
    ConjunctList conjuncts = splitConjunction(std::move(condition));
    for (auto& conjunct : conjuncts) conjunct.setParent(static_cast<Operator*>(this));
    invalidateEstimates();

    // A comparison that cannot be TRUE over a NULL lets the nullable columns it reads be filtered early
    std::vector<IU*> nullable;
    for (auto& conjunct : conjuncts)
        if (conjunct->getKind() == ExpressionKind::Compare && conjunct->isStrict()) conjunct->forEachIURef([&](IURefExpression& ref) {
                if (typeword::isNullable(ref.getIU()->type)) nullable.push_back(ref.getIU());
                return true;
            });
    conjuncts.reserve(conjuncts.size() + nullable.size());
    for (IU* iu : nullable) conjuncts.emplace_back(static_cast<Operator*>(this), makeIsNotNull(iu));

    for (size_t position = 0; position < conjuncts.size();) {
        if (pushDownPredicate(this, input.get(), conjuncts[position]))
            takeConjunct(conjuncts, position);
        else
            ++position;
    }
    std::erase_if(conjuncts, [](const ExpressionPtr& conjunct) { return !conjunct || isBoolConstant(conjunct.get(), true); });

    pushBelowUnary(*this, conjuncts);
    pushBelowGrouping(*this, conjuncts);
    pushBelowBinary(*this, conjuncts);
    pushImpliedDisjunctions(*this, conjuncts);
    if (input->getKind() == OperatorKind::Join) static_cast<Join&>(*input).simplifyUnderFilter(conjuncts);
    copyIntoSetOperation(*this, conjuncts);
    if (prefilterSharedTemp(*this, conjuncts, context)) return;
    deriveNotNullBelowMap(*this, conjuncts);
    handToScan(*this, conjuncts);
    dropStaticGroup(*this, conjuncts);
    dropUnmatchedGroups(*this, conjuncts);

    if (conjuncts.empty()) {
        OperatorPtr& slot = self;
        replaceByInput(slot);
        optimizeGuarded(context, OptimizerPhase::PushDownPredicates, slot);
        return;
    }
    condition = makeConjunction(conjuncts);
    condition.setParent(static_cast<Operator*>(this));
    optimizeGuarded(context, OptimizerPhase::PushDownPredicates, input);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
