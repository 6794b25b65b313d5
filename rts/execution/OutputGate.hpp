#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The consumer of a statement's output as the statement's parallel steps
/// see it: while it holds back (its unsent output is above its bound), a
/// timed slice picks no new morsel and yields instead, and the scheduler
/// sets the step aside and tries it again later. Morsels already picked
/// run to their end, so the output still drains; no worker waits.
class OutputGate {
    public:
    /// Destructor
    virtual ~OutputGate();

    /// Is the output not sent yet above the bound? Called by every timed
    /// pick on any worker: cheap, never blocking
    virtual bool holdsBack() const = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
