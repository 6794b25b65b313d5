#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OptimizerPhase.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
class EstimationContext;
class Expression;
class ExpressionPtr;
class IU;
class IURefExpression;
class IUSet;
class JSONValue;
class Operator;
struct OptimizerOptions;
class OutputStream;
class PlanReader;
class PlanWriter;
class Value;
//---------------------------------------------------------------------------
/// The context handed through simplification: the optimizer's options and state
using OptimizerContext = OptimizerOptions;
//---------------------------------------------------------------------------
/// The kinds of expressions
enum class ExpressionKind : uint32_t {
    Binary = 0,
    Cast = 1,
    Coalesce = 2,
    Compare = 3,
    Const = 4,
    Error = 5,
    GreatestLeast = 6,
    IURef = 7,
    In = 8,
    Nary = 9,
    NullIf = 10,
    Param = 11,
    Quantified = 12,
    SearchedCase = 13,
    SimpleCase = 14,
    UDF = 15,
    Unary = 16
};
/// The number of expression kinds
inline constexpr uint32_t expressionKindCount = 17;
//---------------------------------------------------------------------------
/// The property bits of an expression, kept in a 64-bit word
using ExpressionFlags = uint64_t;
namespace expressionflags {
/// Depends on no IU and has no effect: may be computed once
inline constexpr ExpressionFlags isConstant = 1;
/// May differ between evaluations or has an effect
inline constexpr ExpressionFlags isVolatile = 2;
/// NULL whenever a referenced IU is NULL
inline constexpr ExpressionFlags isStrict = 4;
/// The cached hash and the other bits are up to date
inline constexpr ExpressionFlags isValid = 8;
}
//---------------------------------------------------------------------------
/// The result of Expression::computeHash
struct ExpressionHash {
    /// The structural hash
    uint64_t hash;
    /// The property bits, isValid set
    ExpressionFlags flags;
};
//---------------------------------------------------------------------------
/// Maps IUs onto the IUs that take their place (cloning and remapping)
class IUMapper {
    public:
    /// Destructor
    virtual ~IUMapper();
    /// The IU that takes the place of iu
    virtual IU* map(IU* iu) = 0;
};
//---------------------------------------------------------------------------
/// Replaces the IU references of a copy
class IURefReplacer {
    public:
    /// Destructor
    virtual ~IURefReplacer();
    /// A new expression in place of ref in a copy
    virtual std::unique_ptr<Expression> replace(const IURefExpression& ref) = 0;
};
//---------------------------------------------------------------------------
/// The parent link of an expression: a tagged word, low bit 1 for a parent
/// expression, low bit 0 for the operator owning a root (null: detached)
class ExpressionParent {
    /// The tagged word
    uintptr_t word = 0;

    public:
    /// Constructor; detached
    ExpressionParent() = default;
    /// Constructor; detached
    ExpressionParent(std::nullptr_t) {}
    /// Constructor; a parent expression (null: detached)
    ExpressionParent(Expression* expression) : word(expression ? reinterpret_cast<uintptr_t>(expression) | 1 : 0) {}
    /// Constructor; the operator owning a root (null: detached)
    ExpressionParent(Operator* op) : word(reinterpret_cast<uintptr_t>(op)) {}

    /// Is the parent an expression?
    bool isExpression() const { return word & 1; }
    /// The parent expression, or null
    Expression* getExpression() const { return isExpression() ? reinterpret_cast<Expression*>(word & ~uintptr_t(1)) : nullptr; }
    /// The owning operator of a root, or null
    Operator* getOperator() const { return isExpression() ? nullptr : reinterpret_cast<Operator*>(word); }
    /// Is it detached?
    bool isNull() const { return !word; }
    /// Comparison
    bool operator==(const ExpressionParent& other) const { return word == other.word; }
};
//---------------------------------------------------------------------------
/// Runs function() directly, or on a fresh large stack when the calling
/// frame lies below the thread's stack limit. Recursive walks over
/// expression and operator trees call their children through it.
template <typename Function>
decltype(auto) callStackGuarded(Function&& function) {
    if (isStackLow()) return callWithLargeStack(std::forward<Function>(function));
    return function();
}
//---------------------------------------------------------------------------
/// A scalar computation of a logical plan: one node of an expression tree.
/// Caches its structural hash with the property bits and its estimate, and
/// knows the slot that owns it and its parent. Invariant: when the valid bit
/// of a node is clear, the valid bits of all its ancestors are clear.
class Expression {
    protected:
    /// The result type
    TypeWord type;
    /// The cached estimate
    std::shared_ptr<ColumnEstimate> estimate;

