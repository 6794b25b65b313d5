#include "rts/statement/StatementRuntime.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
// The main function of the test executables that open databases: as the
// server does at start-up, the statement analyses and the database services
// of the layers above the database are installed before any test runs
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// Then the tests as the library's main runs them
{
    talvo::installStatementRuntime();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
//---------------------------------------------------------------------------
