#include "cts/backend/ddcg/UnwindRegistration.hpp"
#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "cts/backend/CodeModuleStatistics.hpp"
//---------------------------------------------------------------------------
// The unwinder's registration of .eh_frame data outside the loaded objects;
// it walks the records from the given one up to a zero length word
extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
UnwindRegistration::~UnwindRegistration()
// Deregisters
{
    deregisterRecords();
}
//---------------------------------------------------------------------------
void UnwindRegistration::registerRecords(UnwindInfoWriter& writer)
// The common entry at offset 0 is found through each record's CIE pointer
{
    deregisterRecords();
    bool hasRecords = !writer.getRecordStarts().empty();
    uint32_t firstRecord = hasRecords ? writer.getRecordStarts().front() : 0;
    data = writer.takeData();
    data.insert(data.end(), 4, 0);
    if (!hasRecords) return;
    registeredRecords = data.data() + firstRecord;
    __register_frame(const_cast<uint8_t*>(registeredRecords));
    noteUnwindRegistration(1);
}
//---------------------------------------------------------------------------
void UnwindRegistration::deregisterRecords()
// The unwinder must be given the address it registered
{
    if (!registeredRecords) return;
    __deregister_frame(const_cast<uint8_t*>(registeredRecords));
    registeredRecords = nullptr;
    noteUnwindRegistration(-1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
