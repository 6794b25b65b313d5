#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/OutputTarget.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::typetest {
//---------------------------------------------------------------------------
/// An output target that records the calls in order
struct RecordingTarget : OutputTarget {
    /// "prepare <n>" and "write <bytes>", in call order
    std::vector<std::string> calls;

    void prepare(uint64_t length) override { calls.push_back("prepare " + std::to_string(length)); }
    void write(const char* data, uint64_t length) override { calls.push_back("write " + std::string(data, length)); }
};
//---------------------------------------------------------------------------
/// Type runtime tests run inside a transaction, whose pool holds temporaries
struct TypeRuntimeTest : ::testing::Test {
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// A value of text; long texts refer to the caller's bytes
    static RuntimeString persistent(const std::string& text) { return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent); }
    /// Was the block of length bytes given back to the pool? The pool hands
    /// a freed block out again at the next request of its size.
    bool isReleased(const void* block, uint32_t length) {
        void* again = transaction.memoryPool.allocate(length);
        transaction.memoryPool.deallocate(again, length);
        return again == block;
    }
    /// Gives back a long value's block whatever its class
    static void release(RuntimeString value) {
        if (value.isInline()) return;
        value.word1 = (value.word1 & RuntimeString::addressMask) | (uint64_t(RuntimeString::Temporary) << RuntimeString::classShift);
        RuntimeString::releaseTemporary(value);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
