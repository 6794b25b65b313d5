/*
 * Implements text and number output on top of a few primitives that the concrete streams supply.
 * The formatting methods of OutputStream build their text in a local buffer and pass it to write,
 * which the subclasses direct to a standard stream, a file, an in-memory file's contents or a
 * string. Write calls report no error themselves; callers learn of failures through good or flush.
 * The formatting methods return the stream, so calls can be chained.
 */
#include "infra/util/OutputStream.hpp"
#include "infra/util/FormatText.hpp"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OutputStream::~OutputStream()
// Destructor
{
}
//---------------------------------------------------------------------------
void OutputStream::newline()
// End a line
{
    // Does not flush by itself, unlike the version in OStreamOutputStream.
    writeChar('\n');
}
//---------------------------------------------------------------------------
bool OutputStream::flush()
// Flush buffered output
{
    // The default for streams with nothing to push out: it only reports the state.
    return good();
}
//---------------------------------------------------------------------------
OutputStream& OutputStream::writeText(const char* text)
// Append a zero-terminated text
{
    // The length is found by searching for the zero byte, so text must not be null, and data with
    // embedded zero bytes has to go through write.
    write(text, strlen(text));
    return *this;
}
//---------------------------------------------------------------------------
OutputStream& OutputStream::writeInt64(int64_t value)
// Append a signed value in decimal
{
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    // Digits are produced from the end of the buffer towards its front. Negating in unsigned
    // arithmetic keeps the smallest value well defined: -2^63 becomes 2^63, which int64_t cannot
    // hold. The longest result, a sign and 19 digits, fits in 24 bytes.
    char* begin = formatDecimalBackward(end, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    if (value < 0) *(--begin) = '-';
    write(begin, static_cast<uint64_t>(end - begin));
    return *this;
}
//---------------------------------------------------------------------------
OutputStream& OutputStream::writeUInt64(uint64_t value)
// Append an unsigned value in decimal
{
    // The largest value, 2^64 - 1, has 20 digits.
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* begin = formatDecimalBackward(end, value);
    write(begin, static_cast<uint64_t>(end - begin));
    return *this;
}
//---------------------------------------------------------------------------
OutputStream& OutputStream::writeHex(uint64_t value)
// Append "0", or "0x" and the lower-case hex digits without leading zeros
{
    // Zero has to be handled here, as the digit loop below would produce no digits and leave a
    // bare "0x".
    if (!value) return writeChar('0');
    // Exactly fits the prefix and the 16 digits of a 64-bit value.
    char buffer[18];
    char* end = buffer + sizeof(buffer);
    char* begin = end;
    // Takes the lowest nibble first while moving backwards, so 0x1f stores 'f', then '1', and
    // reads "0x1f" once the prefix is in front.
    for (; value; value >>= 4) *(--begin) = "0123456789abcdef"[value & 15];
    *(--begin) = 'x';
    *(--begin) = '0';
    write(begin, static_cast<uint64_t>(end - begin));
    return *this;
}
//---------------------------------------------------------------------------
OutputStream& OutputStream::writeDouble(double value)
// Append the "%g" text of a double
{
    char buffer[128];
    // "%g" keeps six significant digits, so 1234567 becomes "1.23457e+06" and does not read back
    // exactly. JSONWriter::writeDouble does its own formatting for that reason.
    int length = snprintf(buffer, sizeof(buffer), "%g", value);
    // snprintf returns the untruncated length, or a negative value on error; the limit keeps write
    // inside the buffer, and an error writes nothing.
    if (length > 0) write(buffer, std::min<uint64_t>(static_cast<uint64_t>(length), sizeof(buffer) - 1));
    return *this;
}
//---------------------------------------------------------------------------
bool OStreamOutputStream::good()
// Neither bad nor failed?
{
    // fail covers both badbit and failbit but not eofbit.
    return !out.fail();
}
//---------------------------------------------------------------------------
void OStreamOutputStream::write(const char* data, uint64_t length)
// Append bytes
{
    out.write(data, static_cast<std::streamsize>(length));
}
//---------------------------------------------------------------------------
void OStreamOutputStream::newline()
// End a line and flush
{
    out << '\n';
    // Makes each finished line visible at once, at the cost of a flush per line.
    out.flush();
}
//---------------------------------------------------------------------------
bool OStreamOutputStream::flush()
// Newlines flush as well
{
    out.flush();
    return !out.fail();
}
//---------------------------------------------------------------------------
OStreamOutputStream& OStreamOutputStream::standardError()
// Trace output on standard error
{
    // Created on the first call and shared by all later callers, so the returned reference stays
    // valid between calls.
    static OStreamOutputStream stream(std::cerr);
    return stream;
}
//---------------------------------------------------------------------------
OStreamOutputStream& OStreamOutputStream::standardOutput()
// Output on standard output
{
    static OStreamOutputStream stream(std::cout);
    return stream;
}
//---------------------------------------------------------------------------
FileOutputStream::FileOutputStream(const std::string& path)
    : file(std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc | std::ios::binary))
// Constructor
{
}
//---------------------------------------------------------------------------
FileOutputStream::~FileOutputStream()
// Destructor
{
}
//---------------------------------------------------------------------------
bool FileOutputStream::good()
// Neither bad nor failed?
{
    // A failed open sets failbit rather than throwing by default, so this is false from the start
    // if the path could not be opened.
    return !file->fail();
}
//---------------------------------------------------------------------------
void FileOutputStream::write(const char* data, uint64_t length)
// Append bytes
{
    file->write(data, static_cast<std::streamsize>(length));
}
//---------------------------------------------------------------------------
bool FileOutputStream::flush()
// Flush, then report the state
{
    // Buffered bytes may fail only when they reach the file, so the state is read after the flush.
    file->flush();
    return good();
}
//---------------------------------------------------------------------------
bool FileOutputStream::isOpen()
// Was the file opened?
{
    // Differs from good after a write error: the file remains open while good turns false.
    return file->is_open();
}
//---------------------------------------------------------------------------
bool InMemoryFileOutputStream::good()
// Writable?
{
    return writable;
}
//---------------------------------------------------------------------------
void InMemoryFileOutputStream::write(const char* data, uint64_t length)
// Append to the contents; ignored when not writable
{
    // Dropped bytes raise no error here; the caller can detect the case through good, flush or
    // isOpen, which all return the same flag.
    if (writable) contents->append(data, length);
}
//---------------------------------------------------------------------------
bool InMemoryFileOutputStream::flush()
// Nothing is buffered
{
    return writable;
}
//---------------------------------------------------------------------------
bool InMemoryFileOutputStream::isOpen()
// Was the file opened?
{
    return writable;
}
//---------------------------------------------------------------------------
bool StringOutputStream::good()
// Always writable
{
    return true;
}
//---------------------------------------------------------------------------
void StringOutputStream::write(const char* data, uint64_t length)
// Append to the string
{
    // Takes the length explicitly, so zero bytes in data are kept.
    text.append(data, length);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
