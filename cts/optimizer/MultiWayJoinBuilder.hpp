#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The working record of one introduction of a multi-way join: the inputs
/// of a group of inner joins with the group's combined condition, taken
/// apart into equivalence classes of keys and residual predicates, ordered
/// for evaluation and finally made into one MultiWayJoin. An input's
/// position is its input number.
class MultiWayJoinBuilder {
    public:
    /// One input taking part in an equivalence class
    struct ClassMember {
        /// The input number
        uint32_t input;
        /// The key: one part per key class merged into the equivalence class
        std::vector<MultiWayJoin::KeyPart> key;
    };
    /// A join attribute: the inputs whose keys must be equal, each input at
    /// most once, every key with the same number of parts
    using EquivalenceClass = std::vector<ClassMember>;

    /// The context of the optimisation (estimates)
    OptimizerOptions& context;
    /// The inputs in collection order; some may be wrapped in new selections
    std::vector<OperatorPtr> inputs;
    /// The classes, in formation order until orderEquivalenceClasses
    std::vector<EquivalenceClass> equivalenceClasses;
    /// The predicates that are no key equalities, in conjunct order
    std::vector<ExpressionPtr> residuals;

    /// Constructor; numbers the inputs, takes the condition apart into key
    /// equalities and residuals and forms the equivalence classes. Further
    /// expressions of one input in a class become selections on that input.
    MultiWayJoinBuilder(OptimizerOptions& context, std::vector<OperatorPtr> inputs, ExpressionPtr condition);
    /// Destructor
    ~MultiWayJoinBuilder();
    MultiWayJoinBuilder(const MultiWayJoinBuilder&) = delete;
    MultiWayJoinBuilder& operator=(const MultiWayJoinBuilder&) = delete;

    /// Puts the classes in evaluation order, greedily by the distinct key
    /// values each adds to the inputs placed so far, every class after the
    /// first sharing an input with a placed one; sorts the members of the
    /// first class by the distinct values of their keys, fewest first
    void orderEquivalenceClasses();
    /// The multi-way join over the inputs, classes and residuals, which it
    /// takes; an input's keys follow the order of its classes
    OperatorPtr createOperator();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
