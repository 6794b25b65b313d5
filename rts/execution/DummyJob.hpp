#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The job of exactly one morsel, which it hands to the first worker that
/// asks; the morsel has no description, so nothing is written
class DummyJob final : public JobBase {
    /// 1 until the morsel is handed out; taken by atomic exchange
    std::atomic<uint8_t> available{1};

    public:
    struct Descriptors;

    bool isSingleMorsel() override;
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    JobProgress progress() override;

    /// Constructs a job in storage of at least 16 bytes
    static void init(uint8_t* storage);
};
static_assert(sizeof(DummyJob) <= 16 && fitsJobArea<DummyJob>);
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions of DummyJob
struct DummyJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
