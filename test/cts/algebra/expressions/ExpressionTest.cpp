/*
 * Exercises what all expressions have in common, mostly with TestNode, whose tag, flags and
 * evaluation can be set freely and which counts its hash computations. An expression lives in an
 * ExpressionPtr slot and knows both this slot and its parent, and many tests check that these
 * links survive moves, swaps and replacements. The parent links carry hash invalidation upwards
 * and lead to the operator that owns the tree. Further tests cover folding to constants or errors,
 * the comparison of volatile expressions, walks over column references, and calls that switch to
 * another stack when the current one runs low.
 */
#include "cts/algebra/expressions/Expression.hpp"
#include "test/cts/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace expressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::test::TestNode;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// A chain root -> middle -> leaf under a slot
struct Chain {
    // Owns the whole tree. The three pointers below only observe it and dangle once the slot lets
    // go of the root.
    ExpressionPtr slot;
    TestNode* root;
    TestNode* middle;
    TestNode* leaf;

    Chain() {
        auto top = std::make_unique<TestNode>(integerType, 1);
        root = top.get();
        // add takes ownership and returns the stored node as a base pointer. The cast is valid
        // because a TestNode was just passed in.
        middle = static_cast<TestNode*>(root->add(std::make_unique<TestNode>(integerType, 2)));
        leaf = static_cast<TestNode*>(middle->add(std::make_unique<TestNode>(integerType, 3)));
        // Moving the root into the slot does not move the nodes themselves, so the pointers taken
        // above stay valid.
        slot.assign(nullptr, std::move(top));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Expression, InvalidateClearsAncestorsAndStopsAtFirstInvalid) {
    Chain chain;
    // Computing the root's hash computes those of its descendants too, so the entire chain starts
    // out valid.
    chain.root->updateHash();
    EXPECT_TRUE(chain.leaf->hasValidHash());
    EXPECT_TRUE(chain.root->hasValidHash());

    chain.leaf->invalidate();
    EXPECT_FALSE(chain.leaf->hasValidHash());
    EXPECT_FALSE(chain.middle->hasValidHash());
    EXPECT_FALSE(chain.root->hasValidHash());

    // Only the root recomputes; invalidating the leaf again touches nothing above
    chain.root->updateHash();
    chain.leaf->updateHash();
    // Invalidation only goes up. It clears the middle and the root, while the leaf below keeps its
    // hash.
    chain.middle->invalidate();
    EXPECT_TRUE(chain.leaf->hasValidHash());
    // The middle is already invalid, so the walk can end there: an invalid node implies invalid
    // ancestors. The leaf itself must still be cleared.
    chain.leaf->invalidate();
    EXPECT_FALSE(chain.leaf->hasValidHash());
}
//---------------------------------------------------------------------------
TEST(Expression, UpdateHashComputesOncePerChange) {
    Chain chain;
    // There is no updateHash call before this, so getHash computes the missing hash on demand.
    uint64_t before = chain.root->getHash();
    EXPECT_EQ(chain.root->hashComputations, 1u);
    chain.root->getHash();
    // Flags and hash come from the same cached computation, so asking for either one again costs
    // no new one.
    chain.root->getFlags();
    EXPECT_EQ(chain.root->hashComputations, 1u);

    // Writing the field does not touch the cache. Without the invalidate call the root would keep
    // returning the hash for the old tag 3.
    chain.leaf->tag = 4;
    chain.leaf->invalidate();
    EXPECT_NE(chain.root->getHash(), before);
    EXPECT_EQ(chain.root->hashComputations, 2u);
    // The middle lies on the path from the changed leaf to the root, so it was computed a second
    // time as well.
    EXPECT_EQ(chain.middle->hashComputations, 2u);
}
//---------------------------------------------------------------------------
TEST(Expression, GetOperatorFollowsParents) {
    Chain chain;
    EXPECT_EQ(chain.leaf->getOperator(), nullptr);
    // There is no object behind this address. The test only compares the pointer and clears it at
    // the end, before the chain is destroyed.
    auto* op = reinterpret_cast<Operator*>(uintptr_t(0x1000));
    chain.slot.setParent(op);
    // The leaf has no link to the operator; it is found by climbing over the middle and the root
    // to the root's parent.
    EXPECT_EQ(chain.leaf->getOperator(), op);
    EXPECT_EQ(chain.leaf->getParentExpression(), chain.middle);
    // The root's parent is an operator here, so there is no parent expression to return.
    EXPECT_EQ(chain.root->getParentExpression(), nullptr);
    chain.slot.setParent(nullptr);
}
//---------------------------------------------------------------------------
TEST(Expression, FoldToConstant) {
    struct Case {
        const char* name;
        int32_t mode;
        std::function<std::optional<Value>()> evaluation;
        bool folds;
        ExpressionKind kind;
        TypeWord resultType;
    };
    // A NULL result keeps its nullable type in mode 0. In mode 2 it becomes a constant of the
    // plain bool type, even though the node was an integer. A thrown RuntimeException does not
    // escape but turns the node into an error expression of the node's own type. The first row
    // keeps the TestNode, which reports itself as Nary.
    const Case cases[] = {
        {"no value", 0, [] { return std::nullopt; }, false, ExpressionKind::Nary, integerType},
        {"value", 0, [] { return Value::makeInt32(integerType, 42); }, true, ExpressionKind::Const, integerType},
        {"NULL in mode 0", 0, [] { return Value::makeNull(integerType | 1); }, true, ExpressionKind::Const, integerType | 1},
        {"NULL in mode 2", 2, [] { return Value::makeNull(integerType | 1); }, true, ExpressionKind::Const, boolType},
        {"error", 0, []() -> std::optional<Value> { throw RuntimeException(sqlstate::DivisionByZero, "division by zero"); }, true, ExpressionKind::Error, integerType},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestNode parent(boolType);
        auto child = std::make_unique<TestNode>(integerType);
        child->evaluation = c.evaluation;
        TestNode* node = static_cast<TestNode*>(parent.add(std::move(child)));
        // Makes the parent's hash valid first, so that the last check of the loop can tell whether
        // folding cleared it.
        parent.updateHash();
        // A successful fold destroys the node it is called on, so node must not be used after this
        // line. The result is read from the slot again.
        EXPECT_EQ(node->foldToConstant(parent.children[0], c.mode, false), c.folds);
        Expression* result = parent.children[0].get();
        EXPECT_EQ(result->getKind(), c.kind);
        EXPECT_EQ(result->getType(), c.resultType);
        EXPECT_EQ(result->getParentExpression(), &parent);
        EXPECT_EQ(result->getOwnerSlot(), &parent.children[0]);
        // Replacing a child changes the parent's content, so its hash has to go. Without a fold
        // nothing changed and it must stay valid.
        EXPECT_EQ(parent.hasValidHash(), !c.folds);
    }
}
//---------------------------------------------------------------------------
TEST(Expression, FoldedErrorKeepsCodeAndMessage) {
    ExpressionPtr slot;
    auto node = std::make_unique<TestNode>(integerType);
    node->evaluation = []() -> std::optional<Value> { throw RuntimeException(sqlstate::DivisionByZero, "division by zero"); };
    slot.assign(nullptr, std::move(node));
    // Mode 2 turns NULL into false but not an error: the failure is kept in the tree with its code
    // and message.
    EXPECT_TRUE(slot->foldToConstant(slot, 2, false));
    auto& error = static_cast<ErrorExpression&>(*slot);
    EXPECT_EQ(error.getCode(), 3452582u);
    EXPECT_EQ(error.getMessage(), "division by zero");
    EXPECT_EQ(error.getType(), integerType);
}
//---------------------------------------------------------------------------
TEST(Expression, FoldingAConstantKeepsIt) {
    ExpressionPtr slot(nullptr, std::make_unique<ConstExpression>(Value::makeInt32(integerType, 1)));
    Expression* before = slot.get();
    // True means that the slot now holds a constant, not that something was replaced. The node
    // stays the same object.
    EXPECT_TRUE(slot->foldToConstant(slot, 0, false));
    EXPECT_EQ(slot.get(), before);
}
//---------------------------------------------------------------------------
TEST(Expression, TryEvaluateConstant) {
    TestNode node(integerType);
    node.evaluation = []() -> std::optional<Value> { throw RuntimeException(sqlstate::NumericValueOutOfRange, "overflow"); };
    // The first argument decides what happens to an evaluation error: false turns it into an empty
    // result, true lets the exception through.
    EXPECT_FALSE(node.tryEvaluateConstant(false, false).has_value());
    EXPECT_THROW(node.tryEvaluateConstant(true, false), RuntimeException);
}
//---------------------------------------------------------------------------
TEST(Expression, VolatileExpressionsAreNeverEqual) {
    // Two structurally identical volatile calls, e.g. random() and random()
    TestNode first(integerType, 7), second(integerType, 7);
    first.reportedFlags = second.reportedFlags = expressionflags::isVolatile;
    // The plain comparison looks only at the structure. The guarded one also considers volatility
    // and accepts a volatile expression only if it is compared with itself.
    EXPECT_TRUE(first.equals(second));
    EXPECT_FALSE(first.equalsGuarded(second));
    EXPECT_TRUE(first.equalsGuarded(first));
    // Different hashes keep two volatile calls apart in hash based lookups as well, although their
    // structure is the same.
    EXPECT_NE(first.getHash(), second.getHash());

    // Volatility reaches the parents, which differ too
    TestNode left(boolType, 1), right(boolType, 1);
    auto a = std::make_unique<TestNode>(integerType, 7);
    auto b = std::make_unique<TestNode>(integerType, 7);
    // The flags have to be set before the nodes are handed over, because a and b are empty after
    // the moves below.
    a->reportedFlags = b->reportedFlags = expressionflags::isVolatile;
    left.add(std::move(a));
    right.add(std::move(b));
    // The parents report no volatility of their own. They differ only because of the volatile
    // children below them.
    EXPECT_FALSE(left.equalsGuarded(right));
    EXPECT_NE(left.getHash(), right.getHash());

    // Without the volatile bit equal trees are equal and hash alike
    TestNode plainLeft(integerType, 7), plainRight(integerType, 7);
    EXPECT_TRUE(plainLeft.equalsGuarded(plainRight));
    EXPECT_EQ(plainLeft.getHash(), plainRight.getHash());
}
//---------------------------------------------------------------------------
TEST(Expression, CollationHashTermUsesAllBytes) {
    // Zero initialization makes the unset bytes equal, so the two collations differ in byte 12
    // only. A hash over just the first eight bytes would miss this.
    Collation a{}, b{};
    a[0] = b[0] = 0x20;
    a[1] = b[1] = 'd';
    a[2] = b[2] = 'e';
    b[12] = 'x';
    EXPECT_NE(collationHashTerm(a), collationHashTerm(b));
    // A temporary copy gives the same term, so the content counts and not the address.
    EXPECT_EQ(collationHashTerm(a), collationHashTerm(Collation(a)));
}
//---------------------------------------------------------------------------
TEST(ExpressionPtr, SwapKeepsParentsAndFixesOwnerSlots) {
    TestNode parent;
    Expression* first = parent.add(std::make_unique<TestNode>(0, 1));
    Expression* second = parent.add(std::make_unique<TestNode>(0, 2));
    // The expressions change places while the slots stay where they are. Each expression must then
    // name the other slot as its owner, and the common parent is unchanged.
    parent.children[0].swap(parent.children[1]);
    EXPECT_EQ(parent.children[0].get(), second);
    EXPECT_EQ(second->getOwnerSlot(), &parent.children[0]);
    EXPECT_EQ(first->getOwnerSlot(), &parent.children[1]);
    EXPECT_EQ(first->getParentExpression(), &parent);
    EXPECT_EQ(second->getParentExpression(), &parent);
}
//---------------------------------------------------------------------------
TEST(ExpressionPtr, ExchangeOnEmptyAndFilledSlots) {
    std::unique_ptr<Expression> out = std::make_unique<TestNode>(0, 9);
    Expression* untouched = out.get();
    ExpressionPtr empty;
    // An empty slot has nothing to hand out, so out keeps its previous content. A caller must not
    // expect it to become null.
    empty.exchange(std::make_unique<TestNode>(0, 1), out);
    EXPECT_EQ(out.get(), untouched);
    EXPECT_TRUE(empty->getParent().isNull());
    EXPECT_EQ(empty->getOwnerSlot(), &empty);

    TestNode parent;
    Expression* old = parent.add(std::make_unique<TestNode>(0, 2));
    // The old child moves to out and is detached, with neither parent nor owner slot. The new node
    // takes over the parent of the slot.
    parent.children[0].exchange(std::make_unique<TestNode>(0, 3), out);
    EXPECT_EQ(out.get(), old);
    EXPECT_TRUE(old->getParent().isNull());
    EXPECT_EQ(old->getOwnerSlot(), nullptr);
    EXPECT_EQ(parent.children[0]->getParentExpression(), &parent);
}
//---------------------------------------------------------------------------
TEST(ExpressionPtr, MovesReleaseAndReplace) {
    TestNode parent;
    Expression* child = parent.add(std::make_unique<TestNode>(0, 1));
    // Moving a slot takes the parent link along. The child still names its parent although it now
    // lives in a slot outside the parent's children.
    ExpressionPtr moved(std::move(parent.children[0]));
    EXPECT_FALSE(parent.children[0]);
    EXPECT_EQ(child->getOwnerSlot(), &moved);
    EXPECT_EQ(child->getParentExpression(), &parent);

    ExpressionPtr target(nullptr, std::make_unique<TestNode>(0, 2));
    // Assignment drops the node that target held and takes over the parent link too. The replace
    // call below depends on this: its new node gets that same parent.
    target = std::move(moved);
    EXPECT_EQ(target.get(), child);
    EXPECT_EQ(child->getOwnerSlot(), &target);

    target.replace(std::make_unique<TestNode>(0, 3));
    EXPECT_EQ(target->getParentExpression(), &parent);

    // Releasing cuts both links, so the expression can be put into another tree.
    auto released = target.release();
    EXPECT_FALSE(target);
    EXPECT_TRUE(released->getParent().isNull());
    EXPECT_EQ(released->getOwnerSlot(), nullptr);
}
//---------------------------------------------------------------------------
TEST(ExpressionPtr, GrowingVectorKeepsOwnerSlots) {
    TestNode parent;
    // A hundred children force the vector to reallocate several times. Each time the slots move to
    // new addresses, and the owner links have to follow.
    for (unsigned index = 0; index < 100; ++index) parent.add(std::make_unique<TestNode>(0, index));
    for (auto& slot : parent.children) {
        EXPECT_EQ(slot->getOwnerSlot(), &slot);
        EXPECT_EQ(slot->getParentExpression(), &parent);
    }
}
//---------------------------------------------------------------------------
TEST(Expression, IUWalks) {
    resetIUCounter();
    IU a(integerType, "a"), b(integerType, "b");
    TestNode root;
    // Without references the callback must not run, and a walk that nobody stopped returns true.
    EXPECT_TRUE(root.forEachIURef([](IURefExpression&) -> bool { ADD_FAILURE(); return true; }));
    EXPECT_TRUE(root.getIUs().empty());

    root.add(std::make_unique<IURefExpression>(&a));
    auto* inner = static_cast<TestNode*>(root.add(std::make_unique<TestNode>()));
    inner->add(std::make_unique<IURefExpression>(&b));
    inner->add(std::make_unique<IURefExpression>(&a));

    // The walk reports occurrences, not distinct columns, so a shows up twice: once directly below
    // the root and once below inner.
    std::vector<IU*> seen;
    EXPECT_TRUE(root.forEachIURef([&](IURefExpression& ref) {
        seen.push_back(ref.getIU());
        return true;
    }));
    // Last child first
    EXPECT_EQ(seen, (std::vector<IU*>{&a, &b, &a}));
    unsigned calls = 0;
    // The callback returns true for the first reference and false for the second. This ends the
    // walk before the third, and false is passed on as the result.
    EXPECT_FALSE(root.forEachIURef([&](IURefExpression&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u);

    // The set merges the two references to a, so three references give two entries.
    IUSet ius = root.getIUs();
    EXPECT_EQ(ius.size(), 2u);
    EXPECT_TRUE(ius.contains(&a));
    EXPECT_TRUE(ius.contains(&b));
}
//---------------------------------------------------------------------------
TEST(Expression, WalksDeepTreesWithoutRecursion) {
    resetIUCounter();
    IU a(integerType, "a");
    ExpressionPtr slot(nullptr, std::make_unique<TestNode>());
    TestNode* current = static_cast<TestNode*>(slot.get());
    constexpr unsigned depth = 2000;
    for (unsigned level = 0; level < depth; ++level) {
        // Each level adds one reference and one node that carries the next level, so 2000 levels
        // hold exactly 2000 references.
        current->add(std::make_unique<IURefExpression>(&a));
        current = static_cast<TestNode*>(current->add(std::make_unique<TestNode>()));
    }
    unsigned count = 0;
    // The returned count serves as the flag to continue. It is at least 1 after the increment, so
    // the walk never stops early.
    slot->forEachIURef([&](IURefExpression&) { return ++count; });
    EXPECT_EQ(count, depth);
    EXPECT_EQ(a.countUses(depth + 1), depth);
}
//---------------------------------------------------------------------------
TEST(Expression, CloneIfIUsAvailableWithoutReferencesCopies) {
    TestNode node(integerType, 5);
    auto copy = node.cloneIfIUsAvailable(nullptr);
    // The result may be empty, so it is tested before it is dereferenced. A node without column
    // references lacks nothing and must be copied.
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->equals(node));
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(Expression, GuardedCallsMoveToALargeStackWhenTheStackIsLow) {
    initStackLimit();
    // The limit outlives this test and has to be put back, or later guarded calls would also
    // consider their stack too low.
    uintptr_t savedLimit = largestack::stackLimit;
    auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Pretend this frame lies below the limit
    largestack::stackLimit = frame + 65536;
    uintptr_t calleeFrame = 0;
    int result = callStackGuarded([&] {
        // Records where the callee runs. The distance is measured in both directions, because the
        // other stack may lie above or below this one. More than 1 MiB (1 << 20 bytes) is far
        // beyond what a normal nested call would use.
        calleeFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        return 7;
    });
    // Restored before the checks, so that they run with the real limit again.
    largestack::stackLimit = savedLimit;
    EXPECT_EQ(result, 7);
    // The callee ran far away from this stack
    EXPECT_GT(calleeFrame > frame ? calleeFrame - frame : frame - calleeFrame, uint64_t(1) << 20);

    TestNode node(integerType, 3);
    largestack::stackLimit = frame + 65536;
    // Cloning has to work across the switch of stacks too. Only the copy is checked here, not
    // where it was made.
    auto copy = node.cloneGuarded(nullptr);
    largestack::stackLimit = savedLimit;
    EXPECT_TRUE(copy->equals(node));
}
//---------------------------------------------------------------------------
TEST(Expression, DumpWritesTheJsonAndALineEnd) {
    ConstExpression constant(Value::makeInt32(integerType, 5));
    StringOutputStream out;
    constant.dump(out);
    // Position 0 means that the output starts with this text, not merely that it contains it.
    EXPECT_EQ(out.str().find("{\"expression\":\"const\""), 0u) << out.str();
    EXPECT_EQ(out.str().back(), '\n');
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
