#include "tools/server/ServerMain.hpp"
//---------------------------------------------------------------------------
int main(int argc, char* argv[])
// The server program
{
    return talvo::serverMain(argc, argv);
}
//---------------------------------------------------------------------------