    /// A computed constant as the value to fold into, or none when it is too
    /// long to be kept in the plan: the statement then computes it when it
    /// runs, in memory that is the statement's and is given back after it
    static std::optional<Value> foldedValue(std::optional<Value> value);

    private:
    /// The cached hash
    mutable uint64_t hash = 0;
    /// The cached property bits
    mutable ExpressionFlags flags = 0;
    /// The slot owning the expression; null when held by a plain owning pointer or detached
    ExpressionPtr* ownerSlot = nullptr;
    /// The parent link
    ExpressionParent parent;

    friend class ExpressionPtr;

    /// The walk behind forEachIURef
    bool walkIURefs(bool (*action)(void* state, IURefExpression& ref), void* state) const;

    public:
    /// Constructor; detached, hash invalid
    explicit Expression(TypeWord type = 0) : type(type) {}
    /// Destructor
    virtual ~Expression();

    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // The operations every kind implements

    /// The structural hash and the property bits (isValid set); cached by updateHash
    virtual ExpressionHash computeHash() const = 0;
    /// The value when computable at plan time; cheap bounds the work on long
    /// operand lists. May raise RuntimeException.
    virtual std::optional<Value> evaluateConstant(bool cheap) const = 0;
    /// The kind
    virtual ExpressionKind getKind() const = 0;
    /// A deep copy; with a replacer every IU reference of the copy is the
    /// replacer's result for the reference it copies
    virtual std::unique_ptr<Expression> clone(IURefReplacer* replacer) const = 0;
    /// The distribution estimate of the result, cached on first use
    virtual std::shared_ptr<ColumnEstimate> getEstimate(EstimationContext* context) = 0;
    /// The hash the expression would have with every IU replaced by its image
    virtual uint64_t hashWithMapping(IUMapper& mapper) const = 0;
    /// Same kind, type, fields and equal children?
    virtual bool equals(const Expression& other) const = 0;
    /// As equals, with the IUs of other mapped onto those of this tree
    virtual bool equalsWithMapping(const Expression& other, IUMapper& mapper) const = 0;
    /// The slot of a child, or null past the last child
    virtual ExpressionPtr* getChildSlot(uint32_t index) = 0;
    /// Rebind every IU reference of the tree to the image of its IU
    virtual void remapIUs(IUMapper& mapper) = 0;
    /// Simplify in place; may replace the whole expression through self.
    /// mode 0 is the ordinary context, mode 2 a condition where NULL counts as false.
    virtual void simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode) = 0;
    /// A copy when every referenced IU is produced inside the tree of root, else null
    virtual std::unique_ptr<Expression> cloneIfIUsAvailable(Operator* root) const;
    /// Recompute the type from the children; did it change?
    virtual bool updateType() = 0;
    /// Read the kind's own keys and set the type
    virtual void deserialize(PlanReader& reader, const JSONValue& object) = 0;
    /// Write the expression as a compact JSON object
    virtual void serialize(PlanWriter& writer) const = 0;

    // Stack-guarded forms of the recursive operations, for calls on children

    /// clone through callStackGuarded
    std::unique_ptr<Expression> cloneGuarded(IURefReplacer* replacer) const;
    /// evaluateConstant through callStackGuarded
    std::optional<Value> evaluateConstantGuarded(bool cheap) const;
    /// getEstimate through callStackGuarded
    std::shared_ptr<ColumnEstimate> getEstimateGuarded(EstimationContext* context);
    /// hashWithMapping through callStackGuarded; a volatile expression gives its own hash
    uint64_t hashWithMappingGuarded(IUMapper& mapper) const;
    /// equals through callStackGuarded; distinct volatile expressions are never equal
    bool equalsGuarded(const Expression& other) const;
    /// equalsWithMapping through callStackGuarded; distinct volatile expressions are never equal
    bool equalsWithMappingGuarded(const Expression& other, IUMapper& mapper) const;
    /// remapIUs through callStackGuarded
    void remapIUsGuarded(IUMapper& mapper);
    /// simplify through callStackGuarded
    void simplifyGuarded(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);
    /// serialize through callStackGuarded
    void serializeGuarded(PlanWriter& writer) const;

    // Shared services

    /// The result type
    TypeWord getType() const { return type; }
    /// Set the result type; invalidates when it changes
    void setType(TypeWord newType);
    /// Fill the cached hash and bits when invalid. A volatile expression
    /// hashes by its identity, as it equals no other expression.
    void updateHash() const;
    /// The structural hash (brought up to date first)
    uint64_t getHash() const;
    /// The property bits (brought up to date first)
    ExpressionFlags getFlags() const;
    /// Is the expression constant?
    bool isConstant() const { return getFlags() & expressionflags::isConstant; }
    /// Is the expression volatile?
    bool isVolatile() const { return getFlags() & expressionflags::isVolatile; }
    /// Is the expression strict?
    bool isStrict() const { return getFlags() & expressionflags::isStrict; }
    /// Is the expression strict as the operand of another? IS NOT NULL and
    /// AND carry the strict bit as conditions that cannot be TRUE over a
    /// NULL, yet yield FALSE there, which an enclosing operation may turn
    /// into TRUE
    bool isStrictOperand() const;
    /// Is the cached hash up to date? (Does not compute it.)
    bool hasValidHash() const { return flags & expressionflags::isValid; }
    /// Clear the valid bit here and up the parent chain, stopping at the first invalid ancestor
    void invalidate();

    /// The owning slot, or null
    ExpressionPtr* getOwnerSlot() const { return ownerSlot; }
    /// The parent link
    ExpressionParent getParent() const { return parent; }
    /// The parent expression, or null
    Expression* getParentExpression() const { return parent.getExpression(); }
    /// The operator at the top of the parent chain, or null
    Operator* getOperator() const;

    /// The cached estimate, possibly empty
    const std::shared_ptr<ColumnEstimate>& getCachedEstimate() const { return estimate; }
    /// Empty the cached estimate
    void resetEstimate();
    /// Replace the cached estimate
    void setEstimate(std::shared_ptr<ColumnEstimate> newEstimate);

    /// Replace the expression in self by its constant value (NULL as false
    /// in mode 2) or, when evaluation fails, by an error expression; was it replaced?
    bool foldToConstant(ExpressionPtr& self, int32_t mode, bool cheap);
    /// evaluateConstant; errors give no value unless letErrorsThrough
    std::optional<Value> tryEvaluateConstant(bool letErrorsThrough, bool cheap) const;

    /// Call predicate(IURefExpression&) for every reference in the tree
    /// (bool result); false stops the walk and is returned
    template <typename Predicate>
    bool forEachIURef(Predicate&& predicate) const {
        using Target = std::remove_reference_t<Predicate>;
        return walkIURefs([](void* state, IURefExpression& ref) -> bool { return (*static_cast<Target*>(state))(ref); }, const_cast<void*>(static_cast<const void*>(&predicate)));
    }
    /// Insert the IU of every reference in the tree into set
    void collectIUs(IUSet& set) const;
    /// The IUs the tree references
    IUSet getIUs() const;

    /// Write the JSON form, a newline, and flush
    void dump(OutputStream& out) const;
    /// Write the JSON form to standard error
    void dump() const;
};
//---------------------------------------------------------------------------
/// The owning pointer of an expression: keeps the pointee's owner slot
/// pointing at the ExpressionPtr that holds it
class ExpressionPtr {
    /// The expression
    Expression* expression = nullptr;

