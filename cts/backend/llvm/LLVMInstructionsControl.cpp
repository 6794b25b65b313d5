#include "cts/backend/llvm/LLVMFunctionTranslator.hpp"
#include <llvm/IR/Constants.h>
#include <llvm/IR/Instructions.h>
#include <vector>
//---------------------------------------------------------------------------
// Addresses, memory, atomics and terminators. A branch target resolves to
// its block after the phi nodes of that block got their entries for the
// edge; an edge that needs instructions of its own (a reload from the
// coroutine state, a pointer cast) gets a "prephi" block, except for an
// unconditional branch, whose own block holds them.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::pair<llvm::Value*, llvm::Type*> LLVMFunctionTranslator::addressFor(uint32_t typeIndex, uint32_t pointer, const uint8_t* indices, uint32_t count, bool inBounds)
// Struct steps need i32 constants; the element type follows every index after the first
{
    llvm::Type* accessed = module.llvmTypeForIndex(typeIndex);
    std::vector<uint32_t> indexIds(count);
    for (uint32_t index = 0; index < count; ++index) indexIds[index] = loadLittleEndian32(indices + 4 * index);
    llvm::Value* base = castTo(llvm::PointerType::get(accessed, 0), valueFor(pointer));
    if (!count) return {base, accessed};
    std::vector<llvm::Value*> steps;
    llvm::Type* element = accessed;
    for (uint32_t index = 0; index < count; ++index) {
        llvm::Value* step = valueFor(indexIds[index]);
        if (index > 0) {
            if (auto* structType = llvm::dyn_cast<llvm::StructType>(element)) {
                uint64_t member = llvm::cast<llvm::ConstantInt>(step)->getZExtValue();
                step = builder.getInt32(static_cast<uint32_t>(member));
                element = structType->getElementType(static_cast<unsigned>(member));
            } else if (auto* arrayType = llvm::dyn_cast<llvm::ArrayType>(element)) {
                element = arrayType->getElementType();
            }
        }
        steps.push_back(step);
    }
    llvm::Value* address = inBounds ? builder.CreateInBoundsGEP(accessed, base, steps) : builder.CreateGEP(accessed, base, steps);
    return {address, element};
}
//---------------------------------------------------------------------------
llvm::BasicBlock* LLVMFunctionTranslator::resolveTarget(TargetMemo& memo, uint32_t target, bool unconditional)
// A target named again by the same terminator adds its edge's entries once more
{
    llvm::BasicBlock* targetBlock = blockMap[target];
    llvm::BasicBlock* current = builder.GetInsertBlock();
    auto known = memo.find(target);
    if (known != memo.end()) {
        // Every edge into a block with phi nodes needs its entries; a "prephi" block has one edge out
        if (known->second == targetBlock)
            for (llvm::PHINode& phi : targetBlock->phis()) {
                int index = phi.getBasicBlockIndex(current);
                if (index >= 0) phi.addIncoming(phi.getIncomingValue(static_cast<unsigned>(index)), current);
            }
        return known->second;
    }
    llvm::BasicBlock* edge = nullptr;
    llvm::IRBuilderBase::InsertPoint saved;
    llvm::BasicBlock* incoming = current;
    std::vector<llvm::PHINode*> done;
    auto enterEdge = [&] {
        if (edge || unconditional) return;
        edge = llvm::BasicBlock::Create(*module.context, "prephi", llvmFunction);
        saved = builder.saveIP();
        builder.SetInsertPoint(edge);
        incoming = edge;
        for (llvm::PHINode* phi : done) phi->setIncomingBlock(phi->getNumIncomingValues() - 1, edge);
    };
    auto node = targetBlock->begin();
    for (uint32_t phiId : program.block(target).instructions) {
        if (program.opcodeOf(phiId) != IROpcode::Phi) break;
        auto* phi = llvm::cast<llvm::PHINode>(&*node);
        ++node;
        uint32_t valueId = phiIncomingFor(program.record(phiId), currentBlock);
        llvm::Value* value;
        if (valueId == IRInstruction::noValue) {
            value = llvm::UndefValue::get(phi->getType());
        } else {
            auto slot = spillSlots.find(valueId);
            if (coroutineState && !valueMap.count(valueId) && slot != spillSlots.end()) {
                enterEdge();
                llvm::Value* address = stateFieldAddress(slot->second);
                if (program.opcodeOf(valueId) == IROpcode::FunctionVar) {
                    value = address;
                } else {
                    llvm::Type* type = typeOf(valueId);
                    if (program.opcodeOf(valueId) == IROpcode::FunctionArgument) type = module.llvmTypeForIndex(program.wordOf(valueId, 6));
                    value = builder.CreateAlignedLoad(type, castTo(llvm::PointerType::get(type, 0), address), module.dataLayout->getABITypeAlign(type));
                }
            } else {
                value = valueFor(valueId);
            }
        }
        if (value->getType() != phi->getType()) {
            enterEdge();
            value = castTo(phi->getType(), value);
        }
        phi->addIncoming(value, incoming);
        done.push_back(phi);
    }
    llvm::BasicBlock* result = targetBlock;
    if (edge) {
        builder.CreateBr(targetBlock);
        builder.restoreIP(saved);
        result = edge;
    }
    memo[target] = result;
    return result;
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateCoroutineReturn(llvm::Value* value)
// The result goes to the header's returnValues; the waiting caller's state goes back
{
    if (value) {
        llvm::Value* address = castTo(llvm::PointerType::get(value->getType(), 0), headerFieldAddress(headerReturnValues));
        builder.CreateAlignedStore(value, address, module.dataLayout->getABITypeAlign(value->getType()));
    }
    llvm::Value* previous = builder.CreateLoad(builder.getInt8PtrTy(), headerFieldAddress(headerPreviousState));
    return builder.CreateRet(previous);
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateMemoryOrControl(uint32_t id)
// Access records: type 6, count 10, pointer 14, indices 18; stores: value 14, pointer 18, indices 22
{
    IROpcode opcode = program.opcodeOf(id);
    const uint8_t* record = program.record(id);
    auto alignOf = [&](llvm::Type* type) { return module.dataLayout->getABITypeAlign(type); };
    constexpr auto sequential = llvm::AtomicOrdering::SequentiallyConsistent;
    switch (opcode) {
        case IROpcode::GetElementPtr: return addressFor(IRInstruction::word(record, 6), IRInstruction::word(record, 14), record + 18, IRInstruction::word(record, 10), false).first;
        case IROpcode::Load:
        case IROpcode::AtomicLoad: {
            auto [address, element] = addressFor(IRInstruction::word(record, 6), IRInstruction::word(record, 14), record + 18, IRInstruction::word(record, 10), true);
            llvm::LoadInst* load = builder.CreateAlignedLoad(element, address, alignOf(element));
            if (opcode == IROpcode::AtomicLoad) load->setAtomic(sequential);
            return load;
        }
        case IROpcode::Store:
        case IROpcode::AtomicStore:
        case IROpcode::AtomicRmwAdd:
        case IROpcode::AtomicRmwXchg:
        case IROpcode::AtomicRmwUMax: {
            llvm::Value* value = valueFor(IRInstruction::word(record, 14));
            record = program.record(id);
            auto [address, element] = addressFor(IRInstruction::word(record, 6), IRInstruction::word(record, 18), record + 22, IRInstruction::word(record, 10), true);
            // The bytes of the value go to memory, whatever the element type
            if (element != value->getType()) address = castTo(llvm::PointerType::get(value->getType(), 0), address);
            if (opcode == IROpcode::Store || opcode == IROpcode::AtomicStore) {
                llvm::StoreInst* store = builder.CreateAlignedStore(value, address, alignOf(value->getType()));
                if (opcode == IROpcode::AtomicStore) store->setAtomic(sequential);
                return store;
            }
            llvm::Type* valueType = value->getType();
            if (valueType->isPointerTy()) {
                // Read-modify-write works on integers
                value = builder.CreatePtrToInt(value, builder.getInt64Ty());
                address = castTo(llvm::PointerType::get(value->getType(), 0), address);
            }
            auto operation = (opcode == IROpcode::AtomicRmwAdd) ? llvm::AtomicRMWInst::Add : (opcode == IROpcode::AtomicRmwXchg) ? llvm::AtomicRMWInst::Xchg : llvm::AtomicRMWInst::UMax;
            llvm::Value* old = builder.CreateAtomicRMW(operation, address, value, alignOf(value->getType()), sequential);
            return castTo(valueType, old);
        }
        case IROpcode::AtomicCmpXchg: {
            llvm::Type* type = module.llvmTypeForIndex(IRInstruction::word(record, 6));
            llvm::Value* expected = castTo(type, valueFor(IRInstruction::word(program.record(id), 10)));
            llvm::Value* replacement = castTo(type, valueFor(IRInstruction::word(program.record(id), 14)));
            llvm::Value* address = castTo(llvm::PointerType::get(type, 0), valueFor(IRInstruction::word(program.record(id), 18)));
            // Strong: a spurious failure would differ from the other backends
            llvm::AtomicCmpXchgInst* exchange = builder.CreateAtomicCmpXchg(address, expected, replacement, alignOf(type), sequential, sequential);
            overflowFlags[id] = builder.CreateExtractValue(exchange, 1);
            return builder.CreateExtractValue(exchange, 0);
        }
        case IROpcode::Br: {
            TargetMemo memo;
            return builder.CreateBr(resolveTarget(memo, IRInstruction::word(record, 6), true));
        }
        case IROpcode::CondBr: {
            llvm::Value* condition = valueFor(IRInstruction::word(record, 6));
            uint32_t trueTarget = IRInstruction::word(program.record(id), 10), falseTarget = IRInstruction::word(program.record(id), 14);
            TargetMemo memo;
            llvm::BasicBlock* falseBlock = resolveTarget(memo, falseTarget, false);
            llvm::BasicBlock* trueBlock = resolveTarget(memo, trueTarget, false);
            return builder.CreateCondBr(condition, trueBlock, falseBlock);
        }
        case IROpcode::CheckedSAdd:
        case IROpcode::CheckedUAdd:
        case IROpcode::CheckedSSub:
        case IROpcode::CheckedUSub:
        case IROpcode::CheckedSMul:
        case IROpcode::CheckedUMul: {
            llvm::Value* left = valueFor(IRInstruction::word(record, 6));
            llvm::Value* right = valueFor(IRInstruction::word(program.record(id), 10));
            uint32_t success = IRInstruction::word(program.record(id), 14), failure = IRInstruction::word(program.record(id), 18);
            llvm::Value* overflow;
            llvm::Value* result = translateOverflowArithmetic(static_cast<uint32_t>(opcode) - static_cast<uint32_t>(IROpcode::CheckedSAdd), left, right, &overflow);
            // Recorded before the branch: a coroutine spills it here
            recordValue(id, result);
            TargetMemo memo;
            llvm::BasicBlock* successBlock = resolveTarget(memo, success, false);
            llvm::BasicBlock* failureBlock = resolveTarget(memo, failure, false);
            builder.CreateCondBr(overflow, failureBlock, successBlock);
            return nullptr;
        }
        case IROpcode::Switch: {
            uint32_t count = IRInstruction::word(record, 6);
            llvm::Value* value = valueFor(IRInstruction::word(program.record(id), 10));
            TargetMemo memo;
            llvm::BasicBlock* defaultBlock = resolveTarget(memo, IRInstruction::word(program.record(id), 14 + 8 * count), false);
            llvm::SwitchInst* switchInst = builder.CreateSwitch(value, defaultBlock, count);
            auto* switchType = llvm::cast<llvm::IntegerType>(value->getType());
            for (uint32_t index = 0; index < count; ++index) {
                const uint8_t* r = program.record(id);
                auto* caseValue = llvm::cast<llvm::ConstantInt>(valueFor(IRInstruction::word(r, 14 + 4 * index)));
                // Case constants are sign-extended from their type to the switch's width
                llvm::ConstantInt* key = llvm::ConstantInt::get(*module.context, caseValue->getValue().sextOrTrunc(switchType->getBitWidth()));
                // A repeated case constant: the first case decides, as in the other backends
                if (switchInst->findCaseValue(key) != switchInst->case_default()) continue;
                llvm::BasicBlock* target = resolveTarget(memo, IRInstruction::word(program.record(id), 14 + 4 * count + 4 * index), false);
                switchInst->addCase(key, target);
            }
            return switchInst;
        }
        case IROpcode::ReturnVoid: return coroutineState ? translateCoroutineReturn(nullptr) : builder.CreateRetVoid();
        case IROpcode::Return: {
            llvm::Value* value = valueFor(IRInstruction::word(record, 6));
            if (coroutineState) return translateCoroutineReturn(value);
            return builder.CreateRet(castTo(llvmFunction->getReturnType(), value));
        }
        case IROpcode::Unreachable: return builder.CreateUnreachable();
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
