#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <cstring>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A literal value known at compile time: the payload bits (integers and
/// decimals, little-endian), an owned text for string types, the SQL type and
/// the null flag. Copies copy the text.
class Value {
    public:
    /// The integer and decimal bits
    uint8_t payload[16] = {};
    /// The text bytes, owned; null when there is no text
    char* textData = nullptr;
    /// The text length
    uint64_t textLength = 0;
    /// The SQL type
    TypeWord type = 0;
    /// 1 when the value is NULL
    uint8_t isNull = 0;

    /// Constructor, an empty value
    Value() = default;
    /// Copy constructor
    Value(const Value& other) : textLength(0), type(other.type), isNull(other.isNull) {
        std::memcpy(payload, other.payload, sizeof(payload));
        setText(other.text());
    }
    /// Move constructor; the other keeps no text
    Value(Value&& other) noexcept : textData(other.textData), textLength(other.textLength), type(other.type), isNull(other.isNull) {
        std::memcpy(payload, other.payload, sizeof(payload));
        other.textData = nullptr;
        other.textLength = 0;
    }
    /// Copy assignment
    Value& operator=(const Value& other) {
        if (this != &other) {
            std::memcpy(payload, other.payload, sizeof(payload));
            setText(other.text());
            type = other.type;
            isNull = other.isNull;
        }
        return *this;
    }
    /// Move assignment
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            delete[] textData;
            std::memcpy(payload, other.payload, sizeof(payload));
            textData = other.textData;
            textLength = other.textLength;
            type = other.type;
            isNull = other.isNull;
            other.textData = nullptr;
            other.textLength = 0;
        }
        return *this;
    }
    /// Destructor; releases the text
    ~Value() { delete[] textData; }

    /// The text
    std::string_view text() const { return std::string_view(textData ? textData : "", textLength); }
    /// Replaces the text by a copy of bytes
    void setText(std::string_view bytes) {
        char* copy = bytes.empty() ? nullptr : new char[bytes.size()];
        if (copy) std::memcpy(copy, bytes.data(), bytes.size());
        delete[] textData;
        textData = copy;
        textLength = bytes.size();
    }
    /// The low 64 payload bits
    uint64_t payloadWord() const {
        uint64_t word;
        std::memcpy(&word, payload, sizeof(word));
        return word;
    }
    /// Sets the payload to an integer, sign- or zero-extended by the caller's type
    void setPayloadWord(uint64_t low, uint64_t high = 0) {
        std::memcpy(payload, &low, sizeof(low));
        std::memcpy(payload + 8, &high, sizeof(high));
    }

    /// A NULL of a type
    static Value makeNull(TypeWord type) {
        Value result;
        result.type = type;
        result.isNull = 1;
        return result;
    }
    /// A value of a type with payload bits
    static Value makePayload(TypeWord type, uint64_t low, uint64_t high = 0) {
        Value result;
        result.type = type;
        result.setPayloadWord(low, high);
        return result;
    }
    /// A value of a string type with a text
    static Value makeText(TypeWord type, std::string_view text) {
        Value result;
        result.type = type;
        result.setText(text);
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