    /// Deletes an expression; deep trees are deleted without a recursion
    /// as deep as they are
    static void destroy(Expression* e);
    /// Take e as own with a parent
    void adopt(Expression* e, ExpressionParent parent) {
        expression = e;
        if (e) {
            e->ownerSlot = this;
            e->parent = parent;
        }
    }

    public:
    /// Constructor; empty
    ExpressionPtr() = default;
    /// Constructor; takes e and gives it the parent
    ExpressionPtr(ExpressionParent parent, std::unique_ptr<Expression> e) { adopt(e.release(), parent); }
    /// Move constructor; the parent stays, the source becomes empty
    ExpressionPtr(ExpressionPtr&& other) noexcept : expression(std::exchange(other.expression, nullptr)) {
        if (expression) expression->ownerSlot = this;
    }
    /// Move assignment; deletes the previous expression
    ExpressionPtr& operator=(ExpressionPtr&& other) noexcept;
    /// Destructor; deletes the expression
    ~ExpressionPtr() { destroy(expression); }

    ExpressionPtr(const ExpressionPtr&) = delete;
    ExpressionPtr& operator=(const ExpressionPtr&) = delete;

    /// The expression
    Expression* get() const { return expression; }
    /// Member access
    Expression* operator->() const { return expression; }
    /// Dereference
    Expression& operator*() const { return *expression; }
    /// Holds an expression?
    explicit operator bool() const { return expression; }

