#include "cts/backend/llvm/LLVMBackend.hpp"
#include "tools/server/ServerMain.hpp"
//---------------------------------------------------------------------------
/// The options of jemalloc, the server's allocator: its background threads
/// give the pages of freed memory back to the system after the usual decay
/// even while the server is idle, so that a server whose clients have left
/// shrinks back (the environment's MALLOC_CONF still applies on top). None
/// under a sanitizer, whose allocator serves malloc: jemalloc's threads,
/// started behind its back, crash it.
extern "C" const char* malloc_conf;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const char* malloc_conf = "";
#else
const char* malloc_conf = "background_thread:true";
#endif
//---------------------------------------------------------------------------
int main(int argc, char* argv[])
// The server program
{
    // The database is closed once serverMain returns; a stopped code
    // generation that still runs is not waited for
    talvo::LLVMBackend::exitProcess(talvo::serverMain(argc, argv));
}
//---------------------------------------------------------------------------
