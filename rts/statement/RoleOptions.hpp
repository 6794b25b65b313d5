#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The options of CREATE ROLE and ALTER ROLE as written; an empty field
/// was not given
struct RoleOptions {
    /// CONNECTION LIMIT
    std::optional<int32_t> connectionLimit;
    /// CREATEDB / NOCREATEDB
    std::optional<bool> createDb;
    /// CREATEROLE / NOCREATEROLE
    std::optional<bool> createRole;
    /// SUPERUSER / NOSUPERUSER
    std::optional<bool> superUser;
    /// REPLICATION / NOREPLICATION
    std::optional<bool> replication;
    /// INHERIT / NOINHERIT
    std::optional<bool> inherit;
    /// LOGIN / NOLOGIN
    std::optional<bool> login;
    /// Any PASSWORD form: no password (PASSWORD NULL), a clear text, or a text already hashed
    std::optional<PasswordState> passwordState;
    /// The text of a PASSWORD form; empty for PASSWORD NULL
    std::optional<std::string> password;
    /// VALID UNTIL, as written
    std::optional<std::string> passwordValidUntil;
    /// IN ROLE, IN GROUP: the roles the role joins
    std::optional<std::vector<std::string>> joinRoles;
    /// ADMIN: the roles the role joins as an administrator
    std::optional<std::vector<std::string>> adminMembers;
    /// ROLE, USER: the roles that join the role
    std::optional<std::vector<std::string>> members;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
