/*
 * Translates IR calls into LLVM instructions, one call at a time. An ordinary call takes the shape
 * of its arguments and result from the callee's letters, borrows stack slots from a pool for what
 * must pass through memory, and gives them back once the result is loaded. A suspending call and a
 * resume cut the code in two: the first part ends in a return, the second starts in a new block
 * that the dispatch switch enters by number. Both draw that number from the same counter, so their
 * switch cases do not collide.
 */
#include "cts/backend/llvm/LLVMFunctionTranslator.hpp"
#include <llvm/IR/Constants.h>
#include <llvm/IR/Instructions.h>
#include <vector>
//---------------------------------------------------------------------------
// Calls by the callee's calling-convention letters, the two memory
// builtins, and the suspension points of coroutines: a call of a coroutine
// from a coroutine, and "resume". A suspension stores its number in the
// state's resume point and returns; the body's dispatch switch continues in
// the block "resumeCoro" behind it.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
llvm::AllocaInst* LLVMFunctionTranslator::acquireTemporary(llvm::Type* type)
// In the entry block, ahead of everything translated there
{
    // Slots are pooled by LLVM type, so calls that follow each other share them: two calls that
    // each need one temporary of the same type use one slot. The reference matters, as the pop
    // below must change the pool itself.
    auto& free = temporaryPool[type];
    llvm::AllocaInst* temporary;
    if (!free.empty()) {
        temporary = free.back();
        free.pop_back();
    } else {
        llvm::BasicBlock& entry = llvmFunction->getEntryBlock();
        // An alloca in the entry block runs once per invocation and dominates its later uses;
        // placed at the call, it would grow the stack on every pass of a loop.
        temporary = new llvm::AllocaInst(type, module.dataLayout->getAllocaAddrSpace(), nullptr, module.dataLayout->getPrefTypeAlign(type), "", &*entry.getFirstInsertionPt());
    }
    takenTemporaries.push_back(temporary);
    return temporary;
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::releaseTemporaries()
// Free for the next call
{
    // The allocated type is the key the slot was acquired with. Release a slot only after the last
    // instruction that reads it for this call, because the next call stores over it.
    for (llvm::AllocaInst* temporary : takenTemporaries) temporaryPool[temporary->getAllocatedType()].push_back(temporary);
    takenTemporaries.clear();
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateCall(uint32_t id)
// The callee, then its arguments
{
    auto callOperands = program.operandsOf<IRCallOperands>(id);
    uint32_t callee = callOperands.callee(), count = callOperands.count();
    const IRFunction& target = program.function(callee);
    auto [functionType, calleeValue] = module.functionEntry(callee);
    const char* code = target.runtimeAddress ? target.descriptorText : nullptr;
    bool calleeIsCoroutine = target.isCoroutine();
    // Without a coroutine state of its own, the caller makes a plain call even to a coroutine and
    // gets the raw return value as the result.
    bool suspends = calleeIsCoroutine && coroutineState;

    std::vector<llvm::Value*> arguments;
    llvm::AllocaInst* hiddenResult = nullptr;
    // Letter 0 describes the result and letter n + 1 describes argument n. Here 's' means a result
    // returned through memory; on an argument the same letter asks for sign extension.
    if (!calleeIsCoroutine && LLVMModuleTranslator::conventionLetter(code, 0) == 's') {
        hiddenResult = acquireTemporary(module.llvmTypeForIndex(target.returnType));
        arguments.push_back(hiddenResult);
    }
    // The convention's attributes go on the call too: a callee reached
    // through its address (static mode) has no declaration that carries them
    llvm::LLVMContext& llvmContext = *module.context;
    std::vector<std::pair<unsigned, llvm::Attribute>> argumentAttributes;
    if (hiddenResult) argumentAttributes.emplace_back(0, llvm::Attribute::getWithStructRetType(llvmContext, hiddenResult->getAllocatedType()));
    llvm::Value* calleeState = nullptr;
    for (uint32_t index = 0; index < count; ++index) {
        llvm::Value* value = valueFor(program.operandsOf<IRCallOperands>(id).argument(index));
        char letter = LLVMModuleTranslator::conventionLetter(code, index + 1);
        if (letter == 'd') {
            // The two halves travel as separate parameters, so from here on the argument index and
            // the LLVM parameter position differ.
            arguments.push_back(builder.CreateExtractValue(value, 0));
            arguments.push_back(builder.CreateExtractValue(value, 1));
            continue;
        }
        // Counts what has been pushed, not IR arguments. With a hidden result and a 'd' as
        // argument 0, the hidden pointer sits at 0 and the halves at 1 and 2, so argument 1 gets
        // position 3.
        auto position = static_cast<unsigned>(arguments.size());
        llvm::Type* parameterType = functionType->getParamType(position);
        if (letter == 'i') {
            auto* pointerType = llvm::cast<llvm::PointerType>(parameterType);
            // The value is stored in a slot and its address passed; byval gives the callee a copy
            // of its own, which leaves the slot free for reuse after the call.
            llvm::AllocaInst* temporary = acquireTemporary(pointerType->getElementType());
            builder.CreateAlignedStore(castTo(pointerType->getElementType(), value), temporary, temporary->getAlign());
            arguments.push_back(temporary);
            argumentAttributes.emplace_back(position, llvm::Attribute::getWithByValType(llvmContext, pointerType->getElementType()));
            continue;
        }
        if (letter == 's') argumentAttributes.emplace_back(position, llvm::Attribute::get(llvmContext, llvm::Attribute::SExt));
        if (letter == 'z') argumentAttributes.emplace_back(position, llvm::Attribute::get(llvmContext, llvm::Attribute::ZExt));
        value = castTo(parameterType, value);
        // Argument 1 is noted for any callee, but it is used as the callee's state only when the
        // call suspends.
        if (index == 1) calleeState = value;
        arguments.push_back(value);
    }
    if (suspends && calleeState) {
        // The caller waits for the callee; the callee returns to the caller
        llvm::Type* bytePointer = builder.getInt8PtrTy();
        builder.CreateStore(castTo(bytePointer, calleeState), castTo(llvm::PointerType::get(bytePointer, 0), headerFieldAddress(headerReturnValues)));
        llvm::Value* calleeHeader = castTo(llvm::PointerType::get(module.coroutineStateBaseType(), 0), calleeState);
        llvm::Value* previous = builder.CreateConstGEP2_32(module.coroutineStateBaseType(), calleeHeader, 0, headerPreviousState);
        builder.CreateStore(castTo(builder.getInt8PtrTy(), coroutineState), previous);
    }
    llvm::CallInst* call = builder.CreateCall(functionType, calleeValue, arguments);
    for (auto& [position, attribute] : argumentAttributes) call->addParamAttr(position, attribute);
    llvm::Value* result = call;
    if (suspends) {
        auto* switchCoro = llvm::BasicBlock::Create(llvmContext, "switchCoro", llvmFunction);
        auto* resumeCoro = llvm::BasicBlock::Create(llvmContext, "resumeCoro", llvmFunction);
        // A callee that finished hands back this state: no suspension then
        llvm::Value* finished = builder.CreateICmpEQ(call, castTo(call->getType(), coroutineState));
        builder.CreateCondBr(finished, resumeCoro, switchCoro);
        uint32_t point = ++resumeCounter;
        builder.SetInsertPoint(switchCoro);
        // Must come before the return, and only on this path: a callee that already finished
        // continues in resumeCoro without a new resume point.
        builder.CreateStore(builder.getInt64(point), headerFieldAddress(headerState));
        builder.CreateRet(call);
        forgetDropped();
        // This gives resumeCoro a second predecessor besides the finished branch. Values computed
        // before the call do not dominate it, which is why the callee's state is loaded from the
        // header below instead of reusing calleeState.
        dispatchSwitch->addCase(builder.getInt64(point), resumeCoro);
        builder.SetInsertPoint(resumeCoro);
        result = nullptr;
        IRTypeCode resultCode = program.typeCodeOf(id);
        if (resultCode != IRTypeCode::Void) {
            // The callee's state, then its result in the callee's returnValues
            llvm::Type* bytePointer = builder.getInt8PtrTy();
            llvm::Value* waited = builder.CreateLoad(bytePointer, castTo(llvm::PointerType::get(bytePointer, 0), headerFieldAddress(headerReturnValues)));
            llvm::Value* waitedHeader = castTo(llvm::PointerType::get(module.coroutineStateBaseType(), 0), waited);
            llvm::Value* returnValues = builder.CreateConstGEP2_32(module.coroutineStateBaseType(), waitedHeader, 0, headerReturnValues);
            llvm::Type* resultType = typeForCode(resultCode);
            // The result is read at the address of the returnValues field itself. The same field
            // holds the callee's state while a coroutine waits and its own result once it has
            // finished.
            result = builder.CreateAlignedLoad(resultType, castTo(llvm::PointerType::get(resultType, 0), returnValues), module.dataLayout->getABITypeAlign(resultType));
        }
    } else if (hiddenResult) {
        result = builder.CreateAlignedLoad(hiddenResult->getAllocatedType(), hiddenResult, hiddenResult->getAlign());
    }
    // By now a hidden result has been loaded into a value of its own, so the next call may
    // overwrite its slot.
    releaseTemporaries();
    return result;
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateCallBuiltin(uint32_t id)
// memcpy (destination, source, length) and memset (destination, byte, length)
{
    auto callOperands = program.operandsOf<IRCallOperands>(id);
    uint32_t builtin = callOperands.callee(), count = callOperands.count();
    std::vector<llvm::Value*> arguments;
    for (uint32_t index = 0; index < count; ++index) arguments.push_back(valueFor(program.operandsOf<IRCallOperands>(id).argument(index)));
    if (count < 3) return nullptr;
    llvm::Value* destination = castTo(builder.getInt8PtrTy(), arguments[0]);
    // Narrower lengths are zero-extended: a 32-bit 0xFFFFFFFF means 4294967295 bytes, not -1.
    llvm::Value* length = castTo(builder.getInt64Ty(), arguments[2]->getType()->isIntegerTy(64) ? arguments[2] : builder.CreateZExtOrTrunc(arguments[2], builder.getInt64Ty()));
    // The empty alignments promise nothing about the pointers, so LLVM assumes no more than byte
    // alignment.
    if (builtin == IRProgram::Memcpy) return builder.CreateMemCpy(destination, llvm::MaybeAlign(), castTo(builder.getInt8PtrTy(), arguments[1]), llvm::MaybeAlign(), length, false);
    // Only the low eight bits of the fill value count: 0x1FF fills with 0xFF.
    if (builtin == IRProgram::Memset) return builder.CreateMemSet(destination, builder.CreateZExtOrTrunc(arguments[1], builder.getInt8Ty()), length, llvm::MaybeAlign(), false);
    return nullptr;
}
//---------------------------------------------------------------------------
llvm::Value* LLVMFunctionTranslator::translateResume(uint32_t id)
// Suspends with the value; the resumer continues behind it
{
    llvm::Value* value = castTo(builder.getInt8PtrTy(), valueFor(program.operandsOf<IRUnaryOperands>(id).operand()));
    // Outside a coroutine the operand is still translated, but nothing suspends.
    if (!coroutineState) return nullptr;
    auto* resumeCoro = llvm::BasicBlock::Create(*module.context, "resumeCoro", llvmFunction);
    uint32_t point = ++resumeCounter;
    builder.CreateStore(builder.getInt64(point), headerFieldAddress(headerState));
    // Unlike a suspending call, this has no path that goes straight on: resumeCoro is entered only
    // through its switch case.
    builder.CreateRet(value);
    forgetDropped();
    dispatchSwitch->addCase(builder.getInt64(point), resumeCoro);
    builder.SetInsertPoint(resumeCoro);
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
