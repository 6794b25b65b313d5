#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The output target through which generated code builds one new string
/// from the text form of a value: prepare once with the final length, write
/// exactly that many bytes, then TextRuntime::finishStringTarget hands the
/// string out. Generated code places it on its stack or in its state and
/// sets it up with TextRuntime::initializeStringTarget.
class StringTarget : public OutputTarget {
    /// The string being built; a long one refers to a pool block without
    /// class bits, owned by the target until it is handed out
    RuntimeString value;
    /// Where the next byte goes; null before prepare
    char* cursor;

    friend struct TextRuntime;

    public:
    /// Constructor; an empty string and no cursor
    StringTarget() : value{0, 0}, cursor(nullptr) {}

    /// Starts the string of length bytes; 54000 beyond RuntimeString::maxLength
    void prepare(uint64_t length) override;
    /// Copies bytes at the cursor and advances it
    void write(const char* data, uint64_t length) override;
    /// Nothing to do: the string is handed out by finishStringTarget
    void finish() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
