#include "cts/codegen/algebra/tuples/HashTableLogic.hpp"
#include "cts/codegen/algebra/tuples/ChainingHashTableLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/tuples/HashTableConfig.hpp"
#include "cts/codegen/algebra/tuples/RobinHoodHashTableLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "infra/util/Setting.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The setting `hashtable`
TypedSetting<HashTableMode> hashTableSetting("hashtable", "The default hash table mode", HashTableMode::Auto,
                                             makeEnumSettingType<HashTableMode>({{'a', "Auto", HashTableMode::Auto}, {'c', "Chaining", HashTableMode::Chaining}, {'r', "RobinHood", HashTableMode::RobinHood}}));
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
HashTableLogic::~HashTableLogic()
// Nothing to release
{
}
//---------------------------------------------------------------------------
HashTableMode getHashTableMode()
// Read lazily, from the environment on first use
{
    return hashTableSetting.get();
}
//---------------------------------------------------------------------------
std::unique_ptr<HashTableLogic> createHashTableLogic(const HashTableConfig& config)
// Auto means the chaining table; nothing but the setting decides
{
    if (getHashTableMode() == HashTableMode::RobinHood) return std::make_unique<RobinHoodHashTableLogic>(config);
    return std::make_unique<ChainingHashTableLogic>(config);
}
//---------------------------------------------------------------------------
HashTableLogic::CheckCallback defaultCancellationCheck(CompilationContext& context)
// The flag is taken where the probe loop asks for it
{
    return HashTableLogic::CheckCallback([context = &context](HashTableProbeCheck& check) {
        check.flag = context->cancellationFlag();
        check.block = context->codegen->getFunctionBuilder()->cancellationBlock();
    });
}
//---------------------------------------------------------------------------
IRBool HashTableLogic::generateCouldContainAhead(IRPtr table, IRUInt64 hash, bool /*filtered*/) const
// The full test
{
    return generateCouldContain(table, hash);
}
//---------------------------------------------------------------------------
bool HashTableLogic::prefetchesProbes() const
// No prefetch
{
    return false;
}
//---------------------------------------------------------------------------
void HashTableLogic::generatePrefetchProbes(IRPtr /*table*/, IRPtr /*hashes*/, IRUInt64 /*count*/, bool /*testsOnly*/) const
// No prefetch
{
}
//---------------------------------------------------------------------------
HashTableLogic::ScanMorselFields HashTableLogic::loadScanMorsel(IRPtr morsel, const IRType& type)
// Members 0, 1 and 2 of both tables' scan morsels
{
    CodeGen& codegen = *morsel.codegen;
    return {IRPtr(&codegen, morsel.loadMember(0, type)), IRPtr(&codegen, morsel.loadMember(1, type)), IRUInt64(&codegen, morsel.loadMember(2, type))};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
