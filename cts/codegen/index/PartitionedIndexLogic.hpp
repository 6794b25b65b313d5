#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogIndex;
class CatalogTable;
enum class IndexMethod : uint32_t;
//---------------------------------------------------------------------------
/// The code-generation object of a partitioned index: owned by the catalog
/// index (or the segment directory) and destroyed through its virtual
/// destructor.
///
/// The smallest interface so far: it carries the index number and accepts
/// the catalog entries; key layouts and the storage operations come with the
/// index code generation.
class PartitionedIndexLogic {
    /// The index number
    uint32_t indexId;

    public:
    /// Constructor
    explicit PartitionedIndexLogic(uint32_t indexId) : indexId(indexId) {}
    /// Destructor
    virtual ~PartitionedIndexLogic();
    PartitionedIndexLogic(const PartitionedIndexLogic&) = delete;
    PartitionedIndexLogic& operator=(const PartitionedIndexLogic&) = delete;

    /// The index number
    uint32_t getIndexId() const { return indexId; }
    /// Prepares the logic from the catalog entries of the indexed table and the index
    virtual void prepare(const CatalogTable& table, const CatalogIndex& index);
};
//---------------------------------------------------------------------------
/// The logic of a catalog index of a method
std::unique_ptr<PartitionedIndexLogic> makePartitionedIndexLogic(IndexMethod method, uint32_t indexNumber);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
