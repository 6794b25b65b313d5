#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AggregationLogic;
class CodeGen;
class ConsumerContext;
class GroupJoin;
struct GroupByKey;
//---------------------------------------------------------------------------
/// What both group-join translators share: the two aggregation logics, the
/// key hash and comparison, the left aggregates with their multiplicity and
/// the values of a left tuple without partner.
///
/// Keys are hashed and compared in the operator's compare types, so that
/// both sides hash alike whatever types their values have. A key pair
/// matches as the equi-join it replaces: with a nullable compare type (the
/// pair came from "is") NULL equals NULL; otherwise a NULL key, and a value
/// that has no image in the compare type, matches nothing.
class GroupJoinRules {
    public:
    /// The operator, not owned
    GroupJoin* op;
    /// The aggregates over the left values, evaluated once per left tuple
    std::unique_ptr<AggregationLogic> leftAggregation;
    /// The aggregates over the right values; groups may be empty
    std::unique_ptr<AggregationLogic> rightAggregation;
    /// The collation of each key pair
    std::vector<Collation> collations;

    /// Constructor; builds the right, then the left aggregation
    explicit GroupJoinRules(GroupJoin& op);
    /// Destructor
    ~GroupJoinRules();
    GroupJoinRules(const GroupJoinRules&) = delete;
    GroupJoinRules& operator=(const GroupJoinRules&) = delete;

    /// Is the group join inner (unmatched left tuples are dropped)?
    bool isInner() const;
    /// The types in which the keys are hashed and compared
    const std::vector<TypeWord>& keyTypes() const;
    /// The key values of one side, cast to the key types; failure receives
    /// the condition of a key that can match nothing (absent: never)
    std::vector<SQLValue> castKeys(const std::vector<GroupByKey>& keys, const std::vector<SQLValue>& values, IRBool& failure) const;
    /// The same for key values given in key order
    std::vector<SQLValue> castKeyValues(const std::vector<SQLValue>& keyValues, IRBool& failure) const;
    /// The hash of key values in the key types
    IRUInt64 hashKeys(CodeGen& codegen, const std::vector<SQLValue>& keys) const;
    /// Branches to mismatch unless the keys are equal pair by pair
    void compareKeys(const std::vector<SQLValue>& a, const std::vector<SQLValue>& b, uint32_t mismatch) const;

    /// Binds the used right key IUs to stored keys (in the key types)
    void bindRightKeys(ConsumerContext& consumer, const std::vector<SQLValue>& keys, IRBool unmatched) const;
    /// Binds the used left key IUs to left key values
    void bindLeftKeys(ConsumerContext& consumer, const std::vector<SQLValue>& keys) const;
    /// Binds the right aggregate IUs to results
    void bindRightAggregates(ConsumerContext& consumer, const std::vector<SQLValue>& results) const;
    /// Computes and binds the left aggregates from a left state row; the
    /// multiplicity is the count of matching right tuples, 1 for an
    /// unmatched tuple of an outer group join
    void bindLeftAggregates(ConsumerContext& consumer, IRBytePtr leftStates) const;

    /// The address offset bytes behind base
    static IRPtr bytesBehind(IRPtr base, uint64_t offset);
    /// A row at base + offset
    static IRBytePtr rowAt(IRPtr base, uint64_t offset);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
