/*
 * Translates the bodies of the requested functions into LLVM IR. The module translator first
 * widens the request by the called functions and declares them, then runs one function translator
 * per defined function, and finally removes what is unused together with its table entries. A
 * function translator creates the blocks and empty phis before filling any block, so that branches
 * and phis can refer forward. Operands are looked up by IR id, which may build a constant, reload
 * a saved value or leave a placeholder that the later definition replaces. A coroutine becomes a
 * launch function and a body that share a state record, where values survive a suspension.
 */
#include "cts/backend/llvm/LLVMFunctionTranslator.hpp"
#include "cts/ir/CoroutineFrame.hpp"
#include <llvm/IR/Constants.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/PassManager.h>
#include <llvm/Transforms/IPO/GlobalDCE.h>
#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void LLVMModuleTranslator::translateFunctions(const uint32_t* ids, uint32_t count, bool staticMode)
// Declarations first, so that calls may name any function of the request
{
    // Whatever the listed functions call must be declared, and defined when generated
    std::vector<uint32_t> functions(ids, ids + count);
    program->collectCalledFunctions(functions, true, true);
    declareFunctions(functions.data(), static_cast<uint32_t>(functions.size()), staticMode);
    for (uint32_t index : functions) {
        const IRFunction& function = program->function(index);
        // Functions without a body, such as run-time functions, stay mere declarations.
        if (!function.isDefined()) continue;
        LLVMFunctionTranslator translator(*this, index, staticMode);
        translator.translate();
    }
    // Has to wait until the bodies are done, because their translation still adds debug
    // information.
    if (debug && diBuilder) diBuilder->finalize();
    llvm::ModuleAnalysisManager moduleAnalyses;
    llvm::FunctionAnalysisManager functionAnalyses;
    moduleAnalyses.registerPass([&] { return llvm::FunctionAnalysisManagerModuleProxy(functionAnalyses); });
    // The pass deletes the local functions that nothing calls (a helper
    // inlined everywhere): their entries go with them
    std::unordered_set<const llvm::Value*> deleted;
    // Collects the functions before the pass and takes out the survivors after it. What remains
    // are addresses of deleted functions, which may be compared but no longer dereferenced.
    for (llvm::Function& defined : *module) deleted.insert(&defined);
    llvm::GlobalDCEPass().run(*module, moduleAnalyses);
    for (llvm::Function& kept : *module) deleted.erase(&kept);
    // Entries that hold a constant address, as in static mode, are not in the set and stay. Other
    // entries would dangle if they outlived their function.
    std::erase_if(functionTable, [&](const auto& entry) { return deleted.count(entry.second.second) != 0; });
}
//---------------------------------------------------------------------------
LLVMFunctionTranslator::LLVMFunctionTranslator(LLVMModuleTranslator& module, uint32_t functionIndex, bool staticMode)
    : module(module), program(*module.program), builder(*module.builder), function(module.program->function(functionIndex)), functionIndex(functionIndex), staticMode(staticMode)
