#include "rts/execution/OutputTarget.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OutputTarget::~OutputTarget()
// Destructor
{
}
//---------------------------------------------------------------------------
void OutputTarget::finish()
// Nothing to do by default
{
}
//---------------------------------------------------------------------------
void StringOutputTarget::prepare(uint64_t length)
// Grow the capacity, doubling
{
    uint64_t needed = text.size() + length;
    if (needed > text.capacity()) text.reserve(std::max<uint64_t>(needed, 2 * text.capacity()));
}
//---------------------------------------------------------------------------
void StringOutputTarget::write(const char* data, uint64_t length)
// Append bytes
{
    text.append(data, length);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
