#pragma once
//---------------------------------------------------------------------------
#include "infra/util/OutputStream.hpp"
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// An output stream that collects its bytes in memory: the debugging path
/// of the machine-code backend writes the assembly text into one and hands
/// the text on to the assembler
class TextBufferSink : public OutputStream {
    /// The bytes written so far
    std::string bytes;

    public:
    using OutputStream::write;
    bool good() override;
    void write(const char* data, uint64_t length) override;

    /// The text written so far
    std::string_view text() const { return bytes; }
    /// The text written so far, for rewriting a line written before
    std::string& buffer() { return bytes; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