// The maps start empty
{
    blockMap.max_load_factor(LLVMModuleTranslator::maxLoadFactor);
    valueMap.max_load_factor(LLVMModuleTranslator::maxLoadFactor);
    variableMap.max_load_factor(LLVMModuleTranslator::maxLoadFactor);
    temporaryPool.max_load_factor(LLVMModuleTranslator::maxLoadFactor);
    spillSlots.max_load_factor(LLVMModuleTranslator::maxLoadFactor);
    overflowFlags.max_load_factor(LLVMModuleTranslator::maxLoadFactor);
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::translate()
// Skeleton, variables, blocks, clean-up
{
    // Relies on declareFunctions having entered a real llvm::Function for this index; the cast
    // does not accept a constant address. For a coroutine this entry is the launch function, and
    // the body is created separately.
    auto* declared = llvm::cast<llvm::Function>(module.functionEntry(functionIndex).second);
    if (function.isCoroutine()) {
        lowerCoroutine();
    } else {
        llvmFunction = declared;
        // The positions match one to one, because a generated function has no convention letters
        // and thus no split or hidden parameters.
        for (uint32_t index = 0; index < function.arguments.size(); ++index) valueMap[function.arguments[index]] = declared->getArg(index);
        if (module.debug) subprogram = module.createSubprogram(declared, functionIndex);
    }

    llvm::LLVMContext& context = *module.context;
    // This pass only creates blocks and phis, so that the second pass finds a target for jumps in
    // either direction. Block index 0 ends the chain.
    for (uint32_t block = function.firstBlock; block; block = program.block(block).next) {
        const IRBlock& irBlock = program.block(block);
        auto* llvmBlock = llvm::BasicBlock::Create(context, llvm::StringRef(irBlock.name.data(), irBlock.name.size()), llvmFunction);
        blockMap[block] = llvmBlock;
        builder.SetInsertPoint(llvmBlock);
        for (uint32_t id : irBlock.instructions) {
            // The phis lead the block, so the first other instruction ends the search.
            if (program.opcodeOf(id) != IROpcode::Phi) break;
            // The operand count merely reserves room; the node has no incoming values yet.
            llvm::PHINode* phi = builder.CreatePHI(typeOf(id), program.operandsOf<IRPhiOperands>(id).count());
            // A phi with a place in the state record stays out of the map. Other blocks must
            // reload it, since they may be entered by a resume that never passed the phi.
            if (!coroutineState || !spillSlots.count(id)) valueMap[id] = phi;
        }
    }
    if (!function.firstBlock) return;
    llvm::BasicBlock* firstBlock = blockMap[function.firstBlock];
    // The launch function stores 0 as the resume point, so a fresh coroutine starts in the first
    // block.
    if (dispatchSwitch) dispatchSwitch->addCase(builder.getInt64(0), firstBlock);

    // Variables of a coroutine live in the state record, because a stack slot would be lost when
    // the body returns at a suspension.
    if (!coroutineState) {
        // Slots go into the entry block, where LLVM treats them as part of the fixed stack frame.
        // They are created before the block is filled and so precede its code.
        builder.SetInsertPoint(firstBlock);
        unsigned addressSpace = module.dataLayout->getAllocaAddrSpace();
        for (uint32_t variable : function.variables) {
            setDebugLocation(variable);
            const IRType& irType = program.type(program.operandsOf<IRSlotOperands>(variable).typeIndex());
            llvm::Type* type = module.llvmTypeFor(irType);
            auto* slot = new llvm::AllocaInst(type, addressSpace, nullptr, module.dataLayout->getPrefTypeAlign(type));
            builder.Insert(slot);
            std::string_view name = instructionName(program.record(variable));
            if (!name.empty()) slot->setName(llvm::StringRef(name.data(), name.size()));
            // The last member tells an array held in the slot itself from a pointer to an array.
            variableMap[variable] = {slot, type, !irType.isPointer() && irType.kind() == IRTypeKind::Array};
            valueMap[variable] = slot;
        }
    }

    for (uint32_t block = function.firstBlock; block; block = program.block(block).next) translateBlock(block);

    // recordValue has already removed the placeholders whose definition turned up. The rest become
    // undef, and the block goes as well, since it has no terminator and would make the function
    // invalid.
    if (pendingBlock) {
        // Placeholders of values that were never defined cannot be left dangling
        while (!pendingBlock->empty()) {
            llvm::Instruction& placeholder = pendingBlock->back();
            placeholder.replaceAllUsesWith(llvm::UndefValue::get(placeholder.getType()));
            placeholder.eraseFromParent();
        }
        pendingBlock->eraseFromParent();
        pendingBlock = nullptr;
    }
    if (module.debug && subprogram) module.diBuilder->finalizeSubprogram(subprogram);
    // The builder belongs to the module and serves the next function too, which must not inherit
    // this location or insertion point.
    builder.SetCurrentDebugLocation(llvm::DebugLoc());
    builder.ClearInsertionPoint();
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::lowerCoroutine()
// The launch function stores the arguments into the state and calls the body,
// which dispatches on the state's resume point
{
    llvm::LLVMContext& context = *module.context;
    const CoroutineFrame* frame = function.coroutineFrame.get();
    llvm::Type* byteType = builder.getInt8Ty();
    auto padding = [&](uint32_t bytes) { return llvm::ArrayType::get(byteType, bytes); };

    // The state record: header, saved values, variables, each at its frame offset
    std::vector<llvm::Type*> fields{module.coroutineStateBaseType()};
    std::vector<std::pair<uint32_t, uint32_t>> fieldStarts; // offset -> field, for values sharing a place
    // The running end of the record in bytes. The header is field 0 and already counted.
    uint32_t offset = CoroutineFrame::headerSize;
    // Returns the LLVM field index for a byte offset. With the running end at 40 and a value of 8
    // bytes at 48, it adds 8 padding bytes as one field, then the value as the next, and the end
    // becomes 56. New offsets must not lie below the running end, as fields are only appended.
    auto placeField = [&](uint32_t at, llvm::Type* type, uint32_t size) -> uint32_t {
        // A value at a known offset reuses that field, even if its type differs; users of the
        // field cast its address.
        for (auto& start : fieldStarts)
            if (start.first == at) return start.second;
        if (at > offset) {
            fields.push_back(padding(at - offset));
            offset = at;
        }
        fields.push_back(type);
        fieldStarts.emplace_back(at, static_cast<uint32_t>(fields.size() - 1));
        offset += size;
        return static_cast<uint32_t>(fields.size() - 1);
    };
    auto padTo16 = [&] {
        // From 40 this adds 8 bytes and reaches 48; at 48 it adds nothing.
        if (offset % 16) {
            fields.push_back(padding(16 - offset % 16));
            offset += 16 - offset % 16;
        }
    };
    if (frame) {
        for (auto& saved : frame->savedValues) {
            IRTypeCode code = program.typeCodeOf(saved.first);
            // Holds the field index and not the byte offset. Padding fields count too, so the
            // index cannot be derived from the order of the values.
            spillSlots[saved.first] = placeField(saved.second, typeForCode(code), coroutineSlotSize(code));
        }
        padTo16();
        std::vector<std::pair<uint32_t, uint32_t>> variables; // (offset, id)
        for (uint32_t index = 0; index < function.variables.size() && index < frame->variableOffsets.size(); ++index) variables.emplace_back(frame->variableOffsets[index], function.variables[index]);
        // The pairs begin with the offset, so sorting brings the variables into the ascending
        // order that placeField needs.
        std::sort(variables.begin(), variables.end());
        for (auto& [at, variable] : variables) {
            const IRType& irType = program.type(program.operandsOf<IRSlotOperands>(variable).typeIndex());
            // The conversion keeps the low 32 bits of the result as the size in bytes.
            spillSlots[variable] = placeField(at, module.llvmTypeFor(irType), static_cast<uint32_t>(irType.sizeAndAlignment(nullptr)));
        }
        // Extends the record to the size the frame asks for, even when the last fields end
        // earlier.
        if (frame->frameSize > offset) {
            fields.push_back(padding(frame->frameSize - offset));
            offset = frame->frameSize;
        }
    }
    padTo16();
    // The struct is not packed, so LLVM aligns the fields itself. The layout matches the frame
    // only while the frame offsets suit the alignment of the types placed there.
    stateType = llvm::StructType::create(context, fields, "corostate_" + function.name, false);

    // The body, under the index of its companion "coro_<name>"
    auto* launch = llvm::cast<llvm::Function>(module.functionEntry(functionIndex).second);
    llvm::Type* bytePointer = builder.getInt8PtrTy();
    llvm::PointerType* statePointerType = llvm::PointerType::get(stateType, 0);
    auto* bodyType = llvm::FunctionType::get(bytePointer, {bytePointer, statePointerType}, false);
    // The companion directly precedes the coroutine, which is the arrangement isCoroutineCompanion
    // tests for.
    const IRFunction& companion = program.function(functionIndex - 1);
    llvmFunction = llvm::Function::Create(bodyType, function.entry ? llvm::GlobalValue::ExternalLinkage : llvm::GlobalValue::InternalLinkage, companion.name, *module.module);
    llvmFunction->addFnAttr(llvm::Attribute::UWTable);
    // declareFunctions skipped the companion, so its index gets its entry here.
    module.functionTable[functionIndex - 1] = {bodyType, llvmFunction};

    // Lends its debug location to the launch code and the dispatch; noValue remains if there is no
    // first instruction.
    uint32_t firstInstruction = IRInstruction::noValue;
    if (function.firstBlock && !program.block(function.firstBlock).instructions.empty()) firstInstruction = *program.block(function.firstBlock).instructions.begin();

    // Launch: arguments from the third on into the state, header, tail call of the body
    builder.SetInsertPoint(llvm::BasicBlock::Create(context, "launch", launch));
    if (module.debug) subprogram = module.createSubprogram(launch, functionIndex);
    setDebugLocation(firstInstruction);
    llvm::Value* state = nullptr;
    // Argument 0 is handed straight to the body and argument 1 is the state itself, so storing
    // starts at index 2.
    for (uint32_t index = 1; index < function.arguments.size(); ++index) {
        llvm::Argument* argument = launch->getArg(index);
        if (index == 1) {
            state = builder.CreateBitCast(argument, statePointerType);
            continue;
        }
        auto slot = spillSlots.find(function.arguments[index]);
        if (slot == spillSlots.end()) continue;
        llvm::Value* address = builder.CreateConstGEP2_32(stateType, state, 0, slot->second);
        // The field may have been created for another value at the same offset, hence the cast to
        // the argument's own type.
        address = castTo(llvm::PointerType::get(argument->getType(), 0), address);
        builder.CreateAlignedStore(argument, address, module.dataLayout->getABITypeAlign(argument->getType()));
    }
    if (!state) state = llvm::ConstantPointerNull::get(statePointerType);
    llvm::Value* header = builder.CreateConstGEP2_32(stateType, state, 0, 0);
    llvm::StructType* headerType = module.coroutineStateBaseType();
    // The header receives the body, the state as the body's argument, and resume point 0.
    builder.CreateStore(builder.CreateBitCast(llvmFunction, bytePointer), builder.CreateConstGEP2_32(headerType, header, 0, headerResumeFunc));
    builder.CreateStore(builder.CreateBitCast(state, bytePointer), builder.CreateConstGEP2_32(headerType, header, 0, headerResumeFuncArg));
    builder.CreateStore(builder.getInt64(0), builder.CreateConstGEP2_32(headerType, header, 0, headerState));
    llvm::CallInst* start = builder.CreateCall(bodyType, llvmFunction, {launch->getArg(0), state});
    // Launch has no stack slots that the body could refer to, so its frame need not outlive the
    // call.
    start->setTailCall();
    builder.CreateRet(start);
    // Must happen before the variable is overwritten with the subprogram of the body.
    if (module.debug && subprogram) module.diBuilder->finalizeSubprogram(subprogram);

    // Body: parameter 0 is what the resumer hands over, parameter 1 the state
    coroutineState = llvmFunction->getArg(1);
    if (!function.arguments.empty()) valueMap[function.arguments[0]] = castTo(launch->getArg(0)->getType(), llvmFunction->getArg(0));
    // Created before the other blocks of the body, which makes it the entry block.
    auto* dispatch = llvm::BasicBlock::Create(context, "corodispatch", llvmFunction);
    auto* unreachable = llvm::BasicBlock::Create(context, "unreachable", llvmFunction);
    builder.SetInsertPoint(dispatch);
    // The cast sits in the dispatch block, which dominates the rest, so it can be used after a
    // resume without a reload.
    if (function.arguments.size() > 1) valueMap[function.arguments[1]] = castTo(launch->getArg(1)->getType(), coroutineState);
    if (module.debug) subprogram = module.createSubprogram(llvmFunction, functionIndex);
    setDebugLocation(firstInstruction);
    llvm::Value* resumePoint = builder.CreateLoad(builder.getInt64Ty(), headerFieldAddress(headerState));
    // The count only reserves cases: 3 resume points give 4, one of them for the start. A stored
    // number without a case runs into undefined behaviour.
    dispatchSwitch = builder.CreateSwitch(resumePoint, unreachable, (frame ? frame->resumePointCount : 0) + 1);
    builder.SetInsertPoint(unreachable);
    builder.CreateUnreachable();
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::stateFieldAddress(uint32_t field)
// Not in bounds: the pointer may be re-typed by its users
{
    // Computes the address anew at the insertion point, so it is valid in the block that asks.
    // Needs the state type and pointer that lowerCoroutine sets.
    return builder.CreateConstGEP2_32(stateType, coroutineState, 0, field);
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::headerFieldAddress(uint32_t field)
// The header is field 0 of the state record
{
    return builder.CreateConstGEP2_32(module.coroutineStateBaseType(), stateFieldAddress(0), 0, field);
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::spillStore(llvm::Value* value, uint32_t slot)
// Values sharing a place may differ in type: the address takes the value's
{
    llvm::Value* address = castTo(llvm::PointerType::get(value->getType(), 0), stateFieldAddress(slot));
    // The alignment is a promise to LLVM, so a shared place has to be aligned for each type stored
    // in it.
    builder.CreateAlignedStore(value, address, module.dataLayout->getABITypeAlign(value->getType()));
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::forgetDropped()
// Later uses reload the values from the state record
{
    // A register value or reload belongs to the block that made it. Another block may be entered
    // through the dispatch, where that value was never computed.
    for (uint32_t id : dropList) valueMap.erase(id);
    dropList.clear();
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::castTo(llvm::Type* type, llvm::Value* value)
// Pointers of another pointee, and same-sized scalars
{
    if (value->getType() == type) return value;
    if (value->getType()->isPointerTy() && type->isIntegerTy()) return builder.CreatePtrToInt(value, type);
    if (value->getType()->isIntegerTy() && type->isPointerTy()) return builder.CreateIntToPtr(value, type);
    // A bitcast needs equal bit widths, for example i64 to double.
    return builder.CreateBitCast(value, type);
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::translateBlock(uint32_t block)
// In order; a coroutine stores its phi results after the last phi
{
    currentBlock = block;
    llvm::BasicBlock* llvmBlock = blockMap[block];
    builder.SetInsertPoint(llvmBlock);
    // Walks the phis that translate created, in the same order. translateInstruction moves it on
    // by one per phi.
    nextPhi = llvmBlock->begin();
    const IRBlock& irBlock = program.block(block);
    for (uint32_t id : irBlock.instructions) {
        setDebugLocation(id);
        IROpcode opcode = program.opcodeOf(id);
        bool isPhi = opcode == IROpcode::Phi;
        if (!isPhi) {
            if (module.debug) {
                // LLVM wants the phis of a block together at its top, so the debug values wait for
                // the first other instruction.
                for (auto& [phiId, phiValue] : deferredPhiDebugValues) emitDebugValue(phiId, phiValue);
                deferredPhiDebugValues.clear();
            }
            if (coroutineState) {
                // The stores wait for the same reason. recordValue queues only phis that have a
                // slot, so both lookups succeed.
                for (uint32_t phiId : deferredPhiSpills) spillStore(valueMap[phiId], spillSlots[phiId]);
                deferredPhiSpills.clear();
            }
        }
        llvm::Value* result = translateInstruction(id);
        switch (opcode) {
            // These produce no code at their own position; valueFor supplies their value when it
            // is used.
            case IROpcode::Const:
            case IROpcode::FunctionArgument:
            case IROpcode::FunctionVar:
            case IROpcode::GlobalRef:
            case IROpcode::HeaderPtrPair: continue;
            default: break;
        }
        if (!result) continue;
        recordValue(id, result);
        if (module.debug) {
            if (isPhi)
                deferredPhiDebugValues.emplace_back(id, result);
            else if (program.typeCodeOf(id) != IRTypeCode::Void && static_cast<uint8_t>(opcode) <= static_cast<uint8_t>(IROpcode::Phi))
                emitDebugValue(id, result);
        }
    }
    // Must follow the last instruction of the block, which may still use the values.
    if (coroutineState) forgetDropped();
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateInstruction(uint32_t id)
// By opcode range
{
    IROpcode opcode = program.opcodeOf(id);
    switch (opcode) {
        case IROpcode::Phi: {
            auto* phi = llvm::cast<llvm::PHINode>(&*nextPhi);
            ++nextPhi;
            // The node was created before its location was known and gets it now.
            if (builder.getCurrentDebugLocation()) phi->setDebugLoc(builder.getCurrentDebugLocation());
            return phi;
        }
        case IROpcode::OverflowResult: {
            // The flag is filed under the id of the arithmetic instruction, which must be
            // translated first. Without a flag the result is null and translateBlock records
            // nothing.
            auto flag = overflowFlags.find(program.operandsOf<IRUnaryOperands>(id).operand());
            return flag == overflowFlags.end() ? nullptr : flag->second;
        }
        case IROpcode::Call: return translateCall(id);
        case IROpcode::CallBuiltin: return translateCallBuiltin(id);
        case IROpcode::Resume: return translateResume(id);
        default: break;
    }
    auto number = static_cast<uint8_t>(opcode);
    // Both range tests depend on the order of the enumerators, so a new opcode has to be placed
    // inside the range of its handler. One outside both ranges yields null.
    if (number >= static_cast<uint8_t>(IROpcode::Add) && number <= static_cast<uint8_t>(IROpcode::Select)) return translateComputation(id);
    if (number >= static_cast<uint8_t>(IROpcode::GetElementPtr) && number <= static_cast<uint8_t>(IROpcode::Unreachable)) return translateMemoryOrControl(id);
    return nullptr;
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::valueFor(uint32_t id)
// Map, module cache, then by the record
{
    auto known = valueMap.find(id);
    if (known != valueMap.end()) return known->second;
    // The cache belongs to the module, so functions share their constants. The hit is copied into
    // the local map, which answers the next lookup.
    auto cached = module.constantCache.find(id);
    if (cached != module.constantCache.end()) {
        valueMap[id] = cached->second;
        return cached->second;
    }
    llvm::LLVMContext& context = *module.context;
    const uint8_t* record = program.record(id);
    IROpcode opcode = IRInstruction::opcode(record);
    IRTypeCode code = IRInstruction::typeCode(record);
    llvm::Value* result = nullptr;
    switch (opcode) {
        case IROpcode::Const: {
            const uint8_t* payload = record + IRInstruction::headerSize;
            switch (code) {
                case IRTypeCode::Bool:
                case IRTypeCode::Int8:
                case IRTypeCode::Int16:
                case IRTypeCode::Int32:
                case IRTypeCode::Int64: result = llvm::ConstantInt::get(typeForCode(code), constantUnsignedValue(record)); break;
                case IRTypeCode::Data128: {
                    // The first eight bytes form word 0 and the next eight word 1.
                    llvm::Constant* words[2] = {builder.getInt64(loadLittleEndian64(payload)), builder.getInt64(loadLittleEndian64(payload + 8))};
                    result = llvm::ConstantStruct::get(module.data128Type(), words);
                    break;
                }
                // Takes the bit pattern as it is, so negative zero and NaN payloads survive.
                case IRTypeCode::Double: result = llvm::ConstantFP::get(context, llvm::APFloat(llvm::APFloat::IEEEdouble(), llvm::APInt(64, loadLittleEndian64(payload)))); break;
                case IRTypeCode::Ptr: result = llvm::ConstantExpr::getIntToPtr(builder.getInt64(loadLittleEndian64(payload)), builder.getInt8PtrTy()); break;
                default: result = llvm::ConstantTokenNone::get(context); break;
            }
            module.constantCache[id] = result;
            break;
        }
        case IROpcode::GlobalRef: {
            uint64_t length = IRGlobalOperands(record).length();
            const uint8_t* data = globalDataBytes(record, program);
            // The array has exactly the stored length, with no terminating zero added.
            auto* initializer = llvm::ConstantDataArray::get(context, llvm::ArrayRef<uint8_t>(data, length));
            std::string_view name = instructionName(record);
            auto* global = new llvm::GlobalVariable(*module.module, initializer->getType(), record[IRGlobalOperands::constantOffset] != 0, llvm::GlobalValue::InternalLinkage, initializer, llvm::StringRef(name.data(), name.size()));
            // Run-time functions read constant records in place, word by word
            global->setAlignment(llvm::Align(alignof(std::max_align_t)));
            // Turns the pointer to the array into a pointer to its first byte.
            result = llvm::ConstantExpr::getInBoundsGetElementPtr(initializer->getType(), global, llvm::ArrayRef<llvm::Constant*>{builder.getInt64(0), builder.getInt64(0)});
            // Without the entry, another function using the same id would create a second copy of
            // the data.
            module.constantCache[id] = result;
            break;
        }
        case IROpcode::HeaderPtrPair: {
            uint64_t header = IRHeaderPtrPairOperands(record).header();
            // The operand must itself yield a constant, because the pair is built as a constant
            // struct with the address in its second word.
            auto* address = llvm::cast<llvm::Constant>(valueFor(program.operandsOf<IRHeaderPtrPairOperands>(id).global()));
            llvm::Constant* words[2] = {builder.getInt64(header), llvm::ConstantExpr::getPtrToInt(address, builder.getInt64Ty())};
            result = llvm::ConstantStruct::get(module.data128Type(), words);
            module.constantCache[id] = result;
            break;
        }
        case IROpcode::FunctionVar:
        case IROpcode::FunctionArgument: {
            auto slot = spillSlots.find(id);
            // In an ordinary function translate has already mapped arguments and variables. What
            // has no slot here ends up as undef below.
            if (!coroutineState || slot == spillSlots.end()) break;
            llvm::Value* address = stateFieldAddress(slot->second);
            if (opcode == IROpcode::FunctionVar) {
                // The value of a variable is its address, so nothing is loaded; an argument is
                // loaded from its field.
                result = address;
            } else {
                llvm::Type* type = module.llvmTypeForIndex(IRSlotOperands(record).typeIndex());
                result = builder.CreateAlignedLoad(type, castTo(llvm::PointerType::get(type, 0), address), module.dataLayout->getABITypeAlign(type));
            }
            dropList.push_back(id);
            break;
        }
        default: {
            auto slot = spillSlots.find(id);
            if (coroutineState && slot != spillSlots.end()) {
                llvm::Type* type = typeForCode(code);
                result = builder.CreateAlignedLoad(type, castTo(llvm::PointerType::get(type, 0), stateFieldAddress(slot->second)), module.dataLayout->getABITypeAlign(type));
                // The load does not dominate other blocks, so the entry is dropped at the end of
                // this one.
                dropList.push_back(id);
                break;
            }
            // Used before its definition: a placeholder in the pending block
            llvm::Type* type = typeForCode(code);
            // The type code alone gives no pointee, so these opcodes take the type from their
            // record. The placeholder then more likely matches the definition and needs no cast.
            if (code == IRTypeCode::Ptr && (opcode == IROpcode::GetElementPtr || opcode == IROpcode::Load || opcode == IROpcode::AtomicLoad)) type = module.llvmTypeFor(accessedType(record, program));
            if (!pendingBlock) pendingBlock = llvm::BasicBlock::Create(context, " _pending_ ", llvmFunction);
            result = llvm::PHINode::Create(type, 0, "", pendingBlock);
            break;
        }
    }
    if (!result) result = llvm::UndefValue::get(typeForCode(code));
    valueMap[id] = result;
    return result;
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::recordValue(uint32_t id, llvm::Value* value)
// A placeholder of another pointer type gets a cast of the value
{
    auto known = valueMap.find(id);
    // A phi is excluded because its own node may already be in the map.
    if (known != valueMap.end() && known->second != value && program.opcodeOf(id) != IROpcode::Phi) {
        auto* placeholder = llvm::dyn_cast<llvm::PHINode>(known->second);
        // The parent block tells a placeholder from a real phi, which must not be erased.
        if (placeholder && placeholder->getParent() == pendingBlock) {
            llvm::Value* replacement = value;
            // The cast is emitted at the insertion point, right behind the definition.
            if (placeholder->getType() != value->getType()) replacement = castTo(placeholder->getType(), value);
            placeholder->replaceAllUsesWith(replacement);
            placeholder->eraseFromParent();
        }
    }
    if (coroutineState) {
        auto slot = spillSlots.find(id);
        if (slot != spillSlots.end()) {
            if (program.opcodeOf(id) == IROpcode::Phi) {
                // A store here would separate this phi from the following ones, so translateBlock
                // writes it later.
                deferredPhiSpills.push_back(id);
            } else {
                // Stored directly after the definition, so the record is up to date before a later
                // suspension.
                spillStore(value, slot->second);
            }
            dropList.push_back(id);
        }
    }
    // Comes last, because the code above needs the old entry to find the placeholder.
    valueMap[id] = value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
