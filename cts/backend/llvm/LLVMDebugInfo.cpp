/*
 * Describes the generated code to a debugger, with the IR listing as the source text.
 * createSubprogram attaches a function's description and signature, setDebugLocation then gives
 * the builder a line within that subprogram, and emitDebugValue ties a computed value to a
 * variable at the builder's current location. Types come from two separate caches: one by IR type
 * code, for variables, and one by LLVM type, for signatures. The location has to be set before a
 * value is emitted.
 */
#include "cts/backend/llvm/LLVMFunctionTranslator.hpp"
#include <llvm/IR/DebugInfoMetadata.h>
#include <string>
//---------------------------------------------------------------------------
// Debug information of static mode: a subprogram per function, the line of
// every instruction in the IR listing, and a variable "ir<name or id>" per
// IR value. Nothing of it is made when the debug flag is off.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The printed LLVM form of a type
std::string typeText(llvm::Type* type) {
    std::string text;
    llvm::raw_string_ostream out(text);
    type->print(out);
    return out.str();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
llvm::DIType* LLVMModuleTranslator::debugTypeForCode(uint8_t code)
// One basic type per code; d128 is a structure of two Int64
{
    // The check also bounds the index into debugCodeTypes. A null type tells emitDebugValue to
    // leave the value out.
    if (code == 0 || code > 8) return nullptr;
    if (debugCodeTypes[code]) return debugCodeTypes[code];
    llvm::DIType* result = nullptr;
    switch (static_cast<IRTypeCode>(code)) {
        case IRTypeCode::Bool: result = diBuilder->createBasicType("bool", 8, llvm::dwarf::DW_ATE_boolean); break;
        case IRTypeCode::Int8: result = diBuilder->createBasicType("Int8", 8, llvm::dwarf::DW_ATE_signed); break;
        case IRTypeCode::Int16: result = diBuilder->createBasicType("Int16", 16, llvm::dwarf::DW_ATE_signed); break;
        case IRTypeCode::Int32: result = diBuilder->createBasicType("Int32", 32, llvm::dwarf::DW_ATE_signed); break;
        case IRTypeCode::Int64: result = diBuilder->createBasicType("Int64", 64, llvm::dwarf::DW_ATE_signed); break;
        case IRTypeCode::Data128: {
            // The recursive call fills or reuses the Int64 cache slot, so both halves refer to one
            // type object.
            llvm::DIType* word = debugTypeForCode(static_cast<uint8_t>(IRTypeCode::Int64));
            llvm::Metadata* members[2] = {word, word};
            result = diBuilder->createStructType(diFile, "data128", diFile, 0, 128, 64, llvm::DINode::FlagPublic, nullptr, diBuilder->getOrCreateArray(members));
            break;
        }
        case IRTypeCode::Double: result = diBuilder->createBasicType("Double", 64, llvm::dwarf::DW_ATE_float); break;
        case IRTypeCode::Ptr: result = diBuilder->createBasicType("Pointer", 64, llvm::dwarf::DW_ATE_address); break;
        default: break;
    }
    debugCodeTypes[code] = result;
    return result;
}
//---------------------------------------------------------------------------
llvm::DIType* LLVMModuleTranslator::debugTypeFor(llvm::Type* type)
// Structs enter the cache before their members, so recursive types end
{
    // Null is how debug metadata spells void, both as a return type and as the target of a
    // pointer.
    if (type->isVoidTy()) return nullptr;
    auto known = debugTypeCache.find(type);
    if (known != debugTypeCache.end()) return known->second;
    llvm::DIType* result = nullptr;
    if (type->isIntegerTy()) {
        // The LLVM type carries no sign, so integers are described as unsigned here, while
        // debugTypeForCode describes the IR's integers as signed. The name is the printed form,
        // such as "i32" with 32 bits.
        result = diBuilder->createBasicType(typeText(type), type->getIntegerBitWidth(), llvm::dwarf::DW_ATE_unsigned);
    } else if (type->isFloatingPointTy()) {
        result = diBuilder->createBasicType(typeText(type), type->getPrimitiveSizeInBits(), llvm::dwarf::DW_ATE_float);
    } else if (auto* pointer = llvm::dyn_cast<llvm::PointerType>(type)) {
        // The pointer enters the cache first: a struct may point to itself through it
        auto* placeholder = diBuilder->createPointerType(nullptr, 64, 8 * dataLayout->getPrefTypeAlignment(type), llvm::None, typeText(type));
        debugTypeCache[type] = placeholder;
        llvm::DIType* pointee = debugTypeFor(pointer->getElementType());
        result = diBuilder->createPointerType(pointee, 64, 8 * dataLayout->getPrefTypeAlignment(type), llvm::None, typeText(type));
        placeholder->replaceAllUsesWith(result);
    } else if (auto* structType = llvm::dyn_cast<llvm::StructType>(type)) {
        llvm::StringRef name = structType->hasName() ? structType->getName() : llvm::StringRef();
        // An opaque struct has no size to ask the data layout for, so it is described with size
        // and alignment 0.
        uint64_t size = structType->isSized() ? dataLayout->getTypeSizeInBits(structType) : 0;
        uint32_t alignment = structType->isSized() ? 8 * dataLayout->getABITypeAlignment(structType) : 0;
        llvm::DICompositeType* composite = diBuilder->createStructType(nullptr, name, diFile, 0, size, alignment, llvm::DINode::FlagZero, nullptr, diBuilder->getOrCreateArray({}));
        // Has to happen before the members are visited. For a struct that holds a pointer to
        // itself, the inner lookup then finds this entry and stops instead of recursing without
        // end.
        debugTypeCache[type] = composite;
        std::vector<llvm::Metadata*> members;
        for (llvm::Type* element : structType->elements()) members.push_back(debugTypeFor(element));
        // The composite was created with an empty member list, because its members could not be
        // described before it was in the cache.
        diBuilder->replaceArrays(composite, diBuilder->getOrCreateArray(members));
        return composite;
    } else if (auto* arrayType = llvm::dyn_cast<llvm::ArrayType>(type)) {
        // The range is given as lower bound and count: [4 x i32] gets 0 and 4, and a total size of
        // 128 bits.
        llvm::Metadata* range = diBuilder->getOrCreateSubrange(0, static_cast<int64_t>(arrayType->getNumElements()));
        result = diBuilder->createArrayType(dataLayout->getTypeSizeInBits(arrayType), 8 * dataLayout->getPrefTypeAlignment(arrayType), debugTypeFor(arrayType->getElementType()),
                                            diBuilder->getOrCreateArray(range));
    }
    // A type of a kind not handled above is cached as null, so it is not examined again.
    debugTypeCache[type] = result;
    return result;
}
//---------------------------------------------------------------------------
llvm::DISubprogram* LLVMModuleTranslator::createSubprogram(llvm::Function* function, uint32_t functionIndex)
// The line of the function's first instruction in the IR listing
{
    const IRFunction& irFunction = program->function(functionIndex);
    uint32_t line = 0;
    if (irFunction.firstBlock && !program->block(irFunction.firstBlock).instructions.empty()) line = lineMap.lineOf(*program->block(irFunction.firstBlock).instructions.begin());
    llvm::FunctionType* functionType = function->getFunctionType();
    // A reference into the cache, so the assignment below fills the entry. Code in between must
    // not add to this same cache if its container moves entries on insertion; debugTypeFor touches
    // only debugTypeCache.
    llvm::DISubroutineType*& subroutine = subroutineTypeCache[functionType];
    if (!subroutine) {
        // Element 0 is the return type and the parameters follow in order: i32 (i64, double) gives
        // {i32, i64, double}. Functions with the same LLVM type share one entry.
        std::vector<llvm::Metadata*> types{debugTypeFor(functionType->getReturnType())};
        for (llvm::Type* parameter : functionType->params()) types.push_back(debugTypeFor(parameter));
        subroutine = diBuilder->createSubroutineType(diBuilder->getOrCreateTypeArray(types));
    }
    // Linkage is read here once, so it must be final before this call; a later change would not
    // reach the flags.
    bool internal = function->hasInternalLinkage();
    auto flags = internal ? llvm::DINode::FlagPrivate : llvm::DINode::FlagPublic;
    auto spFlags = llvm::DISubprogram::SPFlagDefinition | llvm::DISubprogram::SPFlagOptimized;
    if (internal) spFlags |= llvm::DISubprogram::SPFlagLocalToUnit;
    // The name serves as the linkage name too, and the line both as the declaration's line and as
    // the start of the body.
    llvm::DISubprogram* subprogram = diBuilder->createFunction(diFile, irFunction.name, irFunction.name, diFile, line, subroutine, line, flags, spFlags);
    function->setSubprogram(subprogram);
    return subprogram;
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::setDebugLocation(uint32_t id)
// Line 0 for a value the listing does not show
{
    if (!module.debug || !subprogram) return;
    uint32_t line = (id == IRInstruction::noValue) ? 0 : module.lineMap.lineOf(id);
    // The builder puts this location on every instruction it creates until the next change.
    builder.SetCurrentDebugLocation(llvm::DILocation::get(*module.context, line, 0, subprogram));
}
//---------------------------------------------------------------------------
void LLVMFunctionTranslator::emitDebugValue(uint32_t id, llvm::Value* value)
// "ir" and the value's name, else its id
{
    if (!module.debug || !subprogram) return;
    // Taken from the IR type code rather than from the LLVM value, so a signed Int32 is shown as
    // signed.
    llvm::DIType* type = module.debugTypeForCode(static_cast<uint8_t>(program.typeCodeOf(id)));
    if (!type) return;
    std::string_view irName = instructionName(program.record(id));
    // An unnamed value with id 42 becomes "ir42", one named "sum" becomes "irsum".
    std::string name = "ir" + (irName.empty() ? std::to_string(id) : std::string(irName));
    llvm::DILocalVariable* variable = module.diBuilder->createAutoVariable(subprogram, name, module.diFile, 1, type);
    // LLVM needs a non-null location here, so setDebugLocation must have run first. The record
    // goes at the end of the current block, so call this right after the value is computed.
    module.diBuilder->insertDbgValueIntrinsic(value, variable, module.diBuilder->createExpression(), builder.getCurrentDebugLocation().get(), builder.GetInsertBlock());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
