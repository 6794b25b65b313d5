#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PageOwner;
class PartitionedIndex;
class Relation;
class SegmentDirectory;
class TableSample;
//---------------------------------------------------------------------------
/// What the catalog needs of the relation storage and the index layers above
/// it: the segment directory, the page kinds of the page trees it frees, the
/// roots of opened storage objects that an undo unregistered, and the
/// samples of the catalog's statistics cache. Each layer installs its part
/// at start-up (installDatabaseServices in rts/statement), before a
/// database is opened; without them a database is neither opened nor
/// created (XX000 "the database services are not installed"). The catalog
/// only holds the storage objects; it reaches them through the logic of
/// their table or index.
class StorageFactory {
    public:
    /// The services of the relation storage layer
    struct Relations {
        /// The page kind of the trees of paged partitions
        PageOwner* pagedTreeOwner;
        /// The page kind of the trees of the older paged format
        PageOwner* pagedOldTreeOwner;
        /// A registered root of a table's partition was unregistered by an
        /// undo: an opened partition whose root is still that page, never
        /// fixed, drops it
        void (*rootUnregistered)(Relation* relation, uint32_t partition, PageId rootPageId);
        /// A new empty sample stamped at a time (monotonic nanoseconds)
        std::shared_ptr<TableSample> (*createSample)(uint64_t computedAt);
        /// The relation's tuple count when a sample was taken
        uint64_t& (*sampleCardinality)(TableSample& sample);
        /// When the catalog cache stamped a sample
        uint64_t& (*sampleStamp)(TableSample& sample);
    };
    /// The services of the index layer
    struct Indexes {
        /// The page kind of B-tree nodes
        PageOwner* treeOwner;
        /// Creates a closed segment directory
        std::unique_ptr<SegmentDirectory> (*createSegmentDirectory)();
        /// As Relations::rootUnregistered, for an index partition
        void (*rootUnregistered)(PartitionedIndex* index, uint32_t partition, PageId rootPageId);
    };

    /// Installs the relation storage's services (null for none; they must
    /// live until program exit); returns the ones installed before
    static const Relations* install(const Relations* services);
    /// Installs the index layer's services likewise
    static const Indexes* install(const Indexes* services);
    /// The relation storage's services; XX000 without them
    static const Relations& relations();
    /// The index layer's services; XX000 without them
    static const Indexes& indexes();
    /// Raises XX000 unless both parts are installed
    static void require();
    /// Raises the XX000 of missing services
    [[noreturn]] static void raiseNotInstalled();
    /// A closed segment directory; null without the index layer's services
    static std::unique_ptr<SegmentDirectory> createSegmentDirectory();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
