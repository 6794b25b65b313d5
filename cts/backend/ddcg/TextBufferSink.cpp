#include "cts/backend/ddcg/TextBufferSink.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
bool TextBufferSink::good()
// Memory never refuses a write; running out of it throws
{
    return true;
}
//---------------------------------------------------------------------------
void TextBufferSink::write(const char* data, uint64_t length)
// Appends
{
    bytes.append(data, length);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
