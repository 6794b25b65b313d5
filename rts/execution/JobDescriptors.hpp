/*
 * Holds the run-time descriptor for JobBase's static morsel dispatch in a struct nested in
 * JobBase. The header only declares the object, so all including code shares the one defined in
 * the source file.
 */
#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions of JobBase
struct JobBase::Descriptors {
    static const RuntimeFunctionDescriptor dispatchPickStaticMorsel;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
