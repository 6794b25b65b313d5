#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/CSVScanOperator.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryBudget;
//---------------------------------------------------------------------------
/// The client data of one COPY FROM STDIN, collected in memory: the
/// connection appends every CopyData payload while it is in a COPY state,
/// and after CopyDone the load reads the whole input through the data
/// source, whose address generated code holds as a constant. Written only
/// by the I/O thread before CopyDone and read only by the load afterwards.
///
/// The bytes are the COPY statement's memory: they are charged to its
/// budget as they arrive, in steps of chargeStep, so that an input past the
/// statement's (or all statements') limit fails with 53200 instead of
/// growing the server without bound. They lie in an anonymous mapping that
/// grows by remapping its pages, never by copying them, and goes back to
/// the system as soon as the COPY ends.
class CopyInput final : public CSVScanOperator::DataSource {
    /// The mapping; null when none
    char* bytes = nullptr;
    /// The bytes collected
    uint64_t length = 0;
    /// The size of the mapping, whole pages
    uint64_t mapped = 0;
    /// The bytes charged to budget: at least length, less than length + chargeStep
    uint64_t charged = 0;
    /// The COPY statement's memory account; null for none
    MemoryBudget* budget = nullptr;

    /// The data source's read: every byte collected
    static CSVScanOperator::Bytes readAll(CSVScanOperator::DataSource* source);
    /// Makes room for needed bytes in all, charged first; raises 53200 and
    /// leaves the input as it was when the budget or the system refuses
    void reserve(uint64_t needed);

    public:
    /// The capacity a COPY starts with
    static constexpr uint64_t initialCapacity = 4096;
    /// The granularity of the charges
    static constexpr uint64_t chargeStep = uint64_t(1) << 20;

    /// Constructor; empty
    CopyInput();
    /// Destructor; frees the memory
    ~CopyInput();
    CopyInput(const CopyInput&) = delete;
    CopyInput& operator=(const CopyInput&) = delete;

    /// Empties the input for a new COPY whose bytes the budget (null: none)
    /// is charged with; raises 53200 when the system refuses the initial capacity
    void start(MemoryBudget* account = nullptr);
    /// Appends a CopyData payload; raises 53200, appending nothing, when the
    /// input would pass a memory limit
    void append(std::string_view data);
    /// Empties the input, frees its memory and gives its charge back
    void release();
    /// The bytes collected so far
    CSVScanOperator::Bytes view() const { return {bytes, length}; }
    /// The current capacity
    uint64_t capacity() const { return mapped; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
