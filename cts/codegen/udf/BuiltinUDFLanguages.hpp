#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Registers the built-in languages of user-defined functions, "sql" then
/// "ruzirediduv", with the catalog's registry (UDFLanguages). Called at
/// start-up before a database is opened; calling it again does nothing.
void installBuiltinUDFLanguages();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
