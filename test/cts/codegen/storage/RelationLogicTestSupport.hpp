/*
 * Supplies the small helpers that storage tests use to describe tables by their column types and
 * to execute generated code. Type words go into a table entry, which a test hands to prepare().
 * For generated code, a callback emits the body of one function, which is compiled for the VM and
 * called at once on the caller's slots.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::relationlogictestsupport {
//---------------------------------------------------------------------------
/// The type of an id, nullable or not
constexpr TypeWord typeOf(SqlTypeId id, bool nullable = false) { return typeword::make(id, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// A table entry "t" with columns c0, c1, ... of the given types
inline CatalogTable tableOf(const std::vector<TypeWord>& types) {
    CatalogTable table(0, 0, "t");
    for (TypeWord type : types) {
        TableColumn column;
        // Takes the size before the column is added, so the first one is c0.
        column.name = "c" + std::to_string(table.columns.size());
        column.type = type;
        table.columns.push_back(column);
    }
    return table;
}
//---------------------------------------------------------------------------
/// Compiles "func"(args) for the VM with the emitted body and runs it once
/// on an array of 64-bit argument slots
inline void runGenerated(const std::function<void(CodeGen&, IRPtr)>& emit, uint64_t* slots) {
    VMBackend backend;
    CodeGen codegen(false);
    // Declared outside the block because the index is needed after the builder is gone.
    uint32_t function;
    {
        // Filled in by the builder through the pointer in the parameter list, so it is read only
        // after the builder exists. The block ends the builder's life before finish() is called.
        IRValue argsParameter;
        const FunctionBuilder::Parameter parameters[] = {{"args", IRType(IRTypeKind::Int8, 1), &argsParameter}};
        FunctionBuilder builder(codegen, FunctionName("func", 1, 1), IRType(), parameters, 1, FunctionKind::Trampoline);
        function = builder.getFunctionIndex();
        emit(codegen, IRPtr(&codegen, argsParameter.id));
        // Emitted here, so the body must not end with a return of its own.
        codegen.returnVoid();
    }
    backend.compileOne(codegen.finish(), function);
    // The slots are passed by address: the generated code works on the caller's array, which must
    // be large enough for what the body accesses.
    backend.lookupTyped<CallSignature::Update>(function)(reinterpret_cast<uint64_t>(slots));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
