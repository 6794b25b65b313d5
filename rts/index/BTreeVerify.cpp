#include "rts/index/BTreeVerify.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include <cstring>
#include <string>
#include <unordered_set>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The walk of one check
class TreeChecker {
    /// The keys
    KeyDescription& keys;
    /// The result
    BTreeCheckResult& result;
    /// The pages reached so far
    std::unordered_set<uint64_t> reached;

    public:
    /// Constructor
    TreeChecker(KeyDescription& keys, BTreeCheckResult& result) : keys(keys), result(result) {}

    /// Records a fault unless one was found before; false
    bool fail(const std::string& where, const std::string& what) {
        if (result.fault.empty()) result.fault = where + ": " + what;
        return false;
    }
    /// Checks the node of a reference whose fences must equal the given
    /// ones (null: unchecked); false on a fault
    bool checkNode(PageReference& reference, uint32_t parentLevel, const BTreeNodeView* parent, const std::byte* lowerBound, const std::byte* upperBound);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeCheckResult verifyBTree(BTreeIndexPartition& partition)
// Walks the tree from the root under shared latches, parent before child
{
    BTreeCheckResult result;
    if (partition.root.load() < 2) return result;
    TreeChecker checker(const_cast<KeyDescription&>(*partition.keyLayout), result);
    checker.checkNode(partition.root, ~0u, nullptr, nullptr, nullptr);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
