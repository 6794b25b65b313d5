#pragma once
//---------------------------------------------------------------------------
#include "rts/database/Database.hpp"
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A database created in memory by its constructor, so that the
/// transactions that fixtures construct after it find its log
class InMemoryDatabase : public Database {
    public:
    /// Constructor; creates the in-memory database
    InMemoryDatabase() : Database(nullptr) { createInMemory(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
