#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The functional dependencies that hold in an operator's output, cached by
/// the operator. Minimal for now: the dependency sets join it when the
/// optimizer lands.
class FunctionalDependencies {
    public:
    /// Destructor
    virtual ~FunctionalDependencies() = default;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
