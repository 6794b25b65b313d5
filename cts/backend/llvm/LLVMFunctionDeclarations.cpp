/*
 * Turns the functions of a request into LLVM declarations and records how each can be called. A
 * first pass derives the LLVM signature from the IR signature and the convention letters, creates
 * the function with its attributes and stores type and callee in functionTable under the IR index.
 * In static mode a run-time function becomes a constant address instead, so no symbol has to be
 * resolved for it. A second pass enters the run-time functions that have a named declaration into
 * runtimeSymbols, from symbol name to address. Body translation reads functionTable, so the
 * declarations must exist before it starts.
 */
#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include <llvm/IR/Constants.h>
#include <llvm/IR/Function.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// The declarations of the functions of a compile request. The calling
// convention of a run-time function is its descriptor's letter string: the
// result first, then one letter per parameter ('d' a d128 in two i64, 'i' by
// address, 's'/'z' sign or zero extension); a result 's' goes through a
// hidden pointer. Generated functions have no letters. Run-time functions
// are declared under runtimeSymbolName, never under a C library name.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is the function the companion "coro_<name>" that the IR places before every coroutine?
bool isCoroutineCompanion(const IRProgram& program, uint32_t index) {
    const IRFunction& function = program.function(index);
    // A companion has neither an address nor blocks of its own. The bound on index + 1 comes
    // before the access to the next function, so the last function of the program is not a
    // companion.
    if (!function.isCoroutine() || function.runtimeAddress || function.firstBlock || index + 1 >= program.functionCount()) return false;
    const IRFunction& next = program.function(index + 1);
    // For "coro_scan" before "scan" the sizes are 9 and 4 + 5, and the text from position 5 on is
    // "scan".
    return next.isCoroutine() && function.name.size() == next.name.size() + 5 && function.name.compare(5, std::string::npos, next.name) == 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void LLVMModuleTranslator::declareFunctions(const uint32_t* ids, uint32_t count, bool staticMode)
// Every function once; run-time functions of one name share a declaration
{
    llvm::LLVMContext& c = *context;
    for (uint32_t position = 0; position < count; ++position) {
        uint32_t index = ids[position];
        const IRFunction& function = program->function(index);
        // The body of a coroutine is made by its lowering, under this index
        if (isCoroutineCompanion(*program, index)) continue;
        // Repeated indices, in one list or over several calls, keep their first entry.
        if (functionTable.count(index)) continue;
        bool isRuntime = function.runtimeAddress;
        std::string name = isRuntime ? runtimeSymbolName(function.name) : function.name;
        if (isRuntime && !staticMode) {
            if (llvm::Function* existing = module->getFunction(name)) {
                // The type comes from the existing declaration, so calls through this index use
                // the signature built for the first function of that name.
                functionTable[index] = {existing->getFunctionType(), existing};
                continue;
            }
        }
        const char* code = isRuntime ? function.descriptorText : nullptr;
        // A local copy, because the lowering of the result or of a parameter can make a memory
        // promise of the descriptor untrue.
        uint32_t flags = function.flags;
        llvm::Type* returnType;
        std::vector<llvm::Type*> parameters;
        bool hiddenResult = false;
        if (function.isCoroutine()) {
            returnType = llvm::Type::getInt8PtrTy(c);
        } else if (conventionLetter(code, 0) == 's') {
            hiddenResult = true;
            parameters.push_back(llvm::PointerType::get(llvmTypeForIndex(function.returnType), 0));
            returnType = llvm::Type::getVoidTy(c);
            // The callee now writes its result through a pointer. With ReadNone or ReadOnly left
            // on, LLVM could drop or move the call and lose that write.
            flags &= ~(RuntimeFunctionDescriptor::ReadNone | RuntimeFunctionDescriptor::ReadOnly);
        } else {
            returnType = llvmTypeForIndex(function.returnType);
        }
        for (uint32_t parameter = 0; parameter < function.arguments.size(); ++parameter) {
            llvm::Type* type = llvmTypeForIndex(program->operandsOf<IRSlotOperands>(function.arguments[parameter]).typeIndex());
            switch (conventionLetter(code, parameter + 1)) {
                case 'd':
                    // One IR parameter becomes two LLVM parameters, so from here on the positions
                    // of the two lists differ.
                    parameters.push_back(llvm::Type::getInt64Ty(c));
                    parameters.push_back(llvm::Type::getInt64Ty(c));
                    break;
                case 'i':
                    parameters.push_back(llvm::PointerType::get(type, 0));
                    // The callee reads the argument from memory, which ReadNone would deny.
                    flags &= ~(RuntimeFunctionDescriptor::ReadNone | RuntimeFunctionDescriptor::ReadOnly);
                    break;
                default: parameters.push_back(type); break;
            }
        }
        llvm::FunctionType* functionType = llvm::FunctionType::get(returnType, parameters, false);
        if (isRuntime && staticMode) {
            auto address = llvm::ConstantInt::get(llvm::Type::getInt64Ty(c), reinterpret_cast<uint64_t>(function.runtimeAddress));
            // The callee is a constant expression and not an llvm::Function, so it gets no
            // attributes, and the second pass leaves it out of runtimeSymbols.
            functionTable[index] = {functionType, llvm::ConstantExpr::getIntToPtr(address, llvm::PointerType::get(functionType, 0))};
            continue;
        }
        // Run-time functions are resolved by name; generated ones are external when entered from outside
        bool external = isRuntime || function.entry;
        // Internal linkage allows the clean-up in translateFunctions to delete a generated
        // function once nothing refers to it.
        llvm::Function* llvmFunction = llvm::Function::Create(functionType, external ? llvm::GlobalValue::ExternalLinkage : llvm::GlobalValue::InternalLinkage, name, *module);
        if (isRuntime) {
            // Tests the adjusted copy: a hidden result or a parameter by address has cleared
            // ReadNone and ReadOnly by now, while NoReturn is kept.
            if (flags & RuntimeFunctionDescriptor::ReadNone) llvmFunction->addFnAttr(llvm::Attribute::ReadNone);
            if (flags & RuntimeFunctionDescriptor::NoReturn) llvmFunction->addFnAttr(llvm::Attribute::NoReturn);
            if (flags & RuntimeFunctionDescriptor::ReadOnly) llvmFunction->addFnAttr(llvm::Attribute::ReadOnly);
        } else {
            // Run-time errors unwind through generated frames
            llvmFunction->addFnAttr(llvm::Attribute::UWTable);
        }
        // Counts LLVM parameters, whereas the loop variable below counts IR parameters. A hidden
        // result takes position 0 and moves the others up by one.
        unsigned argument = 0;
        if (hiddenResult) {
            llvmFunction->getArg(0)->setName("sret");
            llvmFunction->addParamAttr(0, llvm::Attribute::getWithStructRetType(c, llvmTypeForIndex(function.returnType)));
            argument = 1;
        }
        for (uint32_t parameter = 0; parameter < function.arguments.size(); ++parameter, ++argument) {
            std::string_view name = instructionName(program->record(function.arguments[parameter]));
            if (!name.empty()) llvmFunction->getArg(argument)->setName(llvm::StringRef(name.data(), name.size()));
            switch (conventionLetter(code, parameter + 1)) {
                // Skips the second i64. With the letters "sdi" the hidden pointer is 0, the 'd'
                // parameter takes 1 and 2, and the 'i' parameter lands on 3.
                case 'd': ++argument; break;
                case 'i': {
                    llvm::Type* pointee = llvmTypeForIndex(program->operandsOf<IRSlotOperands>(function.arguments[parameter]).typeIndex());
                    // The attribute carries the pointee type, from which LLVM knows how many bytes
                    // to copy for the call.
                    llvmFunction->addParamAttr(argument, llvm::Attribute::getWithByValType(c, pointee));
                    break;
                }
                // For a parameter 's' means sign extension; the hidden result is meant only at
                // position 0 of the letters.
                case 's': llvmFunction->addParamAttr(argument, llvm::Attribute::SExt); break;
                case 'z': llvmFunction->addParamAttr(argument, llvm::Attribute::ZExt); break;
                default: break;
            }
        }
        functionTable[index] = {functionType, llvmFunction};
    }
    // A separate pass, since the first one leaves early for functions that are already in the
    // table or share a declaration, and their addresses have to be registered too.
    for (uint32_t position = 0; position < count; ++position) {
        const IRFunction& function = program->function(ids[position]);
        if (!function.runtimeAddress) continue;
        auto entry = functionTable.find(ids[position]);
        if (entry == functionTable.end()) continue;
        if (auto* llvmFunction = llvm::dyn_cast<llvm::Function>(entry->second.second)) runtimeSymbols[llvmFunction->getName().str()] = reinterpret_cast<uint64_t>(function.runtimeAddress);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
