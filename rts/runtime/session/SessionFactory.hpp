#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Registers the making of sessions with default settings as the factory of
/// the database's internal sessions (InternalSession); calling it again does
/// no harm
void registerInternalSessionFactory();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
