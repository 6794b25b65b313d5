#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The text sink of every output function of the type runtimes. An output
/// function calls prepare once with the exact length of its text and then
/// writes exactly that many bytes.
class OutputTarget {
    public:
    /// Destructor
    virtual ~OutputTarget();

    /// Announces the byte count of the text that follows
    virtual void prepare(uint64_t length) = 0;
    /// Appends bytes
    virtual void write(const char* data, uint64_t length) = 0;
    /// Ends the text
    virtual void finish();
};
//---------------------------------------------------------------------------
/// An output target that appends to an owned string
class StringOutputTarget : public OutputTarget {
    /// The text written so far
    std::string text;

    public:
    /// Grows the capacity to at least the announced length, doubling
    void prepare(uint64_t length) override;
    /// Appends bytes
    void write(const char* data, uint64_t length) override;

    /// The text written so far
    const std::string& str() const { return text; }
    /// Take the text out, leaving the target empty
    std::string take() { return std::move(text); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
