#pragma once
//---------------------------------------------------------------------------
#include "ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstring>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::expressiontest {
//---------------------------------------------------------------------------
/// One bound nullable text parameter held out of line, to show that the
/// consumers of a parameter never free it
struct TextParameter {
    /// The bytes the parameter points to
    std::string text;
    /// The type
    TypeWord types[1] = {nullableTextType};
    /// One slot of 16 bytes, then the null byte
    alignas(16) uint8_t buffer[17] = {};
    /// The result target
    ParameterAcceptor acceptor;

    /// Constructor; the text must be longer than an inline string
    explicit TextParameter(std::string value) : text(std::move(value)) {
        RuntimeString string = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent);
        std::memcpy(buffer, &string, sizeof(string));
        acceptor.parameterTypes = types;
        acceptor.parameterCount = 1;
        acceptor.parameterBuffer = buffer;
    }
    /// A reference to the parameter
    std::unique_ptr<Expression> param() const { return std::make_unique<ParamExpression>(0, nullableTextType); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
