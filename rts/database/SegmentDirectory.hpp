#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class ExclusiveGuard;
struct LogRecordHeader;
//---------------------------------------------------------------------------
/// The key layout of the segment directory: four unsigned columns (object
/// class u32, object index u32, partition u32, root page id u64) in a
/// 20-byte key without a variable part. Keys compare column by column; a
/// prefix count of 3 compares only the class, 2 class and index, 1 the
/// first three columns, 0 all four.
struct SegmentKeyLayout {
    /// A column: its type code (2 a 4-byte, 3 an 8-byte unsigned value) and offset
    struct Column {
        uint32_t typeCode;
        uint32_t offset;
    };
    /// The number of columns
    static constexpr uint32_t columnCount = 4;
    /// The length of a key
    static constexpr uint32_t keyLength = 20;
    /// The columns in key order
    Column columns[columnCount];

    /// The layout of the directory
    static SegmentKeyLayout directoryLayout();
    /// Compares two keys under a prefix count: negative, 0 or positive
    int compare(const std::byte* a, const std::byte* b, unsigned prefixCount) const;
    /// The index of the first of count sorted keys (keyLength apart) that is
    /// not less than key under the prefix count, by halving steps from the
    /// largest power of two not above count
    uint32_t lowerBound(const std::byte* keys, uint32_t count, const std::byte* key, unsigned prefixCount) const;
    /// Writes a key: object key (index << 32 | class), partition, root page id
    static void encode(std::byte* key, uint64_t objectKey, uint32_t partition, PageId rootPageId);
    /// The partition column of a key
    static uint32_t partitionOf(const std::byte* key);
    /// The root page id column of a key
    static PageId rootOf(const std::byte* key);
};
//---------------------------------------------------------------------------
/// A page of the directory's entries. Until the B-tree index exists the
/// directory keeps its entries sorted in a chain of such pages, the first
/// of which is the root whose page id the database root page holds: after
/// the page LSN, the entry count (u32), four unused bytes, the reference of
/// the next page, then the 20-byte keys in key order.
class SegmentNodePageOwner final : public PageOwner {
    public:
    /// The offset of the entry count
    static constexpr uint64_t countOffset = 8;
    /// The offset of the next page's reference
    static constexpr uint64_t nextOffset = 16;
    /// The offset of the first key
    static constexpr uint64_t keysOffset = 24;
    /// The most keys of a page
    static constexpr uint32_t capacity = static_cast<uint32_t>((pageid::unitLength - keysOffset) / SegmentKeyLayout::keyLength);
    /// The one instance
    static SegmentNodePageOwner instance;

    /// The entry count of a page image
    static uint32_t& count(std::byte* page) { return *reinterpret_cast<uint32_t*>(page + countOffset); }
    /// The next page's reference in a page image
    static PageReference& next(std::byte* page) { return *reinterpret_cast<PageReference*>(page + nextOffset); }
    /// Key i of a page image
    static std::byte* key(std::byte* page, uint32_t index) { return page + keysOffset + uint64_t(index) * SegmentKeyLayout::keyLength; }
    /// The next page when it is resident
    PageReference* visitChildren(std::byte* page, bool stopAtResident) override;
};
//---------------------------------------------------------------------------
/// The persistent map from an object (a relation or an index) and a
/// partition number of it to the root page of that partition's page
/// structure; the storage formats find their pages through it after a
/// restart. Entries are never removed by these operations.
///
/// The directory is a stand-in until the B-tree index exists: the B-tree
/// keyed by SegmentKeyLayout with index id 4194303 becomes its storage
/// then. Meanwhile its entries lie sorted in a chain of SegmentNodePageOwner
/// pages whose changes are logged as records of kind 12 (BTreeLog): the
/// creation of the chain's pages and the root id in the database root page
/// in a system transaction, and every insert in the current transaction,
/// which undoes it when it rolls back. Recovery redoes these records like
/// every page record, so the directory survives restarts as the B-tree
/// will. Inserts are serialised by the directory's mutex; readers latch the
/// pages shared, root first.
class SegmentDirectory {
    public:
    /// The index id of the directory
    static constexpr uint32_t indexId = 4194303;

    private:
    /// The database; set by open
    Database* database = nullptr;
    /// The key layout; set by defineKey
    SegmentKeyLayout layout{};
    /// Was the key defined?
    bool keyDefined = false;
    /// The first page of the chain; below 2 while there is none
    PageReference root;
    /// Serialises inserts, which may create pages
    std::mutex insertMutex;

    /// Creates the chain's first page and records it in the database root page
    void createRoot();
    /// Appends a page to the chain behind the latched last page
    void appendPage(ExclusiveGuard& last);

    public:
    /// Constructor; no key, unbound
    SegmentDirectory() = default;
    SegmentDirectory(const SegmentDirectory&) = delete;
    SegmentDirectory& operator=(const SegmentDirectory&) = delete;

    /// (Re)creates the key layout
    void defineKey();
    /// Binds the directory to the database; an existing database's root is
    /// read from the database root page
    void open(Database& owner, bool existing);
    /// Inserts the key (object key, partition, root page id), logged in the
    /// current transaction
    void insert(uint64_t objectKey, uint32_t partition, PageId rootPageId);
    /// The root page id of the first entry of the object and partition in
    /// key order, or 0
    PageId findRoot(uint64_t objectKey, uint32_t partition);
    /// The partition numbers of the object's entries in key order
    std::vector<uint32_t> listPartitions(uint64_t objectKey);
    /// Forgets the resident pages (a new buffer manager): the root becomes
    /// its unswizzled page id
    void reset() { root.unswizzle(); }

    /// The key layout
    const SegmentKeyLayout& keyLayout() const { return layout; }
    /// Was the key defined?
    bool isKeyDefined() const { return keyDefined; }
    /// The first page of the chain
    PageReference& getRoot() { return root; }

    /// Replays a directory record (BTreeLog) on its page
    static void redo(const char* payload, uint64_t length, ExclusiveGuard& guard);
    /// Undoes an insert or a removal of the current transaction with a
    /// compensation record
    static void undo(const char* payload, uint64_t length, const LogRecordHeader& header);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
