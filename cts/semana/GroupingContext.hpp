#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/semana/AnalyzedExpression.hpp"
#include "cts/semana/WrittenExpression.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class GroupBy;
class IU;
struct GroupByInterningIndex;
struct ParseNode;
//---------------------------------------------------------------------------
/// The grouping and window state of one query block, through which GROUPING,
/// aggregates and window calls register. The query analysis makes one per
/// block that may aggregate, fills the grouping expressions and the named
/// windows, and later builds the block's Window operator from the registry.
///
/// The registry only grows: values, partitions, order groups and operations
/// are appended, never removed. Its entries have no owner until the Window
/// operator adopts them.
struct GroupingContext {
    /// Sets one of the context's flags for its lifetime
    class FlagScope {
        /// The flag
        bool& flag;

        public:
        /// Constructor
        explicit FlagScope(bool& flag) : flag(flag) { flag = true; }
        /// Destructor
        ~FlagScope() { flag = false; }
        FlagScope(const FlagScope&) = delete;
        FlagScope& operator=(const FlagScope&) = delete;
    };
    /// A GROUP BY expression as written, with the number of its grouping value
    struct GroupingExpression {
        /// The written expression (lives in the parse arena)
        const ParseNode* node;
        /// Its grouping value number
        uint32_t value;
    };

    /// The grouping operator of the block (not owned), null until one exists
    GroupBy* groupBy = nullptr;
    /// The operator whose input slot receives the block's GroupBy (not owned)
    Operator* groupParent = nullptr;
    /// The tree below the grouping; the arguments of plain aggregates are
    /// analysed over it, and the operators they need are spliced in here
    OperatorPtr groupInput;
    /// The index through which the GroupBy interns the values its aggregates read
    std::unique_ptr<GroupByInterningIndex> groupValueIndex;
    /// The GROUP BY expressions, found by their structural parse-tree hash
    std::vector<GroupingExpression> groupingExpressions;
    /// Positions in groupingExpressions by the hash of their written form
    ChainedHashIndex<uint32_t> groupingIndex;
    /// The hashes of written forms, of the GROUP BY expressions and of what
    /// was looked up; its column identities are the block's columns
    mutable WrittenExpressionHashes writtenHashes;
    /// The collation of each GROUP BY key with its derivation, by key position
    std::vector<CollationInfo> keyCollations;
    /// The keys written as a bare column reference: input IU to key position
    tsl::hopscotch_map<const IU*, uint32_t> columnKeys;
    /// The block's select list (a List of Target nodes, or null), read by GROUP BY positions and names
    const ParseNode* selectList = nullptr;
    /// The WINDOW-clause definitions: folded name to the specification node
    tsl::hopscotch_map<std::string, const ParseNode*> namedWindows;
    /// The values the window operator computes before it sorts
    std::vector<ExpressionPtr> windowValues;
    /// The window partitions with their order groups and operations
    std::vector<WindowPartition> windowPartitions;
    /// Numbers of values, partitions, order groups and operations by hash;
    /// each lookup checks the numbers against the list it searches
    ChainedHashIndex<uint32_t> registryIndex;
    /// Are the arguments of an aggregate being analysed?
    bool inAggregate = false;
    /// Are the arguments of a window call being analysed?
    bool inWindowFunction = false;
    /// Did a column outside the grouping come before the block had a GroupBy?
    bool ungroupedColumnSeen = false;

    /// Constructor
    GroupingContext();
    /// Destructor
    ~GroupingContext();

    /// Puts a new static GroupBy into the input slot of the group parent; the
    /// tree that slot held becomes the group input
    void createStaticGroupBy();
    /// Files a GROUP BY expression under its grouping value number
    void addGroupingExpression(const ParseNode& node, uint32_t value);
    /// The grouping value number of an expression written as node, or -1;
    /// parentheses around node do not count, nor does the spelling of names
    /// and strings (sameWrittenExpression)
    int64_t findGroupingExpression(const ParseNode& node) const;
    /// The expression inside any parentheses around node
    static const ParseNode& withoutParentheses(const ParseNode& node);
    /// The number of a window value equal to the expression in slot; a new
    /// one takes the expression out of the slot, an existing one leaves it
    uint32_t addWindowValue(ExpressionPtr& slot);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
