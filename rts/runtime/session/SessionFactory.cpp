/*
 * Installs the hooks through which other code creates and destroys a Session and reads its
 * settings.
 */
#include "rts/runtime/session/SessionFactory.hpp"
#include "rts/database/InternalSession.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/session/Session.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void registerInternalSessionFactory()
// One static factory
{
    // Static because install receives its address, which must stay valid after this function
    // returns; repeated calls pass the same object.
    static const InternalSession::Factory factory{
        .create = []() -> Session* { return new Session(); },
        .destroy = [](Session* session) { delete session; },
    };
    InternalSession::install(&factory);
}
//---------------------------------------------------------------------------
void registerSessionValueSettings()
// A session's settings are its member
{
    // The result points into the session, so it shows later changes to the settings and is valid
    // only while the session lives.
    sessionValueSettings = [](const Session* session) -> const ValueSettings* { return &session->settings; };
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
