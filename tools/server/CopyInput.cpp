#include "tools/server/CopyInput.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CopyInput::CopyInput()
// The data source reads the whole vector
{
    read = &CopyInput::readAll;
}
//---------------------------------------------------------------------------
CSVScanOperator::Bytes CopyInput::readAll(CSVScanOperator::DataSource* source)
// The source is always a CopyInput
{
    return static_cast<CopyInput*>(source)->view();
}
//---------------------------------------------------------------------------
void CopyInput::start()
// A small buffer is replaced by one of exactly the initial capacity
{
    bytes.clear();
    if (bytes.capacity() < initialCapacity) {
        std::vector<char> fresh;
        fresh.reserve(initialCapacity);
        bytes.swap(fresh);
    }
}
//---------------------------------------------------------------------------
void CopyInput::append(std::string_view data)
// Grows as the payloads arrive
{
    bytes.insert(bytes.end(), data.begin(), data.end());
}
//---------------------------------------------------------------------------
void CopyInput::release()
// Swapped with an empty vector, which frees the storage
{
    std::vector<char>().swap(bytes);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
