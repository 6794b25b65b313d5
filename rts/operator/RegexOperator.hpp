#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The per-thread state of the table functions regexp_split_to_table and
/// regexp_matches: setup turns one input text into rows, which generated
/// code then reads from rows[0] to rows[rowCount - 1] until the next setup
/// or destroy. The rows live in a buffer of the current transaction's pool
/// that is reused from one input to the next. Used by one thread only.
struct RegexOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The most rows one setup may produce
    uint32_t maxRows;
    /// 0 for regexp_split_to_table, any other value for regexp_matches
    uint8_t regexFunction;
    /// The number of rows of the last setup
    uint64_t rowCount;
    /// The transaction whose pool holds the buffer
    Transaction* transaction;
    /// The row buffer: rowCount strings, then for split a copy of the input
    /// text that the longer pieces point into
    char* bufferBegin;
    /// The end of the used part of the buffer
    char* bufferEnd;
    /// The end of the buffer as the pool reported it
    char* bufferCapacityEnd;
    /// The first row; null before the first setup
    RuntimeString* rows;

    /// Sets up an empty operator of the function (false: split, true:
    /// matches) in the current transaction
    static void init(RegexOperator* op, bool function);
    /// Produces the rows of one input. Split: the pieces between matches,
    /// borrowed from the operator's copy of the text; "regexp_split_to_table
    /// does not support the \"global\" option" (42601) for 'g'. Matches: one
    /// text array per match (every match with 'g'), temporaries that the
    /// consumer releases. An invalid pattern raises "invalid regex in
    /// regexp_split_to_table" or "invalid regular expression in
    /// regexp_matches" (2201B), more than maxRows rows "too many rows would
    /// be generated for regex_split_to_table" or "... for regex_matches"
    /// (54000). Temporary arguments are released, also on error; a failed
    /// setup leaves the previous rows as they were.
    static void setup(RegexOperator* op, RuntimeString text, RuntimeString pattern, int32_t flags);
    /// Returns the row buffer to the pool
    static void destroy(RegexOperator* op);
};
static_assert(sizeof(RegexOperator) == 56 && alignof(RegexOperator) == 8);
//---------------------------------------------------------------------------
/// The descriptors of the functions of RegexOperator
struct RegexOperator::Descriptors {
    static const RuntimeFunctionDescriptor setup;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
