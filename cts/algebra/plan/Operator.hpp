#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OptimizerPhase.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CorrelationMap;
class Expression;
class ExpressionPtr;
class FunctionalDependencies;
class IU;
class IUEquivalence;
class IUMapping;
class JSONValue;
class Operator;
class OutputStream;
class PlanReader;
class PlanWriter;
class TreeComparisonState;
struct OperatorHashMap;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The kinds of logical operators; the values are stable
enum class OperatorKind : uint8_t {
    AnalyzePlan = 0,
    ArrayUnnest = 1,
    AssertSingle = 2,
    CSVScan = 3,
    CSVWriter = 4,
    ContinuousViewScan = 5,
    Delete = 6,
    EarlyProbe = 7,
    FileOutput = 8,
    GenerateSeries = 9,
    GroupBy = 10,
    GroupJoin = 11,
    InlineTable = 12,
    Insert = 13,
    Iteration = 14,
    IterationIncrementScan = 15,
    Join = 16,
    JsonArrayElements = 17,
    KMeans = 18,
    Map = 19,
    MultiWayJoin = 20,
    TempScan = 21,
    RegexSplit = 22,
    Sample = 23,
    Select = 24,
    SetOperation = 25,
    Sort = 26,
    StreamScan = 27,
    SystemTableScan = 28,
    TableScan = 29,
    Temp = 30,
    TestDataTable = 31,
    Update = 32,
    Window = 33
};
/// The number of operator kinds
inline constexpr unsigned operatorKindCount = 34;
/// The plan name of a kind ("groupjoin"), null past the last kind
const char* operatorKindName(unsigned kind);
//---------------------------------------------------------------------------
/// How an operator holds its inputs
enum class OperatorShape : uint8_t {
    /// Inputs are enumerated through getInputSlot until it yields null
    Nary = 0,
    /// One input
    Unary = 1,
    /// A left and a right input
    Binary = 2,
    /// A leaf of the operator tree
    Scan = 3
};
//---------------------------------------------------------------------------
/// Owning pointer to an operator, used for input slots and working
/// variables. Placing an operator under a parent sets its parent and links it
/// into the parent's link-cut tree; removing it cuts that link. Moving the
/// pointer itself touches neither.
class OperatorPtr {
    friend void replaceOperator(OperatorPtr& slot, OperatorPtr replacement);

    /// The operator
    Operator* op = nullptr;

    /// Cuts the operator from its parent when it has one, then deletes it
    static void destroy(Operator* op);

    public:
    /// Constructor; empty
    OperatorPtr() = default;
    /// Constructor; takes a released operator without parent (a root or working variable)
    explicit OperatorPtr(Operator* released) : op(released) {}
    /// Constructor; takes a released operator and links it under parent (when not null)
    OperatorPtr(Operator* parent, Operator* released) { link(parent, released); }
    /// Move constructor; the parent stays
    OperatorPtr(OperatorPtr&& other) noexcept : op(other.op) { other.op = nullptr; }
    /// Move assignment; destroys the held operator, the parent of the taken one stays
    OperatorPtr& operator=(OperatorPtr&& other) noexcept;
    /// Destructor; cuts the operator from its parent, then deletes it
    ~OperatorPtr() { destroy(op); }
    OperatorPtr(const OperatorPtr&) = delete;
    OperatorPtr& operator=(const OperatorPtr&) = delete;

    /// Takes a released operator into the empty slot: sets its parent and, when
    /// the parent is not null, links it and runs the parent's propagation
    void link(Operator* parent, Operator* released);
    /// Destroys the held operator (as the destructor) and clears the slot
    void reset();
    /// Cuts the operator when parented, clears its parent and hands it out
    Operator* release();
    /// Destroys the held operator, then links a released one under parent
    void assign(Operator* parent, Operator* released);
    /// Moves the held operator under another parent (or none)
    void setParent(Operator* parent);
    /// Exchanges the pointers only; the caller re-places both operators
    void swap(OperatorPtr& other) noexcept { std::swap(op, other.op); }

