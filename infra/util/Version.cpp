#include "infra/util/Version.hpp"
#include "infra/util/OutputStream.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The licence texts of the included libraries, generated at build time from the installed packages
extern const char libraryLicenses[];
//---------------------------------------------------------------------------
/// The licence notice of the product; the library licences follow it
static constexpr const char productLicense[] =
    "Talvo is licensed under the Apache License, Version 2.0. You may use, copy\n"
    "and distribute it only in compliance with that license, whose full text is\n"
    "available at https://www.apache.org/licenses/LICENSE-2.0\n"
    "\n"
    "Talvo is provided \"as is\", without warranties or conditions of any kind,\n"
    "either express or implied. See the license for the permissions and the\n"
    "limitations that apply.\n"
    "\n"
    "Talvo uses libraries written by other authors. Their license texts follow.";
//---------------------------------------------------------------------------
static void endLine(OutputStream& out)
// Ends a line and flushes it
{
    out.newline();
    out.flush();
}
//---------------------------------------------------------------------------
void printVersion(OutputStream& out)
// Writes the version banner
{
    out.writeText("Talvo version ").writeText(buildIdentifier);
    endLine(out);
    out.writeText("Copyright (c) 2026 The Talvo Authors");
    endLine(out);
}
//---------------------------------------------------------------------------
void printLicense(OutputStream& out)
// Writes the version banner and the licence texts
{
    printVersion(out);
    endLine(out);
    out.writeText(productLicense);
    endLine(out);
    out.writeText(libraryLicenses);
    endLine(out);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
