#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include <utility>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUEquivalence;
//---------------------------------------------------------------------------
/// What one unnesting of a dependent join shares: the join, the outer IUs
/// that must be replaced below it (the required IUs), the domain of their
/// values once a scan of it was needed, and the rewrites of shared producers
class UnnestingContext {
    public:
    /// The join being unnested
    Operator* join;
    /// The pinned operators of each shared producer's tree; owned by the dependent-join record
    CorrelatedUsersByRoot* usersByRoot;
    /// The outer IUs; their id order is the order of every per-IU loop
    IUSet requiredIUs;
    /// The domain of the required IUs, empty until the first domain scan
    OperatorPtr domain;
    /// Per rewritten shared producer: {required IU, its substitute} in required-IU order
    tsl::hopscotch_map<Operator*, std::vector<std::pair<IU*, IU*>>> sharedResults;
    /// The iterations whose recursive step is being rewritten: their increment
    /// scans deliver the required IUs and must be rewritten themselves
    std::vector<Operator*> rewrittenIterations;

    /// Constructor
    UnnestingContext(Operator* join, CorrelatedUsersByRoot* usersByRoot, IUSet requiredIUs);
    /// Destructor; deletes a domain not yet handed to the join
    ~UnnestingContext();
    UnnestingContext(const UnnestingContext&) = delete;
    UnnestingContext& operator=(const UnnestingContext&) = delete;

    /// The last step of unnesting: moves a domain into the join's magic slot
    /// and returns the conjunction of "r IS NOT DISTINCT FROM substitute of r"
    /// over the required IUs (TRUE for none)
    ExpressionPtr makeJoinCondition(IUEquivalence& equivalence, OperatorPtr& magic);
};
//---------------------------------------------------------------------------
/// The state of the IU substitution pass of one unnesting: the equivalence
/// classes of IUs learned from equality predicates (a pointer-keyed
/// union-find without ranks) and the substitutions decided so far. A copy
/// shares the context and the classes but starts without substitutions.
class IUEquivalence {
    /// The unnesting, shared by all copies
    UnnestingContext* context;
    /// Each IU of a class mapped to its parent in the class; null for the representative
    tsl::hopscotch_map<IU*, IU*> representatives;
    /// The IU that replaces the key above the current point of the rewrite
    tsl::hopscotch_map<IU*, IU*> substitutions;

    public:
    /// Constructor
    explicit IUEquivalence(UnnestingContext* context);
    /// Copy constructor; same context and classes, no substitutions
    IUEquivalence(const IUEquivalence& other);
    /// Destructor
    ~IUEquivalence();
    IUEquivalence& operator=(const IUEquivalence&) = delete;

    /// A new equivalence of the same context that knows no class: for the
    /// input of an operator whose rows depend on other input rows (a window,
    /// a limit, the rows a single join counts), where an equality that holds
    /// for the rows above the operator does not hold for the rows it reads
    IUEquivalence withoutClasses() const;
    /// Takes over other's substitute of every required IU
    void adoptSubstitutions(const IUEquivalence& other);
    /// The unnesting
    UnnestingContext* getContext() const { return context; }
    /// The representative of iu's class; an absent IU is added as its own
    /// class with insert, else null is returned
    IU* findRepresentative(IU* iu, bool insert);
    /// The recorded substitute, or iu itself
    IU* substitute(IU* iu) const;
    /// Records (or overwrites) the substitute of iu
    void setSubstitution(IU* iu, IU* replacement);
    /// Unites the classes of the IUs compared by the equalities of a
    /// conjunctive predicate: "=" or "is" between IU references whose types
    /// differ at most in nullability
    void addPredicateEqualities(const Expression* predicate);
    /// The first step of every rewrite: the operator in slot leaves the
    /// pinned list; with no pinned operator left, every required IU is
    /// replaced by an equivalent IU produced inside the subtree when that is
    /// possible for all of them (true: the subtree stays as it is)
    bool tryReplace(OperatorPtr& slot, std::vector<Operator*>& pinned);
    /// Does the subtree read the increment of an iteration whose recursive
    /// step is being rewritten? Its rows are those of each outer row apart,
    /// so neither an equivalent IU nor leaving it alone replaces the outer IUs
    bool readsRewrittenIncrement(Operator* subtree) const;
    /// A new temp scan over the domain (a group by over the required IUs,
    /// made by the first call); each required IU is replaced by its column
    OperatorPtr makeDomainScan();
    /// The rewrite of a leaf in slot: unless tryReplace settles it, the leaf
    /// is joined (inner, condition TRUE) with a new domain scan on the left,
    /// whose columns replace the required IUs
    void rewriteLeaf(OperatorPtr& slot, std::vector<Operator*>& pinned);
    /// Rewrites the shared producer in producerSlot once per unnesting and
    /// takes over the substitutions of that rewrite
    void rewriteSharedProducer(OperatorPtr& producerSlot);
    /// Folds the equivalences under which a join (held by joinSlot) rewrote
    /// its two inputs back into this one: each required IU takes the
    /// substitute of the side whose IUs the join outputs (the preserved one
    /// where only one is), and the join
    /// condition compares it with the other side's substitute ("is"). A full
    /// outer join outputs rows of either side: a map above it (in joinSlot)
    /// takes each substitute from the side its marker says is present.
    void mergeJoinSides(OperatorPtr& joinSlot, IUEquivalence& leftSide, IUEquivalence& rightSide);
};
//---------------------------------------------------------------------------
/// Maps each IU onto its substitute in an equivalence
class IUSubstitutionMapper : public IUMapper {
    /// The equivalence
    const IUEquivalence& equivalence;

    public:
    /// Constructor
    explicit IUSubstitutionMapper(const IUEquivalence& equivalence) : equivalence(equivalence) {}
    /// The substitute
    IU* map(IU* iu) override { return equivalence.substitute(iu); }
};
//---------------------------------------------------------------------------
/// A new "left IS NOT DISTINCT FROM right" over two IUs
ExpressionPtr makeIsComparison(IU* left, IU* right);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
