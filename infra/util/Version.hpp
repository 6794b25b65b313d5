#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// The source revision of the build: nine lower-case hex digits, generated at build time
extern const char buildIdentifier[];
//---------------------------------------------------------------------------
/// Writes the version line with the build identifier and the ownership line
void printVersion(OutputStream& out);
/// Writes the version lines, the product licence notice and the licences of the included libraries
void printLicense(OutputStream& out);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
