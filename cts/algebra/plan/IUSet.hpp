#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
//---------------------------------------------------------------------------
/// A persistent set of IUs ordered by id, passed by value. The elements live
/// in a search tree of reference-counted nodes: a copy shares the whole tree,
/// a change copies only the nodes on its path. Reference counts are plain, so
/// the sets sharing a tree must be used by one thread.
class IUSet {
    public:
    /// A node: a leaf of up to 8 IU pointers in id order, or an inner node
    /// {child0, key0, child1, key1, child2, key2, child3, marker 1} with count
    /// keys (IU ids) and count + 1 children
    struct Node {
        /// The number of elements (leaf) or keys (inner node)
        uint32_t count;
        /// The number of handles and parents pointing at the node
        uint32_t refcount;
        /// The payload; words[7] == 1 marks an inner node
        uint64_t words[8];

        /// Is it an inner node?
        bool isInner() const { return words[7] == 1; }
    };

    private:
    /// The root; null for the empty set
    Node* root = nullptr;
    /// The number of elements
    uint32_t count = 0;

    struct PathEntry;
    class Path;

    /// Release a reference to a node, freeing it and its children at zero
    static void releaseNode(Node* node);
    /// The first position in a leaf whose id is not below key
    static uint32_t leafLowerBound(const Node* leaf, uint32_t key);
    /// The leaf that would hold key
    const Node* findLeaf(uint32_t key) const;
    /// Descend to the leaf for key recording the inner nodes passed
    Node* descend(uint32_t key, Path& path) const;
    /// Replace every shared node of the path (and the leaf) by a private copy; returns the leaf
    Node* makePathUnique(Path& path, Node* leaf);
    /// Make the child at index of a private parent private; returns it
    static Node* copyNodeInto(Node* parent, uint32_t index);

    public:
    /// Iterator in ascending id order; changing the set invalidates it
    class iterator {
        /// The set
        const IUSet* set;
        /// The current leaf; null at the end
        const Node* leaf;
        /// The position in the leaf
        uint32_t index;
        /// The key that finds the next leaf; ~0u when the leaf is the last one
        uint32_t restartKey;

        friend class IUSet;

        public:
        /// Constructor; the end iterator
        iterator() : set(nullptr), leaf(nullptr), index(0), restartKey(~0u) {}
        /// The current IU
        IU* operator*() const { return reinterpret_cast<IU*>(leaf->words[index]); }
        /// Advance
        iterator& operator++();
        /// Comparison
        bool operator==(const iterator& other) const { return leaf == other.leaf && index == other.index; }
    };

    /// Constructor; empty
    IUSet() = default;
    /// Constructor; inserts each element
    IUSet(IU* const* elements, uint64_t length);
    /// Copy constructor; shares the tree
    IUSet(const IUSet& other);
    /// Move constructor
    IUSet(IUSet&& other) noexcept;
    /// Copy assignment; shares the tree
    IUSet& operator=(const IUSet& other);
    /// Move assignment
    IUSet& operator=(IUSet&& other) noexcept;
    /// Destructor
    ~IUSet();

    /// Release the tree
    void clear();
    /// Exchange with another set
    void swap(IUSet& other);

    /// The number of elements
    uint32_t size() const { return count; }
    /// Is it empty?
    bool empty() const { return !root; }
    /// Is iu an element?
    bool contains(const IU* iu) const;
    /// Is every element in other?
    bool isSubsetOf(const IUSet& other) const;
    /// Do the sets share an element?
    bool intersects(const IUSet& other) const;
    /// Same elements?
    bool operator==(const IUSet& other) const;

    /// The first element
    iterator begin() const;
    /// Behind the last element
    iterator end() const { return iterator(); }

    /// Add iu unless present
    void insert(IU* iu);
    /// Remove iu if present
    void erase(IU* iu);

    /// The elements of either set
    IUSet unionWith(const IUSet& other) const;
    /// The elements of both sets
    IUSet intersection(const IUSet& other) const;
    /// The elements of this set not in other
    IUSet difference(const IUSet& other) const;

    /// The root node, for inspection
    const Node* getRoot() const { return root; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
