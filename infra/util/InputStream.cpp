/*
 * Implements byte sources whose failures are queried through good. The file and standard-stream
 * sources leave position and error state to the wrapped stream, while the string and memory
 * sources keep one signed position that turns to -1 on failure. No method here moves it back from
 * -1, so a caller can issue several reads and test good once afterwards. What a short read leaves
 * in the buffer differs between the sources.
 */
#include "infra/util/InputStream.hpp"
#include <cstring>
#include <fstream>
#include <istream>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
InputStream::~InputStream()
// Destructor
{
}
//---------------------------------------------------------------------------
FileInputStream::FileInputStream(const std::string& path)
    : file(std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary))
// Constructor
{
}
//---------------------------------------------------------------------------
FileInputStream::~FileInputStream()
// Destructor
{
}
//---------------------------------------------------------------------------
InputStream& FileInputStream::read(char* buffer, uint64_t length)
// Read from the file
{
    // A short read stores the bytes that were left and sets the fail bit, after which further
    // reads extract nothing.
    file->read(buffer, static_cast<std::streamsize>(length));
    return *this;
}
//---------------------------------------------------------------------------
int FileInputStream::get()
// The next byte, or -1
{
    return file->get();
}
//---------------------------------------------------------------------------
bool FileInputStream::good()
// Neither bad nor failed?
{
    // The end-of-file bit alone does not count, so a get that returns the last byte leaves the
    // stream good; the get after it sets the fail bit.
    return !file->fail();
}
//---------------------------------------------------------------------------
bool FileInputStream::isOpen()
// Was the file opened?
{
    return file->is_open();
}
//---------------------------------------------------------------------------
InputStream& StringInputStream::read(char* buffer, uint64_t length)
// Copy length bytes, or fail for good
{
    // All or nothing: at position 8 of a 10-byte text, length 2 succeeds and moves to 10, while
    // length 3 copies nothing and fails. The sign test comes first because -1 cast to unsigned
    // would wrap in the sum.
    if (position >= 0 && static_cast<uint64_t>(position) + length <= text->size()) {
        memcpy(buffer, text->data() + position, length);
        position += static_cast<int64_t>(length);
    } else {
        position = -1;
    }
    return *this;
}
//---------------------------------------------------------------------------
int StringInputStream::get()
// The next byte, or -1
{
    // Standing at the end is still good; only asking for a byte there records the failure.
    if (position < 0 || static_cast<uint64_t>(position) >= text->size()) {
        position = -1;
        return -1;
    }
    // Going through unsigned char keeps byte 0xFF at 255, distinct from the -1 of a failure.
    return static_cast<unsigned char>((*text)[static_cast<uint64_t>(position++)]);
}
//---------------------------------------------------------------------------
bool StringInputStream::good()
// No failure so far?
{
    return position >= 0;
}
//---------------------------------------------------------------------------
bool StringInputStream::isOpen()
// Readable?
{
    // The same test as good, so it turns false once a read or get has failed.
    return position >= 0;
}
//---------------------------------------------------------------------------
InputStream& MemoryInputStream::read(char* buffer, uint64_t count)
// Copy count bytes; a short read copies the rest and fails
{
    // An earlier failure leaves the buffer untouched, and a zero count succeeds even at the end.
    if (position < 0 || !count) return *this;
    // This cannot wrap: position starts at 0, and neither read nor get moves it past length.
    uint64_t remaining = length - static_cast<uint64_t>(position);
    if (remaining >= count) {
        memcpy(buffer, data + position, count);
        position += static_cast<int64_t>(count);
    } else {
        // With 5 bytes left and count 8, the 5 are delivered before the failure is recorded; the
        // caller is not told how many arrived.
        memcpy(buffer, data + position, remaining);
        position = -1;
    }
    return *this;
}
//---------------------------------------------------------------------------
int MemoryInputStream::get()
// The next byte, or -1
{
    if (position < 0 || static_cast<uint64_t>(position) >= length) {
        position = -1;
        return -1;
    }
    return static_cast<unsigned char>(data[position++]);
}
//---------------------------------------------------------------------------
bool MemoryInputStream::good()
// No failure so far?
{
    return position >= 0;
}
//---------------------------------------------------------------------------
InputStream& IStreamInputStream::read(char* buffer, uint64_t length)
// Read from the stream
{
    // Position and error bits belong to the wrapped stream, so its use elsewhere affects this
    // source too.
    in.read(buffer, static_cast<std::streamsize>(length));
    return *this;
}
//---------------------------------------------------------------------------
int IStreamInputStream::get()
// The next byte, or -1
{
    auto c = in.get();
    // The state is tested after the extraction, so it judges this very get: at the end the error
    // bits are set and -1 is returned, whatever c holds.
    return in.good() ? static_cast<unsigned char>(c) : -1;
}
//---------------------------------------------------------------------------
bool IStreamInputStream::good()
// Neither bad nor failed?
{
    return !in.bad() && !in.fail();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
