#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::typetest {
//---------------------------------------------------------------------------
/// Checks that each descriptor is registered as "talvo::<className>::<method>"
/// with its own address, and that its calling-convention text has one letter
/// per signature entry, "d" exactly for strings passed as two words
inline void expectRegistered(const char* className, std::initializer_list<const RuntimeFunctionDescriptor*> descriptors) {
    for (auto* descriptor : descriptors) {
        std::string name = std::string("talvo::") + className + "::" + std::string(descriptor->methodName());
        SCOPED_TRACE(name);
        ASSERT_NE(descriptor->function, 0u);
        EXPECT_EQ(reinterpret_cast<uint64_t>(RuntimeFunctionRegistry::lookup(name.size(), name.data())), descriptor->function);
        ASSERT_EQ(std::strlen(descriptor->extraText), descriptor->signature.size());
        for (size_t index = 1; index < descriptor->signature.size(); ++index)
            EXPECT_EQ(descriptor->extraText[index] == 'd', descriptor->signature[index].kind() == IRTypeKind::Data128 && !descriptor->signature[index].isPointer());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
