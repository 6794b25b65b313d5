#pragma once
//---------------------------------------------------------------------------
// The error type lives with the foundation so that every layer can raise it;
// the run-time code keeps including it from here.
#include "infra/util/RuntimeException.hpp"
//---------------------------------------------------------------------------
