#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <initializer_list>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A run-time function that generated code reaches by its key
struct RegisteredFunction {
    /// The registry key
    const char* key;
    /// The function's address
    void* function;
};
//---------------------------------------------------------------------------
/// A run-time class declared to generated code
struct DeclaredType {
    /// Its IR type
    const IRType& type;
    /// The qualified name
    const char* name;
    /// The size of the class
    uint64_t size;
};
//---------------------------------------------------------------------------
/// Expects every function under its key in the registry
inline void expectRegisteredFunctions(std::initializer_list<RegisteredFunction> functions) {
    for (auto& c : functions) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(RuntimeFunctionRegistry::lookup(std::strlen(c.key), c.key), c.function);
    }
}
//---------------------------------------------------------------------------
/// Expects every type with its name, size and an alignment of 8
inline void expectDeclaredTypes(std::initializer_list<DeclaredType> types) {
    for (auto& c : types) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type.objectName(), c.name);
        uint32_t alignment = 0;
        EXPECT_EQ(c.type.sizeAndAlignment(&alignment), c.size);
        EXPECT_EQ(alignment, 8u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
