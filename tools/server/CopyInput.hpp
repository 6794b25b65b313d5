#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/CSVScanOperator.hpp"
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The client data of one COPY FROM STDIN, collected in memory: the
/// connection appends every CopyData payload while it is in a COPY state,
/// and after CopyDone the load reads the whole input through the data
/// source, whose address generated code holds as a constant. Written only
/// by the I/O thread before CopyDone and read only by the load afterwards.
class CopyInput final : public CSVScanOperator::DataSource {
    /// The collected bytes
    std::vector<char> bytes;

    /// The data source's read: every byte collected
    static CSVScanOperator::Bytes readAll(CSVScanOperator::DataSource* source);

    public:
    /// The capacity a COPY starts with at least
    static constexpr size_t initialCapacity = 4096;

    /// Constructor; empty
    CopyInput();
    /// Empties the buffer for a new COPY with at least the initial capacity
    void start();
    /// Appends a CopyData payload
    void append(std::string_view data);
    /// Empties the buffer and frees its memory
    void release();
    /// The bytes collected so far
    CSVScanOperator::Bytes view() const { return {bytes.data(), bytes.size()}; }
    /// The current capacity
    size_t capacity() const { return bytes.capacity(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
