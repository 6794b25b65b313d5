/*
 * Turns memory accesses, atomics and terminators into LLVM instructions while keeping the phi
 * nodes of successor blocks complete. Accesses get their address and element type from addressFor.
 * Terminators obtain their LLVM targets from resolveTarget, and one TargetMemo lives as long as
 * one terminator, so a target named twice is set up once. A value needed on an edge must be bound
 * before the edge is resolved, which is why the checked arithmetic records its result first. In a
 * coroutine body, returns become a store into the state header followed by a return of the
 * previous state.
 */
#include "cts/backend/llvm/LLVMFunctionTranslator.hpp"
#include <llvm/IR/Constants.h>
#include <llvm/IR/Instructions.h>
#include <unordered_map>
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
    // This is the type the pointer is taken to point at; the type finally reached can be a part of
    // it and is returned beside the address.
    llvm::Type* accessed = module.llvmTypeForIndex(typeIndex);
    std::vector<uint32_t> indexIds(count);
    // Index ids lie in the record as consecutive 4-byte little-endian numbers, so index 2 occupies
    // bytes 8 to 11.
    for (uint32_t index = 0; index < count; ++index) indexIds[index] = loadLittleEndian32(indices + 4 * index);
    llvm::Value* base = castTo(llvm::PointerType::get(accessed, 0), valueFor(pointer));
    // Without indices the cast pointer is the address and the whole accessed type is reached.
    if (!count) return {base, accessed};
    std::vector<llvm::Value*> steps;
    llvm::Type* element = accessed;
    for (uint32_t index = 0; index < count; ++index) {
        llvm::Value* step = valueFor(indexIds[index]);
        // The first index steps over whole objects of the accessed type and leaves the type alone.
        // For { i32, [4 x i64] } and the indices 0, 1, 2, element goes from the struct to the
        // array to i64, and the address is 24 bytes past the base: 8 for the array's offset plus 2
        // times 8.
        if (index > 0) {
            if (auto* structType = llvm::dyn_cast<llvm::StructType>(element)) {
                // A struct index must already be translated to an integer constant; the cast does
                // not accept a run-time value or a placeholder phi. An array index may be either.
                uint64_t member = llvm::cast<llvm::ConstantInt>(step)->getZExtValue();
                step = builder.getInt32(static_cast<uint32_t>(member));
                element = structType->getElementType(static_cast<unsigned>(member));
            } else if (auto* arrayType = llvm::dyn_cast<llvm::ArrayType>(element)) {
                element = arrayType->getElementType();
            }
        }
        steps.push_back(step);
    }
    // GetElementPtr passes false, so computing an address outside the object stays defined. Loads,
    // stores and read-modify-writes pass true, which promises LLVM that the address lies within
    // the object.
    llvm::Value* address = inBounds ? builder.CreateInBoundsGEP(accessed, base, steps) : builder.CreateGEP(accessed, base, steps);
    return {address, element};
}
//---------------------------------------------------------------------------
llvm::BasicBlock* LLVMFunctionTranslator::resolveTarget(TargetMemo& memo, uint32_t target, bool unconditional)
// A target named again by the same terminator adds its edge's entries once more
{
    llvm::BasicBlock* targetBlock = blockMap[target];
    // Phi entries name the LLVM block that really holds the terminator, so this is taken from the
    // builder and not from blockMap.
    llvm::BasicBlock* current = builder.GetInsertBlock();
    auto known = memo.find(target);
    // LLVM wants one phi entry per edge, not per predecessor block. If both sides of a conditional
    // branch go directly to the same block, that block has two edges from current and each phi
    // needs the same value twice. When the memo holds a "prephi" block, both edges end there and
    // its single branch onward already has its entries.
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
    // Creates the edge block at the first phi that needs an instruction; later calls for the same
    // edge return at once. For an unconditional branch it does nothing, and the instructions land
    // in the current block ahead of the branch.
    auto enterEdge = [&] {
        if (edge || unconditional) return;
        edge = llvm::BasicBlock::Create(*module.context, "prephi", llvmFunction);
        saved = builder.saveIP();
        builder.SetInsertPoint(edge);
        incoming = edge;
        // Phis handled earlier on this edge were entered as coming from current. The entry added
        // last is the one for this edge, so only that one moves to the new block; entries from
        // other edges stay. If the third phi is the first to need a reload, the first two are
        // corrected here.
        for (llvm::PHINode* phi : done) phi->setIncomingBlock(phi->getNumIncomingValues() - 1, edge);
    };
    // Walks the LLVM phis in step with the IR phis, so the target must already start with one LLVM
    // phi per IR phi, in the same order.
    auto node = targetBlock->begin();
    for (uint32_t phiId : program.block(target).instructions) {
        if (program.opcodeOf(phiId) != IROpcode::Phi) break;
        auto* phi = llvm::cast<llvm::PHINode>(&*node);
        ++node;
        // The IR phi is keyed by IR block ids, hence currentBlock here and the LLVM block in
        // addIncoming below.
        uint32_t valueId = phiIncomingFor(program.record(phiId), currentBlock);
        llvm::Value* value;
        if (valueId == IRInstruction::noValue) {
            // A phi without a value for this predecessor still needs an entry for the edge, so it
            // gets undef.
            value = llvm::UndefValue::get(phi->getType());
        } else {
            auto slot = spillSlots.find(valueId);
            // Reloads only when the value has a field in the state record and is no longer bound
            // in valueMap; a value still bound is used directly.
            if (coroutineState && !valueMap.count(valueId) && slot != spillSlots.end()) {
                enterEdge();
                llvm::Value* address = stateFieldAddress(slot->second);
                if (program.opcodeOf(valueId) == IROpcode::FunctionVar) {
                    // The field is the variable's own storage, so the value of a "functionvar" is
                    // the address and nothing is loaded.
                    value = address;
                } else {
                    llvm::Type* type = typeOf(valueId);
                    // An argument names its full type by index in its operands, and that type is
                    // used in place of the one from the type code.
                    if (program.opcodeOf(valueId) == IROpcode::FunctionArgument) type = module.llvmTypeForIndex(program.operandsOf<IRSlotOperands>(valueId).typeIndex());
                    value = builder.CreateAlignedLoad(type, castTo(llvm::PointerType::get(type, 0), address), module.dataLayout->getABITypeAlign(type));
                }
            } else {
                value = valueFor(valueId);
            }
        }
        if (value->getType() != phi->getType()) {
            // The cast is an instruction, so it needs the edge block as much as a reload does.
            enterEdge();
            value = castTo(phi->getType(), value);
        }
        // incoming is read after a possible enterEdge, so the entry names the edge block once
        // there is one.
        phi->addIncoming(value, incoming);
        done.push_back(phi);
    }
    llvm::BasicBlock* result = targetBlock;
    if (edge) {
        builder.CreateBr(targetBlock);
        // The terminator itself still belongs in the original block, so the builder goes back
        // there after closing the edge block.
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
        // The header field is addressed as the type of the value, so the result is stored in its
        // own type with no conversion to a declared return type.
        llvm::Value* address = castTo(llvm::PointerType::get(value->getType(), 0), headerFieldAddress(headerReturnValues));
        builder.CreateAlignedStore(value, address, module.dataLayout->getABITypeAlign(value->getType()));
    }
    // The body's return value is the pointer in the header's previousState field, not the IR
    // result; a void return does just this part.
    llvm::Value* previous = builder.CreateLoad(builder.getInt8PtrTy(), headerFieldAddress(headerPreviousState));
    return builder.CreateRet(previous);
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateMemoryOrControl(uint32_t id)
// Accesses and stores name the accessed type, the pointer and the index ids
{
    IROpcode opcode = program.opcodeOf(id);
    const uint8_t* record = program.record(id);
    auto alignOf = [&](llvm::Type* type) { return module.dataLayout->getABITypeAlign(type); };
    constexpr auto sequential = llvm::AtomicOrdering::SequentiallyConsistent;
    switch (opcode) {
        case IROpcode::GetElementPtr: {
            IRAccessOperands access(record);
            // Only the address is the result here; the element type matters to loads and stores.
            return addressFor(access.typeIndex(), access.pointer(), access.indices().byteBegin(), access.indexCount(), false).first;
        }
        case IROpcode::Load:
        case IROpcode::AtomicLoad: {
            IRAccessOperands access(record);
            auto [address, element] = addressFor(access.typeIndex(), access.pointer(), access.indices().byteBegin(), access.indexCount(), true);
            llvm::LoadInst* load = builder.CreateAlignedLoad(element, address, alignOf(element));
            if (opcode == IROpcode::AtomicLoad) load->setAtomic(sequential);
            return load;
        }
        case IROpcode::Store:
        case IROpcode::AtomicStore:
        case IROpcode::AtomicRmwAdd:
        case IROpcode::AtomicRmwXchg:
        case IROpcode::AtomicRmwUMax: {
            llvm::Value* value = valueFor(program.operandsOf<IRStoreOperands>(id).value());
            auto stored = program.operandsOf<IRStoreOperands>(id);
            auto [address, element] = addressFor(stored.typeIndex(), stored.pointer(), stored.indices().byteBegin(), stored.indexCount(), true);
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
                // The address must follow the value to i64, because its pointee type has to match
                // the operand.
                address = castTo(llvm::PointerType::get(value->getType(), 0), address);
            }
            auto operation = (opcode == IROpcode::AtomicRmwAdd) ? llvm::AtomicRMWInst::Add : (opcode == IROpcode::AtomicRmwXchg) ? llvm::AtomicRMWInst::Xchg : llvm::AtomicRMWInst::UMax;
            llvm::Value* old = builder.CreateAtomicRMW(operation, address, value, alignOf(value->getType()), sequential);
            // The result is what memory held before the operation, cast back to the type of the
            // operand: adding 5 to a cell holding 10 leaves 15 and returns 10.
            return castTo(valueType, old);
        }
        case IROpcode::AtomicCmpXchg: {
            llvm::Type* type = module.llvmTypeForIndex(program.operandsOf<IRCmpXchgOperands>(id).typeIndex());
            llvm::Value* expected = castTo(type, valueFor(program.operandsOf<IRCmpXchgOperands>(id).expected()));
            llvm::Value* replacement = castTo(type, valueFor(program.operandsOf<IRCmpXchgOperands>(id).replacement()));
            llvm::Value* address = castTo(llvm::PointerType::get(type, 0), valueFor(program.operandsOf<IRCmpXchgOperands>(id).pointer()));
            // Strong: a spurious failure would differ from the other backends
            llvm::AtomicCmpXchgInst* exchange = builder.CreateAtomicCmpXchg(address, expected, replacement, alignOf(type), sequential, sequential);
            // Shares the map with the overflow flags but has the opposite sense: true means that
            // the exchange took place. The instruction's own value is the old content of memory,
            // on success and on failure alike.
            overflowFlags[id] = builder.CreateExtractValue(exchange, 1);
            return builder.CreateExtractValue(exchange, 0);
        }
        case IROpcode::Br: {
            TargetMemo memo;
            // The target is resolved before CreateBr runs, so reloads and casts for the phis come
            // ahead of the branch in this block.
            return builder.CreateBr(resolveTarget(memo, program.operandsOf<IRBranchOperands>(id).target(), true));
        }
        case IROpcode::CondBr: {
            llvm::Value* condition = valueFor(program.operandsOf<IRCondBranchOperands>(id).condition());
            uint32_t trueTarget = program.operandsOf<IRCondBranchOperands>(id).trueBlock(), falseTarget = program.operandsOf<IRCondBranchOperands>(id).falseBlock();
            // One memo for both sides: if they name the same block, the second call adds the
            // duplicate phi entries or reuses the "prephi" block.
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
            llvm::Value* left = valueFor(program.operandsOf<IRCheckedOperands>(id).left());
            llvm::Value* right = valueFor(program.operandsOf<IRCheckedOperands>(id).right());
            uint32_t success = program.operandsOf<IRCheckedOperands>(id).successBlock(), failure = program.operandsOf<IRCheckedOperands>(id).failureBlock();
            llvm::Value* overflow;
            llvm::Value* result = translateOverflowArithmetic(static_cast<uint32_t>(opcode) - static_cast<uint32_t>(IROpcode::CheckedSAdd), left, right, &overflow);
            // Recorded before the branch: a coroutine spills it here
            recordValue(id, result);
            TargetMemo memo;
            llvm::BasicBlock* successBlock = resolveTarget(memo, success, false);
            llvm::BasicBlock* failureBlock = resolveTarget(memo, failure, false);
            // The flag is true on overflow, so the failure block comes first. For i32, 2147483647
            // + 1 with CheckedSAdd goes to failure, 1 + 1 to success.
            builder.CreateCondBr(overflow, failureBlock, successBlock);
            // Null, because the result is already recorded under this id.
            return nullptr;
        }
        case IROpcode::Switch: {
            uint32_t count = program.operandsOf<IRSwitchOperands>(id).count();
            llvm::Value* value = valueFor(program.operandsOf<IRSwitchOperands>(id).value());
            TargetMemo memo;
            llvm::BasicBlock* defaultBlock = resolveTarget(memo, program.operandsOf<IRSwitchOperands>(id).defaultBlock(), false);
            // The switch is in the block before the case targets are resolved, so nothing may be
            // added behind it for an edge. Passing false for unconditional sends such instructions
            // to a "prephi" block.
            llvm::SwitchInst* switchInst = builder.CreateSwitch(value, defaultBlock, count);
            auto* switchType = llvm::cast<llvm::IntegerType>(value->getType());
            // Case constants are sign-extended from their type to the switch's width
            std::vector<llvm::ConstantInt*> keys(count);
            std::unordered_map<llvm::ConstantInt*, uint32_t> lastCase;
            for (uint32_t index = 0; index < count; ++index) {
                auto* caseValue = llvm::cast<llvm::ConstantInt>(valueFor(program.operandsOf<IRSwitchOperands>(id).caseValue(index)));
                // An i8 case of -1 in an i32 switch becomes 0xFFFFFFFF; a wider constant is cut to
                // the switch's width. LLVM keeps one ConstantInt object per type and value in a
                // context, so the pointers can serve as map keys.
                keys[index] = llvm::ConstantInt::get(*module.context, caseValue->getValue().sextOrTrunc(switchType->getBitWidth()));
                lastCase[keys[index]] = index;
            }
            // For the cases 5, 7, 5 lastCase maps 5 to index 2, so index 0 is skipped. It must be
            // skipped before resolveTarget, which would otherwise add phi entries for an edge that
            // does not exist; LLVM also rejects a switch with repeated case values.
            for (uint32_t index = 0; index < count; ++index) {
                // Of repeated case constants the last decides, as in the VM
                if (lastCase[keys[index]] != index) continue;
                switchInst->addCase(keys[index], resolveTarget(memo, program.operandsOf<IRSwitchOperands>(id).caseBlock(index), false));
            }
            return switchInst;
        }
        case IROpcode::ReturnVoid: return coroutineState ? translateCoroutineReturn(nullptr) : builder.CreateRetVoid();
        case IROpcode::Return: {
            llvm::Value* value = valueFor(program.operandsOf<IRUnaryOperands>(id).operand());
            if (coroutineState) return translateCoroutineReturn(value);
            // An ordinary function returns the value directly, so it must have exactly the
            // declared return type.
            return builder.CreateRet(castTo(llvmFunction->getReturnType(), value));
        }
        case IROpcode::Unreachable: return builder.CreateUnreachable();
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
