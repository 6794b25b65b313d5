#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Registers the making of sessions with default settings as the factory of
/// the database's internal sessions (InternalSession); calling it again does
/// no harm
void registerInternalSessionFactory();
/// Registers the reading of a session's settings by the values of its
/// transactions (sessionValueSettings); before any transaction has a
/// session. Calling it again does no harm.
void registerSessionValueSettings();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
