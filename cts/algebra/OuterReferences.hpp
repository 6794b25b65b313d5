#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/IUSet.hpp"
#include <cstdint>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
class Operator;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Per shared producer (the root of a tree that temp scans read), the
/// operators inside its tree that refer to outer IUs, sorted by address
using SharedAccessorMap = tsl::hopscotch_map<Operator*, std::vector<Operator*>>;
//---------------------------------------------------------------------------
/// The outer references found below one operator (the lowest common
/// ancestor of the referencing operators and the producers of the IUs)
struct OuterReferenceRecord {
    /// The referenced outer IUs
    IUSet ius;
    /// The referencing operators in recording order, never twice in a row
    std::vector<Operator*> referencing;
    /// Links across trees: {later chain element, earlier chain element}
    std::vector<std::pair<Operator*, Operator*>> links;
};
//---------------------------------------------------------------------------
/// The outer references of one optimisation, by lowest common ancestor.
/// Created lazily by the first recording, owned by the optimizer context.
struct OuterReferenceRecords {
    /// The records
    tsl::hopscotch_map<Operator*, OuterReferenceRecord> records;
};
//---------------------------------------------------------------------------
/// What unnesting a dependent join needs, taken from the records
struct DependentJoinInfo {
    /// The outer IUs the join's inputs refer to
    IUSet outerIUs;
    /// The operators that refer to them, sorted by address, each once
    std::vector<Operator*> pinned;
    /// The referring operators inside each tree that a temp scan reaches
    SharedAccessorMap sharedAccessors;
};
//---------------------------------------------------------------------------
/// Under lca: add iu to the referenced IUs and append op unless it is the last referencing operator
void recordOuterReference(OptimizerOptions* context, Operator* lca, IU* iu, Operator* op);
/// Under lca: add iu, append the chain's last element unless it is the last
/// referencing operator, and link each chain element to its predecessor
/// (chain: the referencing operator, then the roots of the trees passed)
void recordOuterReferenceAcrossTrees(OptimizerOptions* context, Operator* lca, IU* iu, Operator* const* chain, uint32_t length);
/// Is there a record under op?
bool hasDependentJoinInfo(const OptimizerOptions& context, Operator* op);
/// Removes the record under join and returns it in the form unnesting uses; requires a record
DependentJoinInfo takeDependentJoinInfo(OptimizerOptions& context, Operator* join);
/// In every record, each referencing operator oldOperator becomes
/// newOperator: the new one took over the old one's references. The links
/// across trees stay as they are
void replaceDependentOperator(OptimizerOptions& context, Operator* oldOperator, Operator* newOperator);
/// Sorts operators by address without repeats, for op to take them: a read
/// temp is replaced by those of its temp scans that lie below op
void normalizeDependentOperators(Operator* op, std::vector<Operator*>& operators);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
