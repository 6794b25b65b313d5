#include "cts/backend/llvm/LLVMModuleTranslator.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRType.hpp"
#include <llvm/IR/DerivedTypes.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// x86-64 ELF; no target triple is set, the driver's target machine supplies it
constexpr const char* moduleDataLayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
LLVMModuleTranslator::LLVMModuleTranslator(IRProgram& program, bool debug)
    : program(&program), context(std::make_unique<llvm::LLVMContext>()), module(std::make_unique<llvm::Module>("prog", *context)), debug(debug)
// Everything in field order
{
    module->setDataLayout(moduleDataLayout);
    builder = std::make_unique<llvm::IRBuilder<>>(*context);
    functionTable.max_load_factor(maxLoadFactor);
    runtimeSymbols.max_load_factor(maxLoadFactor);
    typeCache.max_load_factor(maxLoadFactor);
    constantCache.max_load_factor(maxLoadFactor);
    diBuilder = std::make_unique<llvm::DIBuilder>(*module, true);
    dataLayout = std::make_unique<llvm::DataLayout>(module->getDataLayout());
    debugTypeCache.max_load_factor(maxLoadFactor);
    subroutineTypeCache.max_load_factor(maxLoadFactor);
}
//---------------------------------------------------------------------------
LLVMModuleTranslator::~LLVMModuleTranslator()
// The builders refer to the module and the context: they go first
{
    diBuilder.reset();
    builder.reset();
    module.reset();
    context.reset();
}
//---------------------------------------------------------------------------
std::unique_ptr<llvm::LLVMContext> LLVMModuleTranslator::takeContext()
// The builders must not outlive the context they refer to
{
    diBuilder.reset();
    builder.reset();
    return std::move(context);
}
//---------------------------------------------------------------------------
llvm::StructType* LLVMModuleTranslator::data128Type()
// A literal struct, so every {i64, i64} of the context is this type
{
    if (!data128) {
        llvm::Type* i64 = llvm::Type::getInt64Ty(*context);
        data128 = llvm::StructType::get(*context, {i64, i64}, false);
    }
    return data128;
}
//---------------------------------------------------------------------------
llvm::StructType* LLVMModuleTranslator::coroutineStateBaseType()
// resumeFunc, resumeFuncArg, state, previousState, returnValues[2]
{
    if (!coroutineStateBase) {
        llvm::Type* bytePointer = llvm::Type::getInt8PtrTy(*context);
        llvm::Type* i64 = llvm::Type::getInt64Ty(*context);
        coroutineStateBase = llvm::StructType::create(*context, {bytePointer, bytePointer, i64, bytePointer, i64, i64}, "CoroutineStateBase", false);
    }
    return coroutineStateBase;
}
//---------------------------------------------------------------------------
llvm::Type* LLVMModuleTranslator::llvmTypeForCode(uint8_t code)
// The flat value types
{
    switch (static_cast<IRTypeCode>(code)) {
        case IRTypeCode::Void: return llvm::Type::getVoidTy(*context);
        case IRTypeCode::Bool: return llvm::Type::getInt1Ty(*context);
        case IRTypeCode::Int8: return llvm::Type::getInt8Ty(*context);
        case IRTypeCode::Int16: return llvm::Type::getInt16Ty(*context);
        case IRTypeCode::Int32: return llvm::Type::getInt32Ty(*context);
        case IRTypeCode::Int64: return llvm::Type::getInt64Ty(*context);
        case IRTypeCode::Data128: return data128Type();
        case IRTypeCode::Double: return llvm::Type::getDoubleTy(*context);
        case IRTypeCode::Ptr: return llvm::Type::getInt8PtrTy(*context);
    }
    return llvm::Type::getVoidTy(*context);
}
//---------------------------------------------------------------------------
bool LLVMModuleTranslator::hasMemberOffsets(llvm::StructType* type, const IRType& irType) const
// An opaque object, whose one field stands for its bytes, is not checked
{
    auto& members = irType.members();
    if (members.size() != type->getNumElements()) return true;
    const llvm::StructLayout* layout = dataLayout->getStructLayout(type);
    for (unsigned index = 0; index < members.size(); ++index)
        if (layout->getElementOffset(index) != members[index].offset) return false;
    return true;
}
//---------------------------------------------------------------------------
llvm::Type* LLVMModuleTranslator::llvmTypeFor(const IRType& type)
// Recursive over pointees, members and elements
{
    if (type.isPointer()) {
        llvm::Type* pointee = llvmTypeFor(type.pointee());
        // LLVM has no pointer to void: a void* is an i8*
        if (pointee->isVoidTy()) pointee = llvm::Type::getInt8Ty(*context);
        return llvm::PointerType::get(pointee, 0);
    }
    switch (type.kind()) {
        case IRTypeKind::Struct: {
            std::vector<llvm::Type*> members;
            for (auto& member : type.members()) members.push_back(llvmTypeFor(member.type));
            llvm::StructType* natural = llvm::StructType::get(*context, members, false);
            // A packed IR struct places members where natural alignment would not
            return hasMemberOffsets(natural, type) ? natural : llvm::StructType::get(*context, members, true);
        }
        case IRTypeKind::Object: {
            const char* name = type.objectName();
            llvm::StringRef objectName = name ? name : "";
            if (llvm::StructType* existing = llvm::StructType::getTypeByName(*context, objectName)) return existing;
            // Named before its members are mapped, so that a member pointing back at the object finds it
            llvm::StructType* object = llvm::StructType::create(*context, objectName);
            std::vector<llvm::Type*> members;
            for (auto& member : type.members()) members.push_back(llvmTypeFor(member.type));
            // An object without members is opaque in the IR: its bytes keep its size for address steps
            if (members.empty() && type.aggregateSize()) members.push_back(llvm::ArrayType::get(llvm::Type::getInt8Ty(*context), type.aggregateSize()));
            object->setBody(members, false);
            if (!hasMemberOffsets(object, type)) object->setBody(members, true);
            return object;
        }
        case IRTypeKind::Array: return llvm::ArrayType::get(llvmTypeFor(type.members()[0].type), type.aggregateSize());
        default: return llvmTypeForCode(static_cast<uint8_t>(type.kind()));
    }
}
//---------------------------------------------------------------------------
llvm::Type* LLVMModuleTranslator::llvmTypeForIndex(uint32_t index)
// Cached per type-table index
{
    auto iter = typeCache.find(index);
    if (iter != typeCache.end()) return iter->second;
    llvm::Type* result = llvmTypeFor(program->type(index));
    typeCache.emplace(index, result);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
