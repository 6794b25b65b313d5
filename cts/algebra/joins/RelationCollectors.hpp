#pragma once
//---------------------------------------------------------------------------
#include "infra/util/BitSet.hpp"
#include "infra/util/IndexSet.hpp"
#include <cstdint>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class IURefExpression;
class Join;
class Operator;
//---------------------------------------------------------------------------
// The join-region code numbers the relations of a region (the operators
// below its joins and selections, each cut from its parent so that it tops
// its own link-cut component) and describes predicates by the relations
// they reference. The collectors below are callbacks for
// Expression::forEachIURef: each holds one pointer to a capture record of
// its caller and maps every referenced IU to its relation, the top of its
// producer's component.
//---------------------------------------------------------------------------
/// The numbers of the relations of a region, by relation operator
using RelationIndexMap = tsl::hopscotch_map<Operator*, uint32_t>;
//---------------------------------------------------------------------------
/// Adds a relation number below 64 to a one-word set
inline void addRelation(BitSet64& set, uint32_t index) { set.word |= uint64_t(1) << (index % 64); }
/// Adds a relation number below 128 to a two-word set
inline void addRelation(BitSet128& set, uint32_t index) { (index < 64 ? set.low : set.high) |= uint64_t(1) << (index % 64); }
/// Adds a relation number to a growable set
inline void addRelation(DynamicBitSet& set, uint32_t index) { set.insert(index); }
/// Adds a relation number to a sparse set
inline void addRelation(IndexSet& set, uint32_t index) { set.insert(index); }
//---------------------------------------------------------------------------
/// The relation of the referenced IU (null for an IU without producer)
Operator* relationOfReference(const IURefExpression& ref);
/// The number of a relation; an absent relation is entered as number 0
uint32_t enterRelation(RelationIndexMap& relations, Operator* relation);
/// Does the relation (cut from its parent) lie in the join's left input?
bool isRelationInLeftInput(Join& join, Operator* relation);
//---------------------------------------------------------------------------
/// Adds the number of every referenced IU's relation to a node set
template <typename NodeSet>
struct RelationSetCollector {
    /// The caller's record
    struct Capture {
        /// The set to fill
        NodeSet* target;
        /// The relation numbers
        RelationIndexMap* relations;
    };
    /// The record
    Capture* capture;

    /// One referenced IU
    bool operator()(IURefExpression& ref) const {
        addRelation(*capture->target, enterRelation(*capture->relations, relationOfReference(ref)));
        return true;
    }
};
//---------------------------------------------------------------------------
/// Adds the number of every referenced IU's relation that lies in a join's left input to a node set
template <typename NodeSet>
struct LeftRelationSetCollector {
    /// The caller's record
    struct Capture {
        /// The left-side set to fill
        NodeSet* leftSide;
        /// The join whose left input counts
        Join* join;
        /// The relation numbers
        RelationIndexMap* relations;
    };
    /// The record
    Capture* capture;

    /// One referenced IU
    bool operator()(IURefExpression& ref) const {
        Operator* relation = relationOfReference(ref);
        if (relation && isRelationInLeftInput(*capture->join, relation)) addRelation(*capture->leftSide, enterRelation(*capture->relations, relation));
        return true;
    }
};
//---------------------------------------------------------------------------
/// Appends the number of every referenced IU's relation to a list unless it
/// equals the last entry. An IU from outside the numbered relations (a
/// correlated IU of an enclosing query) adds nothing: it is constant there.
struct RelationListCollector {
    /// The caller's record
    struct Capture {
        /// The list to fill
        std::vector<uint32_t>* target;
        /// The relation numbers
        const RelationIndexMap* relations;
    };
    /// The record
    Capture* capture;

    /// One referenced IU
    bool operator()(IURefExpression& ref) const;
};
//---------------------------------------------------------------------------
/// Does the operator contribute nothing but one row: exactly one tuple, a
/// scan or a group by, and none of its IUs used?
bool isDroppableSingleRow(Operator* op);
/// Does every IU of the set come from the given input of op (none from op itself)? True for none.
bool allIUsFromInput(const IUSet& ius, Operator* op, Operator* input);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
