#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BufferManagerV;
class Checkpointer;
//---------------------------------------------------------------------------
/// An open database. Task execution reaches the database's checkpointer
/// through it.
class Database {
    /// The checkpointer; not owned, null when the database has none
    Checkpointer* checkpointer;
    /// The buffer manager; not owned, null when the database has none
    BufferManagerV* bufferManager = nullptr;

    public:
    /// Constructor
    explicit Database(Checkpointer* checkpointer) : checkpointer(checkpointer) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// The checkpointer, or null
    Checkpointer* getCheckpointer() const { return checkpointer; }
    /// The buffer manager, or null
    BufferManagerV* getBufferManager() const { return bufferManager; }
    /// Sets the buffer manager
    void setBufferManager(BufferManagerV* manager) { bufferManager = manager; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