    /// The operator
    Operator* get() const { return op; }
    /// The operator
    Operator* operator->() const { return op; }
    /// The operator
    Operator& operator*() const { return *op; }
    /// Is an operator held?
    explicit operator bool() const { return op; }
};
//---------------------------------------------------------------------------
/// A weak reference to an operator, linked into the target's reference list
/// and cleared when the target dies
class OperatorRef {
    friend class Operator;

    /// The previous record in the target's list
    OperatorRef* previous = nullptr;
    /// The next record in the target's list
    OperatorRef* next = nullptr;
    /// The target
    Operator* target = nullptr;
    /// The operator that holds this reference
    Operator* owner = nullptr;

    /// Unlinks the record from its target's list
    void unlink();
    /// Takes other's place in its target's list (this record is unlinked)
    void takePlaceOf(OperatorRef& other) noexcept;

    public:
    /// Constructor
    explicit OperatorRef(Operator* owner = nullptr) : owner(owner) {}
    /// Move constructor; takes the other's place in the target's list and its owner
    OperatorRef(OperatorRef&& other) noexcept : owner(other.owner) { takePlaceOf(other); }
    /// Move assignment; unlinks this record, then takes the other's place and owner
    OperatorRef& operator=(OperatorRef&& other) noexcept;
    /// Destructor; unlinks the record
    ~OperatorRef() { unlink(); }
    OperatorRef(const OperatorRef&) = delete;
    OperatorRef& operator=(const OperatorRef&) = delete;

    /// Retargets the reference; a null target leaves it unlinked
    void set(Operator* newTarget);
    /// Unlinks the reference and clears it
    void reset();
    /// The target, null when none
    Operator* get() const { return target; }
    /// The holder
    Operator* getOwner() const { return owner; }
    /// Sets the holder
    void setOwner(Operator* newOwner) { owner = newOwner; }
};
//---------------------------------------------------------------------------
/// The base of every logical algebra operator. Each operator owns its inputs
/// through OperatorPtr slots and knows its parent; a link-cut forest over the
/// tree answers path questions in amortised logarithmic time. A tree is used
/// by one thread at a time; even the path queries restructure the forest.
class Operator {
    friend class CorrelationMap;
    friend class OperatorPtr;
    friend class OperatorRef;

    /// The operator whose input slot owns this one
    Operator* parent = nullptr;
    /// Auxiliary-tree parent, or the path-parent at the root of an auxiliary tree
    Operator* linkUp = nullptr;
    /// Auxiliary-tree child on the deeper side
    Operator* deeper = nullptr;
    /// Auxiliary-tree child on the shallower side
    Operator* shallower = nullptr;
    /// Estimated number of output tuples; -1.0 means no estimate
    double cardinality = -1.0;
    /// The barrier operator directly above that guards this operator
    Operator* barrier = nullptr;
    /// May the outer join directly above NULL-extend this operator's output?
    bool nullSupplied = false;
    /// Aggregate of the auxiliary subtree: minimum cardinality
    double pathMinCardinality = -1.0;
    /// Aggregate of the auxiliary subtree: a barrier
    Operator* pathBarrier = nullptr;
    /// Aggregate of the auxiliary subtree: some node is null-supplied
    bool pathNullSupplied = false;

    protected:
    /// Is this operator a barrier for its inputs?
    bool barrierFlag = false;
    /// Does this operator NULL-extend inputs?
    bool outerJoinFlag = false;

    private:
    /// Cached functional dependencies, null when not computed
    std::unique_ptr<FunctionalDependencies> functionalDependencies;
    /// Head of the list of references targeting this operator
    OperatorRef* references = nullptr;
    /// The correlation record that names this operator, told when it dies; null when none
    CorrelationMap* correlationRecord = nullptr;