    /// Delete the expression; the slot becomes empty
    void reset();
    /// Detach the expression (owner slot and parent cleared) and hand it out
    std::unique_ptr<Expression> release();
    /// Delete the previous expression and take e with a parent
    void assign(ExpressionParent parent, std::unique_ptr<Expression> e);
    /// e takes the place and the parent of the held expression, which is deleted
    void replace(std::unique_ptr<Expression> e);
    /// newOne takes the slot with the former parent; the former expression,
    /// if any, is detached into out
    void exchange(std::unique_ptr<Expression> newOne, std::unique_ptr<Expression>& out);
    /// Set the owner slot and parent of the held expression
    void setParent(ExpressionParent parent);
    /// Exchange the expressions; parents stay as they were
    void swap(ExpressionPtr& other);
};
//---------------------------------------------------------------------------
/// Two expressions (the branches of CASE, grouping entries)
struct ExpressionPair {
    /// The first
    ExpressionPtr first;
    /// The second
    ExpressionPtr second;
};
//---------------------------------------------------------------------------
/// The hash term of a collation-aware expression's collation, over all 16 bytes
uint64_t collationHashTerm(const Collation& collation);
/// One plus the sum of (distinct count - 1) over the estimates of the expressions
double combinedDistinctCountOf(EstimationContext* context, Expression* const* expressions, uint32_t count);
/// What evaluating an expression may raise, in the order in which filters
/// are evaluated: nothing, arithmetic errors (overflow, division by zero),
/// or the errors of conversions and functions
enum class ErrorRisk : uint8_t {
    /// References, constants, parameters, comparisons, IN lists, CASE,
    /// COALESCE, NULLIF, GREATEST, LEAST, NULL tests, NOT, AND, OR, BETWEEN,
    /// prefix tests, LIKE with a constant pattern and lookups in JSONB
    /// documents
    None,
    /// Arithmetic, bitwise and shift operations
    Arithmetic,
    /// Anything else: casts, functions, typed accesses
    Conversion
};
/// The highest risk over the expression and its operands
ErrorRisk errorRisk(const Expression& expression);
/// Could evaluating the expression raise an error?
bool mayRaiseError(const Expression& expression);
/// Could leaving the expression unevaluated hide an error: may it raise
/// one, or the computation of an IU it reads? A rewrite that drops the last
/// reader of a computed IU drops the computation with it. With
/// readersElsewhereStay, an IU that a reference outside the expression
/// reads keeps its computation; without, a constant the rewrite leaves may
/// empty the plan around those readers too.
bool skippingMayHideError(const Expression& expression, bool readersElsewhereStay);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
