#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class UnwindInfoWriter;
//---------------------------------------------------------------------------
/// The unwind data of a module once its code is mapped, registered with the
/// process's unwinder so that exceptions unwind through the generated
/// frames. The registration owns the bytes, which never change or move while
/// the unwinder knows them; destroying it deregisters them. Destroy it
/// before unmapping the code it describes.
class UnwindRegistration {
    /// The unwind data, ended by a zero length word
    std::vector<uint8_t> data;
    /// The address handed to the unwinder, or null when nothing is registered
    const uint8_t* registeredRecords = nullptr;

    public:
    /// Constructor; nothing registered
    UnwindRegistration() = default;
    /// Destructor; deregisters
    ~UnwindRegistration();
    UnwindRegistration(const UnwindRegistration&) = delete;
    UnwindRegistration& operator=(const UnwindRegistration&) = delete;

    /// Deregisters what was registered before, takes over the writer's data
    /// (relocated to the mapped code), ends it with a zero length word and
    /// registers it from its first record. Data without records is kept but
    /// not registered. The writer is empty afterwards.
    void registerRecords(UnwindInfoWriter& writer);
    /// Removes the records from the unwinder; the data stays
    void deregisterRecords();

    /// Are records registered?
    bool isRegistered() const { return registeredRecords; }
    /// The unwind data
    const std::vector<uint8_t>& getData() const { return data; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
