/*
 * Implements a search tree whose nodes are shared between sets by reference count and copied on
 * change. A lookup walks from the root to one leaf; a change records that walk, replaces the
 * shared nodes along it by private copies and only then writes. Full nodes split and underfull
 * ones borrow or merge, working back up the recorded path. Each key in an inner node is an
 * inclusive upper bound for the subtree on its left, which descents, iteration and rebalancing
 * rely on. The root is null exactly when the count is zero.
 */
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "infra/util/SmallVector.hpp"
#include <cstring>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The marker word of an inner node
constexpr uint64_t innerMarker = 1;
/// The most elements of a leaf
constexpr uint32_t leafCapacity = 8;
/// The most keys of an inner node
constexpr uint32_t innerCapacity = 3;
//---------------------------------------------------------------------------
/// The search key of an IU: its id's low 32 bits
uint32_t keyOf(const IU* iu) { return static_cast<uint32_t>(iu->id); }
/// The search key of a leaf element
uint32_t elementKey(const IUSet::Node* leaf, uint32_t index) { return keyOf(reinterpret_cast<const IU*>(leaf->words[index])); }
/// A child of an inner node
IUSet::Node* childOf(const IUSet::Node* node, uint32_t index) { return reinterpret_cast<IUSet::Node*>(node->words[2 * index]); }
/// A key of an inner node
uint32_t keyAt(const IUSet::Node* node, uint32_t index) { return static_cast<uint32_t>(node->words[2 * index + 1]); }
/// The child of an inner node that covers key
uint32_t childIndexFor(const IUSet::Node* node, uint32_t key) {
    // The comparison is strict, so a key equal to a separator goes left. With keys 10, 20 and 30,
    // key 20 gives child 1 and key 31 gives child 3, the last child, which has no key of its own.
    uint32_t index = 0;
    while (index < node->count && keyAt(node, index) < key) ++index;
    return index;
}
//---------------------------------------------------------------------------
/// The children and keys of an inner node, taken apart for restructuring
struct InnerContent {
    /// The children
    uint64_t children[2 * (innerCapacity + 1)];
    /// The keys
    uint64_t keys[2 * (innerCapacity + 1)];
    /// The number of children
    uint32_t childCount = 0;

