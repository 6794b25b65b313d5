#pragma once
//---------------------------------------------------------------------------
#include <gtest/gtest.h>
#include <cstdlib>
#include <string_view>
//---------------------------------------------------------------------------
// The one rule for tests that cannot run on this machine. A test that lacks
// something the machine is expected to provide (a package that
// scripts/install-deps installs, a standard device) skips through
// TALVO_SKIP_WITHOUT_DEPENDENCY: it skips locally and fails under CI, which
// installs everything. A test that does not apply to the build or the run
// (a sanitizer build, the child-process half of a kill test, a mode that
// does not exist on an external server, a machine setting such as an
// address-space limit or a missing IPv6 loopback) uses GTEST_SKIP, which
// skips everywhere.
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Do the tests run under CI, where every dependency is installed? The
/// variable CI set to anything but empty, "0" or "false"
inline bool dependenciesRequired() {
    const char* ci = std::getenv("CI");
    if (!ci) return false;
    std::string_view value(ci);
    return !value.empty() && value != "0" && value != "false";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// Leaves the test (or its SetUp) because a dependency is missing: a skip,
/// or a failure under CI. The reason may chain further values with <<.
#define TALVO_SKIP_WITHOUT_DEPENDENCY(reason) \
    do { \
        if (::talvo::test::dependenciesRequired()) GTEST_FAIL() << "missing under CI: " << reason; \
        GTEST_SKIP() << reason; \
    } while (false)
//---------------------------------------------------------------------------
