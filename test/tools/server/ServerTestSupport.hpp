#pragma once
//---------------------------------------------------------------------------
#include "infra/util/MD5.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo::servertest {
//---------------------------------------------------------------------------
/// The in-memory database with roles that a committed setup transaction
/// placed in its catalog
class RoleDatabase {
    public:
    /// The database
    Database database;

    /// Constructor; the in-memory database with its default objects
    RoleDatabase() { database.createInMemory(); }

    /// Places a committed role; password is stored as given with plainText,
    /// else through setPassword (hashed); an empty password gives none
    void addRole(const std::string& name, const std::string& password, bool login = true, bool superUser = false, bool plainText = false, uint32_t connectionLimit = 0) {
        Transaction setup(&database);
        {
            TransactionContextScope scope(&setup);
            setup.startStatement();
            auto access = database.readSchema();
            Catalog& catalog = *access.getCatalog();
            uint32_t id = catalog.roles.allocate();
            auto& role = catalog.roles.placeAt(id, CatalogRole(0, 0, name));
            role.login = login;
            role.superUser = superUser;
            role.connectionLimit = connectionLimit;
            if (plainText) {
                role.passwordState = PasswordState::PlainText;
                role.password = password;
            } else {
                role.setPassword(password);
            }
            role.markCreated(catalog, false);
            catalog.roleNames.insert(name, id);
        }
        TransactionContextScope scope(&setup);
        setup.commitIfActive();
    }
};
//---------------------------------------------------------------------------
/// The hex MD5 of a text
inline std::string md5Of(const std::string& text) {
    MD5 context;
    context.update(text.data(), text.size());
    return md5Hex(context);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
