#include "tools/server/ServerMain.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/util/Version.hpp"
#include "tools/server/ServerOptions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
int serverMain(int argc, char* argv[])
// The server program
{
    ServerOptions options;
    auto& err = OStreamOutputStream::standardError();
    if (!options.parse(err, argc, argv))
        return 1;

    // Only the first requested text is printed
    auto& out = OStreamOutputStream::standardOutput();
    if (options.help.value) {
        options.printUsage(out);
        return 0;
    }
    if (options.version.value) {
        printVersion(out);
        return 0;
    }
    if (options.license.value) {
        printLicense(out);
        return 0;
    }

    err.writeText("serving is not available yet");
    err.newline();
    err.flush();
    return 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
