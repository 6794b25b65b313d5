#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstdint>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace partitionedindexlogictest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A stand-in for a run-time index: its leading flag byte and the entries inserted
struct FlaggedIndex {
    /// The leading flag byte
    uint8_t skipInserts = 0;
    /// The entries the generated code inserted
    int32_t inserted = 0;
};
/// Counts an inserted entry
void insertIndexEntry(FlaggedIndex* index) { ++index->inserted; }
/// Sets the flag while the generated code runs
void setIndexSkipFlag(FlaggedIndex* index) { index->skipInserts = 1; }
/// The descriptor of insertIndexEntry
const RuntimeFunctionDescriptor insertIndexEntryDescriptor = RuntimeFunctionDescriptor::describe("insertIndexEntry", &insertIndexEntry, 0);
/// The descriptor of setIndexSkipFlag
const RuntimeFunctionDescriptor setIndexSkipFlagDescriptor = RuntimeFunctionDescriptor::describe("setIndexSkipFlag", &setIndexSkipFlag, 0);
//---------------------------------------------------------------------------
/// Emits a guarded insertion, sets the flag, then a second guarded insertion
void emitFlagRun(void* state, SQLValue* /*arguments*/, SQLValue& output) {
    auto* index = static_cast<FlaggedIndex*>(state);
    CodeGen& codegen = *output.codegen;
    IRPtr address(codegen, index);
    auto insert = [&] {
        const uint32_t arguments[] = {address.id};
        codegen.callRuntime(insertIndexEntryDescriptor, arguments, 1);
    };
    PartitionedIndexLogic::emitUnlessSkippingInserts(codegen, address, insert);
    const uint32_t arguments[] = {address.id};
    codegen.callRuntime(setIndexSkipFlagDescriptor, arguments, 1);
    PartitionedIndexLogic::emitUnlessSkippingInserts(codegen, address, insert);
    output = SQLValue{&codegen, IRInt32(codegen, 0).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(PartitionedIndexLogic, TheInsertFlagIsReadWhenTheCodeRuns) {
    // A flag read at compile time would insert twice, or never
    struct Case {
        uint8_t flag;
        int32_t inserted;
    };
    const Case cases[] = {{0, 1}, {1, 0}};
    for (auto& c : cases) {
        FlaggedIndex index;
        index.skipInserts = c.flag;
        Transaction transaction(nullptr);
        TransactionContextScope scope(&transaction);
        evaluateValueOperation(typeword::make(SqlTypeId::Integer), 0, nullptr, &emitFlagRun, &index, 0);
        EXPECT_EQ(index.inserted, c.inserted) << int(c.flag);
        EXPECT_EQ(index.skipInserts, 1);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
