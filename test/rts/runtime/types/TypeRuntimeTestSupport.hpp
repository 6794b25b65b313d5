#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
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
/// Was the block of length bytes given back to the transaction's pool? The
/// pool hands a freed block out again at the next request of its size.
inline bool isReleasedBy(Transaction& transaction, const void* block, uint32_t length) {
    void* again = transaction.memoryPool.allocate(length);
    transaction.memoryPool.deallocate(again, length);
    return again == block;
}
//---------------------------------------------------------------------------
/// Runs an input function (text, type, error flag) on a temporary copy of
/// text, raising or with the flag, and expects the copy released either way
template <typename Input>
void expectInputReleasesText(Transaction& transaction, Input input, const char* text, bool flagged) {
    SCOPED_TRACE(std::string("'") + text + (flagged ? "' flag" : "' raise"));
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    RuntimeString value = RuntimeString::createCopy(text, length, RuntimeString::Temporary);
    const char* block = value.data();
    bool error = false;
    try {
        input(value, 0, flagged ? &error : nullptr);
    } catch (const RuntimeException&) {
        EXPECT_FALSE(flagged);
    }
    EXPECT_TRUE(isReleasedBy(transaction, block, length));
}
//---------------------------------------------------------------------------
/// Type runtime tests run inside a transaction, whose pool holds temporaries
struct TypeRuntimeTest : ::testing::Test {
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// A value of text; long texts refer to the caller's bytes
    static RuntimeString persistent(const std::string& text) { return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent); }
    /// Was the block of length bytes given back to the pool? The pool hands
    /// a freed block out again at the next request of its size.
    bool isReleased(const void* block, uint32_t length) { return isReleasedBy(transaction, block, length); }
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
