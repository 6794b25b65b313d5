#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The text sink of every output function of the type runtimes (the runtime
/// type "talvo::OutputTarget": only the virtual table). An output function
/// calls prepare once with the exact length of its text and then writes
/// exactly that many bytes.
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
    /// Does the next value need every bit of a double (shortest exact text)?
    virtual bool wantsExactDouble() const { return false; }
};
static_assert(sizeof(OutputTarget) == 8);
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
/// An output target that only adds up the lengths written, to measure a
/// text before it is printed for real
class CountingOutputTarget final : public OutputTarget {
    /// The bytes written so far
    uint64_t total = 0;

    public:
    /// No effect
    void prepare(uint64_t length) override;
    /// Adds the length; the bytes are not read
    void write(const char* data, uint64_t length) override;

    /// The bytes written so far
    uint64_t getTotal() const { return total; }
};
//---------------------------------------------------------------------------
/// An output target into an inline buffer of 64 bytes, for one value of
/// bounded size printed by generated code without allocating. Generated code
/// sets it up with init and reads buffer and length directly. An append past
/// the 64th byte is refused (54000) and leaves the buffer as it was.
class FixedBufferTarget final : public OutputTarget {
    public:
    struct Descriptors;
    /// The capacity of the buffer
    static constexpr unsigned capacity = 64;

    /// The bytes written
    char buffer[capacity];
    /// The number of bytes written
    uint8_t length;

    /// No effect
    void prepare(uint64_t length) override;
    /// Appends the bytes; 54000 when they do not fit
    void write(const char* data, uint64_t length) override;

    /// Constructs a target with an empty, zeroed buffer in the storage
    static void init(uint8_t* storage);
};
static_assert(sizeof(FixedBufferTarget) == 80);
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions of FixedBufferTarget
struct FixedBufferTarget::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