    /// Append the children and keys of node
    void append(const IUSet::Node* node) {
        for (uint32_t index = 0; index <= node->count; ++index) {
            // No key is written before a node's first child. When a second node is appended, the
            // caller must therefore fill the gap at keys[childCount - 1] first, as erase does with
            // the parent's separator.
            if (index) keys[childCount - 1] = node->words[2 * index - 1];
            children[childCount++] = node->words[2 * index];
        }
    }
    /// Store children [from, to) and the keys between them into node
    void store(IUSet::Node* node, uint32_t from, uint32_t to) const {
        std::memset(node->words, 0, sizeof(node->words));
        for (uint32_t index = from; index < to; ++index) {
            node->words[2 * (index - from)] = children[index];
            if (index + 1 < to) node->words[2 * (index - from) + 1] = keys[index];
        }
        // The clearing above also wiped the marker, and without it the node would be read as a
        // leaf. Four children and three keys fill words 0 to 6, so word 7 stays free.
        node->words[7] = innerMarker;
        node->count = to - from - 1;
    }
};
//---------------------------------------------------------------------------
/// A new private node
IUSet::Node* newNode() {
    auto* node = new IUSet::Node;
    node->count = 0;
    // This one reference belongs to the root handle or the parent word that the caller stores the
    // pointer in.
    node->refcount = 1;
    std::memset(node->words, 0, sizeof(node->words));
    return node;
}
//---------------------------------------------------------------------------
/// A private copy of a shared node; the original loses one reference
IUSet::Node* privateCopy(IUSet::Node* node) {
    auto* copy = new IUSet::Node(*node);
    copy->refcount = 1;
    // Callers come here only with a refcount above one, so this cannot reach zero and nothing has
    // to be freed.
    --node->refcount;
    // The copy is a further parent of each child. The raised counts also make the children count
    // as shared when a walk down the path reaches them.
    if (copy->isInner())
        for (uint32_t index = 0; index <= copy->count; ++index) ++childOf(copy, index)->refcount;
    return copy;
}
//---------------------------------------------------------------------------
/// Remove child index + 1 and key index from an inner node
void removeChildAfter(IUSet::Node* node, uint32_t index) {
    InnerContent content;
    content.append(node);
    // Children A, B, C, D with keys 10, 20, 30 and index 1 become A, B, D with keys 10, 30. B,
    // which has absorbed C, thus inherits C's upper bound 30.
    for (uint32_t position = index + 1; position + 1 < content.childCount; ++position) content.children[position] = content.children[position + 1];
    for (uint32_t position = index; position + 2 < content.childCount; ++position) content.keys[position] = content.keys[position + 1];
    // A node that had two children ends with one child and count 0; erase has to resolve that
    // state before it returns.
    content.store(node, 0, content.childCount - 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// One step of a descent: an inner node and the child taken
struct IUSet::PathEntry {
    /// The inner node
    Node* node;
    /// The child taken
    uint32_t index;
};
//---------------------------------------------------------------------------
/// The inner nodes passed by a descent, root first
class IUSet::Path : public SmallVector<IUSet::PathEntry, 32> {};
//---------------------------------------------------------------------------
IUSet::IUSet(IU* const* elements, uint64_t length)
// Inserts each element
{
    // The input may be unsorted and may repeat an element, since insert finds the position and
    // ignores an IU already present.
    for (uint64_t index = 0; index < length; ++index) insert(elements[index]);
}
//---------------------------------------------------------------------------
IUSet::IUSet(const IUSet& other)
    : root(other.root), count(other.count)
// Shares the tree
{
    if (root) ++root->refcount;
}
//---------------------------------------------------------------------------
IUSet::IUSet(IUSet&& other) noexcept
    : root(std::exchange(other.root, nullptr)), count(std::exchange(other.count, 0))
// Takes the tree
{
}
//---------------------------------------------------------------------------
IUSet& IUSet::operator=(const IUSet& other)
// Shares the other's tree
{
    if (this == &other) return *this;
    // Counting the new reference before dropping the old one leaves the refcount unchanged when
    // both sets already share the tree.
    if (other.root) ++other.root->refcount;
    releaseNode(root);
    root = other.root;
    count = other.count;
    return *this;
}
//---------------------------------------------------------------------------
IUSet& IUSet::operator=(IUSet&& other) noexcept
// Takes the other's tree
{
    // Without this test a self-move would release the tree and then store the pointer to it again.
    if (this == &other) return *this;
    releaseNode(root);
    root = std::exchange(other.root, nullptr);
    count = std::exchange(other.count, 0);
    return *this;
}
//---------------------------------------------------------------------------
IUSet::~IUSet()
// Releases the tree
{
    releaseNode(root);
}
//---------------------------------------------------------------------------
void IUSet::clear()
// Releases the tree
{
    releaseNode(root);
    root = nullptr;
    count = 0;
}
//---------------------------------------------------------------------------
void IUSet::swap(IUSet& other)
// Exchanges the handles
{
    // The references move along with the pointers, so no refcount changes.
    std::swap(root, other.root);
    std::swap(count, other.count);
}
//---------------------------------------------------------------------------
void IUSet::releaseNode(Node* node)
// Drops one reference, freeing unshared nodes recursively
{
    // While other holders remain, the children keep their counts, because the surviving node still
    // refers to them. Only the last release goes down into them.
    if (!node || --node->refcount) return;
    if (node->isInner())
        for (uint32_t index = 0; index <= node->count; ++index) releaseNode(childOf(node, index));
    delete node;
}
//---------------------------------------------------------------------------
uint32_t IUSet::leafLowerBound(const Node* leaf, uint32_t key)
// Bisection for the first element not below key
{
    // The result lies in 0 to count. It equals count when all elements are below key, so callers
    // test it before reading the word there.
    uint32_t low = 0, high = leaf->count;
    while (low < high) {
        uint32_t middle = (low + high) / 2;
        if (elementKey(leaf, middle) < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
//---------------------------------------------------------------------------
const IUSet::Node* IUSet::findLeaf(uint32_t key) const
// Descends without recording
{
    // The root must not be null here; callers rule out the empty set first.
    const Node* node = root;
    while (node->isInner()) node = childOf(node, childIndexFor(node, key));
    return node;
}
//---------------------------------------------------------------------------
IUSet::Node* IUSet::descend(uint32_t key, Path& path) const
// Descends recording the inner nodes
{
    Node* node = root;
    while (node->isInner()) {
        uint32_t index = childIndexFor(node, key);
        path.push_back({node, index});
        node = childOf(node, index);
    }
    return node;
}
//---------------------------------------------------------------------------
IUSet::Node* IUSet::makePathUnique(Path& path, Node* leaf)
// Copies the shared nodes of the path top-down
{
    Node* parent = nullptr;
    uint32_t parentIndex = 0;
    auto makePrivate = [&](Node* node) {
        // A refcount of one is conclusive only if the nodes above are already private, because a
        // leaf below a shared parent has one reference and is still seen by several sets. Going
        // top-down solves this: copying the parent raises the leaf's count to two, so the leaf is
        // copied in turn.
        if (node->refcount > 1) {
            node = privateCopy(node);
            if (parent)
                parent->words[2 * parentIndex] = reinterpret_cast<uint64_t>(node);
            else
                root = node;
        }
        return node;
    };
    for (auto& entry : path) {
        // The entry is updated too, so that insert and erase later write to the private copies and
        // not to the nodes found by the descent.
        entry.node = makePrivate(entry.node);
        parent = entry.node;
        parentIndex = entry.index;
    }
    return makePrivate(leaf);
}
//---------------------------------------------------------------------------
IUSet::Node* IUSet::copyNodeInto(Node* parent, uint32_t index)
// Makes one child of a private parent private
{
    Node* child = childOf(parent, index);
    // Needed for siblings, which lie off the recorded path and may still be shared after
    // makePathUnique.
    if (child->refcount > 1) {
        child = privateCopy(child);
        parent->words[2 * index] = reinterpret_cast<uint64_t>(child);
    }
    return child;
}
//---------------------------------------------------------------------------
bool IUSet::contains(const IU* iu) const
// Looks the IU up
{
    if (!root || !iu) return false;
    uint32_t key = keyOf(iu);
    const Node* leaf = findLeaf(key);
    uint32_t position = leafLowerBound(leaf, key);
    // The key only locates the position; membership is decided by comparing the pointer itself.
    return position < leaf->count && leaf->words[position] == reinterpret_cast<uint64_t>(iu);
}
//---------------------------------------------------------------------------
bool IUSet::isSubsetOf(const IUSet& other) const
// Walks this set with a cursor in the other
{
    if (count > other.count) return false;
    // Past this point this set has elements, and the count test above then guarantees that the
    // other has a root for findLeaf.
    if (!root) return true;
    const Node* leaf = nullptr;
    uint32_t position = 0;
    for (IU* iu : *this) {
        uint32_t key = keyOf(iu);
        // Keys arrive in ascending order, so the cursor only moves forward. In a leaf with 10, 20,
        // 30 a search for 25 after 20 stops at 30, which proves 25 absent without a new descent.
        if (leaf) {
            while (position < leaf->count && elementKey(leaf, position) < key) ++position;
        }
        // Running off the leaf says nothing about the later leaves, so the key is looked up again
        // from the root.
        if (!leaf || position == leaf->count) {
            leaf = other.findLeaf(key);
            position = leafLowerBound(leaf, key);
        }
        if (position == leaf->count || leaf->words[position] != reinterpret_cast<uint64_t>(iu)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool IUSet::intersects(const IUSet& other) const
// Tests the elements of the smaller set
{
    const IUSet& smaller = count < other.count ? *this : other;
    const IUSet& larger = count < other.count ? other : *this;
    for (IU* iu : smaller)
        if (larger.contains(iu)) return true;
    return false;
}
//---------------------------------------------------------------------------
bool IUSet::operator==(const IUSet& other) const
// Same elements
{
    if (count != other.count) return false;
    if (root == other.root) return true;
    // Both roots exist here, as the counts are equal and two null roots were handled above. Leaves
    // keep their elements in key order, so equal sets have equal words; the words behind count may
    // be stale and are left out.
    if (!root->isInner() && !other.root->isInner()) return std::memcmp(root->words, other.root->words, count * sizeof(uint64_t)) == 0;
    // Equal sets can have differently shaped trees, depending on their history of changes, so the
    // elements are looked up one by one. With equal counts one direction is enough.
    for (IU* iu : *this)
        if (!other.contains(iu)) return false;
    return true;
}
//---------------------------------------------------------------------------
IUSet::iterator IUSet::begin() const
// The leftmost leaf
{
    iterator result;
    // A default iterator equals end(), so a loop over an empty set stops at once.
    if (!root) return result;
    const Node* node = root;
    while (node->isInner()) {
        // Each level overwrites the value, so the lowest separator wins: it bounds the leftmost
        // leaf, and the key after it belongs to the next leaf. A root that is a leaf keeps ~0u,
        // meaning no further leaf.
        result.restartKey = keyAt(node, 0) + 1;
        node = childOf(node, 0);
    }
    result.set = this;
    result.leaf = node;
    return result;
}
//---------------------------------------------------------------------------
IUSet::iterator& IUSet::iterator::operator++()
// Next position, or the next leaf found from the root by the restart key
{
    if (++index < leaf->count) return *this;
    if (restartKey == ~0u) {
        // Comparison looks at leaf and index, so both must return to their default values to match
        // end().
        leaf = nullptr;
        index = 0;
        return *this;
    }
    uint32_t next = ~0u;
    const Node* node = set->root;
    while (node->isInner()) {
        uint32_t child = childIndexFor(node, restartKey);
        // The nearest separator to the right of the path is kept. With root keys 10 and 20 above
        // leaves, restart key 11 leads to child 1 and sets 21; key 21 then leads to child 2, which
        // has no key, so ~0u remains and the iteration ends after that leaf.
        if (child < node->count) next = keyAt(node, child) + 1;
        node = childOf(node, child);
    }
    leaf = node;
    index = 0;
    restartKey = next;
    return *this;
}
//---------------------------------------------------------------------------
void IUSet::insert(IU* iu)
// Inserts into the leaf, splitting upwards when full
{
    if (!root) {
        root = newNode();
        root->words[0] = reinterpret_cast<uint64_t>(iu);
        root->count = 1;
        count = 1;
        return;
    }
    uint32_t key = keyOf(iu);
    Path path;
    Node* leaf = descend(key, path);
    uint32_t position = leafLowerBound(leaf, key);
    // Leaving before makePathUnique means that inserting a present element copies no nodes.
    if (position < leaf->count && leaf->words[position] == reinterpret_cast<uint64_t>(iu)) return;
    ++count;
    // The position found before stays valid, because a private copy has the same contents.
    leaf = makePathUnique(path, leaf);
    if (leaf->count < leafCapacity) {
        std::memmove(leaf->words + position + 1, leaf->words + position, (leaf->count - position) * sizeof(uint64_t));
        leaf->words[position] = reinterpret_cast<uint64_t>(iu);
        ++leaf->count;
        return;
    }

    // Split the nine elements: four into a new left leaf, five stay
    uint64_t elements[leafCapacity + 1];
    // Inserting 45 into 10, 20, ..., 80 gives 10, 20, 30, 40 on the left and 45, 50, 60, 70, 80 on
    // the right, with separator 40. The old leaf keeps the right part, so its parent word and the
    // key behind it remain correct.
    std::memcpy(elements, leaf->words, position * sizeof(uint64_t));
    elements[position] = reinterpret_cast<uint64_t>(iu);
    std::memcpy(elements + position + 1, leaf->words + position, (leafCapacity - position) * sizeof(uint64_t));
    Node* left = newNode();
    std::memcpy(left->words, elements, 4 * sizeof(uint64_t));
    left->count = 4;
    std::memcpy(leaf->words, elements + 4, 5 * sizeof(uint64_t));
    leaf->count = 5;
    Node* newChild = left;
    uint64_t separator = elementKey(left, 3);

    // Insert {new node, separator} into the parents, splitting full ones
    for (uint32_t level = path.size(); level-- > 0;) {
        Node* parent = path[level].node;
        uint32_t index = path[level].index;
        InnerContent content;
        content.append(parent);
        // The new node goes in directly before the one that was split. Splitting B in A, B, C with
        // keys k0, k1 gives A, new, B, C with keys k0, separator, k1.
        for (uint32_t position = content.childCount; position > index; --position) content.children[position] = content.children[position - 1];
        for (uint32_t position = content.childCount - 1; position > index; --position) content.keys[position] = content.keys[position - 1];
        content.children[index] = reinterpret_cast<uint64_t>(newChild);
        content.keys[index] = separator;
        ++content.childCount;
        if (content.childCount <= innerCapacity + 1) {
            content.store(parent, 0, content.childCount);
            return;
        }
        Node* newInner = newNode();
        // Five children and four keys are divided: two children go left, three stay in the old
        // node, and keys[1] between them moves up as the next separator and is stored in neither
        // half.
        content.store(newInner, 0, 2);
        content.store(parent, 2, 5);
        newChild = newInner;
        separator = content.keys[1];
    }
    // The loop ended without a free slot, so the old root was split too. The set's reference to it
    // passes to the new root, which is why its refcount stays as it is.
    Node* newRoot = newNode();
    newRoot->words[0] = reinterpret_cast<uint64_t>(newChild);
    newRoot->words[1] = separator;
    newRoot->words[2] = reinterpret_cast<uint64_t>(root);
    newRoot->words[7] = innerMarker;
    newRoot->count = 1;
    root = newRoot;
}
//---------------------------------------------------------------------------
void IUSet::erase(IU* iu)
// Removes from the leaf, rebalancing upwards on underflow
{
    if (!root || !iu) return;
    uint32_t key = keyOf(iu);
    Path path;
    Node* leaf = descend(key, path);
    uint32_t position = leafLowerBound(leaf, key);
    if (position >= leaf->count || leaf->words[position] != reinterpret_cast<uint64_t>(iu)) return;
    --count;
    leaf = makePathUnique(path, leaf);
    std::memmove(leaf->words + position, leaf->words + position + 1, (leaf->count - position - 1) * sizeof(uint64_t));
    --leaf->count;
    // A root leaf has no siblings and may hold fewer than four elements. It is deleted when empty,
    // which keeps the root null for an empty set.
    if (path.empty()) {
        if (!leaf->count) {
            delete leaf;
            root = nullptr;
        }
        return;
    }
    // The separator above may now name an erased key, but it is still a valid upper bound for this
    // leaf.
    if (leaf->count >= 4) return;

    // Leaf underflow: redistribute with a sibling or merge into the left one
    {
        Node* parent = path.back().node;
        // The pair is the leaf and its left sibling or, for child 0, the leaf and its right
        // sibling.
        uint32_t leftIndex = path.back().index ? path.back().index - 1 : 0;
        Node* left = copyNodeInto(parent, leftIndex);
        Node* right = copyNodeInto(parent, leftIndex + 1);
        uint32_t total = left->count + right->count;
        // The leaf has three elements left, so the sibling must hold at least six for both to end
        // with four or more. With a sibling of four or five, the total of seven or eight fits into
        // one leaf.
        if (total > leafCapacity) {
            uint64_t elements[2 * leafCapacity];
            std::memcpy(elements, left->words, left->count * sizeof(uint64_t));
            std::memcpy(elements + left->count, right->words, right->count * sizeof(uint64_t));
            // The leaf that was short gets the larger half: 6 and 3 become 4 and 5, while 3 and 6
            // become 5 and 4.
            uint32_t leftCount = left->count > right->count ? total / 2 : total - total / 2;
            std::memcpy(left->words, elements, leftCount * sizeof(uint64_t));
            std::memcpy(right->words, elements + leftCount, (total - leftCount) * sizeof(uint64_t));
            left->count = leftCount;
            right->count = total - leftCount;
            parent->words[2 * leftIndex + 1] = elementKey(left, leftCount - 1);
            return;
        }
        std::memcpy(left->words + left->count, right->words, right->count * sizeof(uint64_t));
        left->count = total;
        // Deleting it directly is right because copyNodeInto made it private, and the IUs it
        // points at are not owned by the tree.
        delete right;
        removeChildAfter(parent, leftIndex);
        // If the merged leaf is now the last child, it has no key to its right to update.
        if (leftIndex < parent->count) parent->words[2 * leftIndex + 1] = elementKey(left, total - 1);
        if (parent->count) return;
    }

    // Inner underflow: a node with one child and no key
    for (uint32_t level = path.size() - 1;; --level) {
        Node* node = path[level].node;
        if (!level) {
            // The single child becomes the root and the tree loses a level. The reference passes
            // from the node to the set, so the node is deleted without releasing its child.
            root = childOf(node, 0);
            delete node;
            return;
        }
        Node* parent = path[level - 1].node;
        uint32_t leftIndex = path[level - 1].index ? path[level - 1].index - 1 : 0;
        Node* left = copyNodeInto(parent, leftIndex);
        Node* right = copyNodeInto(parent, leftIndex + 1);
        InnerContent content;
        content.append(left);
        // The parent's separator comes down into the gap between the two halves; it has to be
        // written before right is appended.
        content.keys[content.childCount - 1] = parent->words[2 * leftIndex + 1];
        content.append(right);
        // Only a sibling with four children gives five in total. They are divided into two and
        // three, and keys[1] goes up to replace the parent's separator.
        if (content.childCount - 1 > innerCapacity) {
            uint32_t leftChildren = content.childCount / 2;
            content.store(left, 0, leftChildren);
            parent->words[2 * leftIndex + 1] = content.keys[leftChildren - 1];
            content.store(right, leftChildren, content.childCount);
            return;
        }
        content.store(left, 0, content.childCount);
        // Its children now belong to left with unchanged refcounts, so releaseNode, which would
        // drop them, must not be used here.
        delete right;
        removeChildAfter(parent, leftIndex);
        // The parent lost a child and a key; if no key is left, the next round treats it the same
        // way one level up.
        if (parent->count) return;
    }
}
//---------------------------------------------------------------------------
IUSet IUSet::unionWith(const IUSet& other) const
// The larger set's tree plus the other's elements
{
    const IUSet& larger = count >= other.count ? *this : other;
    const IUSet& smaller = count >= other.count ? other : *this;
    // This only shares the tree. The inserts copy the nodes they change, so both inputs stay
    // intact and the loop over smaller stays valid even if it shares nodes with the result.
    IUSet result(larger);
    for (IU* iu : smaller) result.insert(iu);
    return result;
}
//---------------------------------------------------------------------------
IUSet IUSet::intersection(const IUSet& other) const
// The smaller set's elements found in the larger
{
    const IUSet& smaller = count < other.count ? *this : other;
    const IUSet& larger = count < other.count ? other : *this;
    // The result is built from nothing and shares no nodes with the inputs.
    IUSet result;
    for (IU* iu : smaller)
        if (larger.contains(iu)) result.insert(iu);
    return result;
}
//---------------------------------------------------------------------------
IUSet IUSet::difference(const IUSet& other) const
// This set's elements not in the other
{
    IUSet result;
    // An empty other leaves every element in place, but the tree is still rebuilt and not shared.
    for (IU* iu : *this)
        if (!other.contains(iu)) result.insert(iu);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
