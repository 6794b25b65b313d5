#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogIndex;
class CatalogTable;
class Database;
class PartitionedIndex;
struct KeyDescription;
struct KeyFunctionCode;
//---------------------------------------------------------------------------
/// The logic object of a catalog index: the interface through which the
/// catalog, the database and the log records reach the index's code
/// generation, which derives from it and installs the factory
/// (CatalogLogicFactories). Owned by the catalog index (or the
/// segment directory) and destroyed through its virtual destructor.
class IndexLogic {
    protected:
    /// The index's position in the catalog
    uint32_t indexNumber;
    /// The compiled key functions, shared with the indexes whose keys have
    /// the same shape; null until prepared and once released
    std::shared_ptr<const KeyFunctionCode> keyCode;

    public:
    /// Constructor
    explicit IndexLogic(uint32_t indexNumber);
    /// Destructor; the hold on the compiled code goes last
    virtual ~IndexLogic();
    IndexLogic(const IndexLogic&) = delete;
    IndexLogic& operator=(const IndexLogic&) = delete;

    /// The index number
    uint32_t getIndexId() const { return indexNumber; }
    /// Derives the key layout and compiles the key functions from the catalog
    /// entries of the indexed table and the index
    virtual void prepare(const CatalogTable& table, const CatalogIndex& index) = 0;
    /// The key description; only after prepare
    virtual const KeyDescription& keyDescription() const = 0;
    /// Creates the run-time index, with openExisting re-creating the
    /// partitions the database holds; the caller destroys it through
    /// destroyIndex before this object
    virtual PartitionedIndex* createIndex(Database& database, bool openExisting) = 0;
    /// Destroys a run-time index created by createIndex
    virtual void destroyIndex(PartitionedIndex* index) = 0;
    /// Lets go of the key description and the compiled key functions once
    /// the index is gone for good (its drop released, its creation undone):
    /// no run-time index of it remains and no plan that uses it can run
    /// again. The code goes with the last index that holds it.
    virtual void releaseCode() = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
