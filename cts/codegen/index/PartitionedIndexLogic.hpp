#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <functional>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogIndex;
class CodeGen;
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

    /// Emits the load of the leading flag byte of the run-time index at
    /// index: true while generated inserts must leave the index alone. The
    /// byte is read each time the code runs, never when it is compiled, so
    /// a plan compiled before the flag changes obeys the new value.
    static IRBool emitSkipsInserts(CodeGen& codegen, IRPtr index);
    /// Emits maintain (the insertion of a tuple's entry) behind a run-time
    /// test of the flag byte: the entry is inserted only while it is clear
    static void emitUnlessSkippingInserts(CodeGen& codegen, IRPtr index, const std::function<void()>& maintain);
};
//---------------------------------------------------------------------------
/// The logic of a catalog index of a method
std::unique_ptr<PartitionedIndexLogic> makePartitionedIndexLogic(IndexMethod method, uint32_t indexNumber);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
