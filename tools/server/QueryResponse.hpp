#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include <array>
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
//---------------------------------------------------------------------------
/// The answer of one statement's execution, kept by the query executor while
/// the statement runs and handed to the connection when it is answered:
/// what the connection sends after every chunk of the result queue. Owns the
/// chunks of its pending output.
class QueryResponse {
    public:
    /// What the connection sends for the answer
    enum class Mode : uint32_t {
        /// Pending output, CommandComplete with the row count, ReadyForQuery
        Rows = 0,
        /// ReadyForQuery only, after EmptyQueryResponse
        EmptyQuery = 1,
        /// CommandComplete, then ReadyForQuery
        Tag = 2,
        /// Nothing yet: the COPY-in exchange starts
        CopyIn = 3,
        /// ReadyForQuery only: the initial mode, also left after an error
        ReadyOnly = 4
    };
    /// Seconds spent parsing, compiling, scheduling, executing and transmitting
    using Timings = std::array<double, 5>;

    /// The timings of the trace line
    Timings timings{};
    /// Text appended inside the parentheses of the trace line
    std::string traceSuffix;
    /// Encoded messages that follow every chunk of the result queue and precede CommandComplete
    ChunkedBuffer pendingOutput;
    /// The rows of the result (the command tag's count); -1 for none; the columns of a COPY FROM STDIN
    int64_t rowCount = 0;
    /// What the connection sends
    Mode mode = Mode::ReadyOnly;
    /// The statement kind, indexing the command tags
    uint32_t statementKind = 0;

    /// Constructor; EmptyQuery or ReadyOnly with row count 0
    QueryResponse(MemoryPool* allocator, Mode mode);
    /// Constructor; a statement answered by a tag (Mode::Tag)
    QueryResponse(MemoryPool* allocator, int64_t rowCount, uint32_t statementKind, std::string traceSuffix, const Timings& timings);
    /// Move constructor; the pending output moves along
    QueryResponse(QueryResponse&& other) noexcept;
    /// Move assignment; the previous pending output is released
    QueryResponse& operator=(QueryResponse&& other) noexcept;
    /// Destructor; releases the pending output
    ~QueryResponse();
    QueryResponse(const QueryResponse&) = delete;
    QueryResponse& operator=(const QueryResponse&) = delete;

    /// The response of COPY FROM STDIN with the number of columns
    static QueryResponse copyIn(MemoryPool* allocator, int32_t columns);
    /// Answers by a tag (with or without a count); the pending output stays
    void setTagged(int64_t newRowCount, uint32_t kind, std::string suffix, const Timings& newTimings);
    /// Answers a row-returning statement; the row count and the pending output stay
    void setRows(uint32_t kind, std::string suffix, const Timings& newTimings);

    /// Does the connection send CommandComplete?
    bool sendsCommandComplete() const { return mode == Mode::Rows || mode == Mode::Tag; }
    /// Does the connection send the pending output?
    bool hasPendingOutput() const { return mode == Mode::Rows; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
