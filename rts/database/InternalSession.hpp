#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Session;
//---------------------------------------------------------------------------
/// The session the database's own transactions run for (the initial
/// content, the start-up passes): a session with the default settings,
/// made by the session layer, which registers its factory before a database
/// is opened (installDatabaseServices in rts/statement)
class InternalSession {
    /// The session; owned
    Session* session;

    public:
    /// How the session layer makes and destroys a session
    struct Factory {
        /// Creates a session with the default settings
        Session* (*create)();
        /// Destroys a created session
        void (*destroy)(Session* session);
    };

    /// Installs a factory (null for none; the factory must live until
    /// program exit); returns the one installed before
    static const Factory* install(const Factory* factory);
    /// Raises XX000 unless a factory is registered: a database is opened or
    /// created only with the services of the layers above it installed
    static void requireFactory();

    /// Constructor; XX000 without a factory
    InternalSession();
    /// Destructor
    ~InternalSession();
    InternalSession(const InternalSession&) = delete;
    InternalSession& operator=(const InternalSession&) = delete;

    /// The session
    Session* get() const { return session; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