    /// Is this node the root of its auxiliary tree?
    bool isAuxiliaryRoot() const { return !linkUp || (linkUp->deeper != this && linkUp->shallower != this); }
    /// Recomputes the path aggregates from the own values and both children
    void updateAggregates();
    /// Rotates this node above its auxiliary parent
    void rotate();
    /// Splays this node to the root of its auxiliary tree
    void splay();
    /// Makes the path from the root to this node preferred; returns the last path-parent reached
    Operator* accessPath();
    /// Links this cut operator below its parent in the forest, without propagation
    void linkForest(Operator* newParent);
    /// Runs the propagation of this operator's marks after a link below it
    void propagateAfterLink();
    /// Is the operator linked below a parent in the forest?
    bool isLinked();
    /// Changes the own marks or cardinality through change(), refreshing the aggregates
    template <typename Change>
    void changeOwnValues(Change&& change);
    /// Runs query with this operator as the root of its link-cut tree: cut
    /// before when linked, linked again (with propagation) after
    template <typename Query>
    auto withPathFrom(Query&& query);

    public:
    /// Constructor
    Operator();
    /// Destructor; clears every reference targeting this operator
    virtual ~Operator();
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    /// Structural hash of the subtree; records the hash of every visited operator in records (may be null)
    virtual uint64_t hash(OperatorHashMap* records) const;
    /// Structural equality under IU renaming; result is the mapping of other's IUs onto this tree's, empty when not equal
    virtual void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const = 0;
    /// At most one tuple (exactlyOne false) or exactly one tuple (exactlyOne true)?
    virtual bool producesSingleTuple(bool exactlyOne) = 0;
    /// The functional dependencies, computed on first use and cached
    virtual const FunctionalDependencies* getFunctionalDependencies() = 0;
    /// The stored cardinality, computed and stored when there is none
    virtual double estimateCardinality(OptimizerOptions& context) = 0;
    /// One phase of logical optimisation; may replace itself by writing into self
    virtual void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) = 0;
    /// The IU substitution pass of dependent-join unnesting; pinned holds the
    /// operators still referring to outer IUs, sorted by address, and each
    /// removes itself when reached (IUEquivalence::tryReplace)
    virtual void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) = 0;
    /// The kind
    virtual OperatorKind getKind() const = 0;
    /// The shape; n-ary unless overridden
    virtual OperatorShape getShape() const;
    /// The input slot of that index, null past the last input
    virtual OperatorPtr* getInputSlot(unsigned index) = 0;
    /// Appends the owning slots of the IUs this operator defines (with onlyUsed, only used ones); the result
    /// tells whose IUs pass through: 0 none, 1 all inputs, 2 the first, 3 the second, 4 the first and second
    virtual int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) = 0;
    /// Appends every expression slot of the operator
    virtual void collectExpressions(std::vector<ExpressionPtr*>& expressions) = 0;
    /// Marks the inputs this operator NULL-extends
    virtual void propagateOuterJoin();
    /// Marks the inputs predicates must not be pushed into
    virtual void propagateBarrier() = 0;
    /// The cardinality of the operator itself; the stored one unless overridden
    virtual double baseCardinality();
    /// The output cardinality
    virtual double outputCardinality();
    /// How much data the subtree changes: 0 none, 1 little, 2 much
    virtual uint32_t modificationLevel();
    /// Appends each produced IU that is nullable while the expression or
    /// source it is computed from is not; nothing unless overridden
    virtual void collectNarrowableIUs(std::vector<IU*>& narrowable);
    /// Reads the kind's fields
    virtual void deserialize(PlanReader& reader, const JSONValue& object) = 0;
    /// Writes the operator header and the kind's fields
    virtual void serialize(PlanWriter& writer) = 0;

    /// The operator in input slot index, null past the last input or for an empty slot
    Operator* getInput(unsigned index);
    /// The parent, null for a root
    Operator* getParent() const { return parent; }
    /// The stored cardinality
    double getCardinality() const { return cardinality; }
    /// Stores the cardinality and refreshes the path aggregates
    void setCardinality(double value);
    /// Is the output NULL-extended by the outer join above?
    bool isNullSupplied() const { return nullSupplied; }
    /// Marks the output as NULL-extended by the outer join above
    void setNullSupplied();
    /// The barrier operator above, null when none
    Operator* getBarrier() const { return barrier; }
    /// Records the barrier operator above (may be null)
    void setBarrier(Operator* barrierOperator);
    /// Is this operator a barrier for its inputs?
    bool isBarrier() const { return barrierFlag; }
    /// Does this operator NULL-extend inputs?
    bool isOuterJoin() const { return outerJoinFlag; }
    /// Sets the outer-join flag, then propagates it
    void markOuterJoin();
    /// Sets the barrier flag, then propagates it
    void markBarrier();
    /// Clears the outer-join flag and the null-supplied mark of every input
    void clearOuterJoin();
    /// Clears the barrier flag and the barrier of every input
    void clearBarrier();
    /// The cached functional dependencies, null when none
    const FunctionalDependencies* getCachedFunctionalDependencies() const { return functionalDependencies.get(); }
    /// Caches functional dependencies (the operator owns them)
    void cacheFunctionalDependencies(std::unique_ptr<FunctionalDependencies> dependencies);

    /// Root of the link-cut tree containing this operator
    Operator* findRoot();
    /// Lowest common ancestor with another operator of the same tree
    Operator* lowestCommonAncestor(Operator* other);
    /// The input whose subtree contains descendant (a proper descendant)
    Operator* childTowards(Operator* descendant);
    /// Minimum cardinality on the path to descendant, both ends included; this
    /// operator stands in with descendant's value when it has no estimate
    double minCardinalityBetween(Operator* descendant);
    /// Is some operator below this one, down to descendant, null-supplied?
    bool isNullSuppliedBetween(Operator* descendant);
    /// The highest barrier recorded below this operator down to descendant, or null
    Operator* findBarrierBetween(Operator* descendant);
    /// Cuts the link to the parent and clears the own marks; the parent pointer stays
    void cutLink();
    /// Links a cut operator below parent again, with propagation
    void linkToParent(Operator* newParent);
    /// Drops the estimates of this operator and of everything depending on it
    void invalidateEstimates();
    /// Retargets every reference to from onto this operator
    void takeOverReferences(Operator* from);
    /// This operator took over from's expressions: where a correlation
    /// record names from as a user of outer IUs, it names this one
    void takeOverCorrelatedUses(Operator* from);
    /// The first input slot holding input or empty, null when the slots run out first
    OperatorPtr* findInputSlot(Operator* input);
    /// The first reference targeting this operator, null when none
    const OperatorRef* firstReference() const { return references; }
    /// The next reference in a target's list
    static const OperatorRef* nextReference(const OperatorRef* ref) { return ref->next; }

    /// The first temp scan registered on root (the root of a tree): the scan
    /// through which another tree reads this tree's result; null when none
    static Operator* firstTempScan(Operator* root);

    /// Writes the subtree's plan JSON and a newline
    void dump(OutputStream& out);
    /// Writes the subtree's plan JSON to standard error
    void dump();

    /// producesSingleTuple, continued on a fresh stack when the stack is low
    bool producesSingleTupleGuarded(bool exactlyOne);
    /// getFunctionalDependencies, continued on a fresh stack when the stack is low
    const FunctionalDependencies* getFunctionalDependenciesGuarded();
    /// estimateCardinality, continued on a fresh stack when the stack is low
    double estimateCardinalityGuarded(OptimizerOptions& context);
    /// optimize of the slot's operator, continued on a fresh stack when the stack is low
    static void optimizeGuarded(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& slot);
    /// rewriteIUs of the slot's operator, continued on a fresh stack when the stack is low
    static void rewriteIUsGuarded(IUEquivalence& equivalence, OperatorPtr& slot, std::vector<Operator*>& pinned);
    /// a's equals with b, continued on a fresh stack when the stack is low
    static void equalsGuarded(std::optional<IUMapping>& result, const Operator* a, const Operator* b, TreeComparisonState& state);
    /// Hash of op, continued on a fresh stack when the stack is low; records it in records (may be null) when absent
    static uint64_t hashCached(const Operator* op, OperatorHashMap* records);
    /// Last step of every equals: pairs self with other and hands the mapping on
    static void finishEquals(std::optional<IUMapping>& result, TreeComparisonState& state, const Operator* self, const Operator* other, std::optional<IUMapping>&& mapping);
};
//---------------------------------------------------------------------------
/// Replaces the operator in slot by replacement: estimates invalidated,
/// references taken over, the old operator destroyed
void replaceOperator(OperatorPtr& slot, OperatorPtr replacement);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
