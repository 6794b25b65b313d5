#include "rts/database/Database.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
// The main function of the foundation's tests: their tasks work for
// transactions and pause for a database's checkpointer, which reach the
// scheduler through the database layer's start-up registration
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// Then the tests as the library's main runs them
{
    talvo::installDatabaseLayer();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
//---------------------------------------------------------------------------
