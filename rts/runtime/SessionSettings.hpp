#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/ValueContext.hpp"
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
struct JSONSerializer;
//---------------------------------------------------------------------------
/// One row of SHOW ALL and of the settings system table
struct SettingRow {
    /// One sentence describing the parameter
    std::string description;
    /// The setting's text
    std::string setting;
    /// The parameter's name as the table spells it
    std::string name;
};
//---------------------------------------------------------------------------
/// The catalog-dependent resolution of a session's settings, valid within
/// one transaction for one generation of the search path
struct ResolvedSessionSettings {
    /// The SessionSettings::generation it was computed for
    uint64_t generation = 0;
    /// The database's id; -1 until resolved
    int32_t databaseId = -1;
    /// The session's role
    uint32_t roleId = 0;
    /// Sorted ascending: role 0, the session's role and every role it inherits
    std::vector<uint32_t> roles;
    /// The namespaces to search, in search order
    std::vector<uint32_t> searchNamespaces;
    /// The snapshot of the transaction it was computed in
    uint64_t snapshotStamp = 0;
    /// The id of the transaction it was computed in
    uint64_t transactionStamp = 0;
    /// The first namespace of the explicit search path that exists, or 0
    uint32_t creationNamespace = 0;
    /// Is some role in roles a superuser?
    bool superuser = false;
    /// Copied from the settings
    bool readOnly = false;

    /// Constructor; unresolved
    ResolvedSessionSettings() = default;
};
//---------------------------------------------------------------------------
/// The session settings as the analysis and the compilation of a statement
/// read them and may fold them into its plan (a timestamptz literal compared
/// with a date, a date literal, an interval or bytea printed as text, the
/// names the search path resolves, the rows of pg_settings): every value SET
/// changes. A prepared statement analysed under other values is analysed
/// again before it runs.
struct FoldedSessionSettings {
    /// The time zone
    const TimeZone* timeZone = nullptr;
    /// The interval display format
    IntervalStyle intervalStyle = IntervalStyle::SqlStandard;
    /// The date field order
    DateOrder dateOrder = DateOrder::YMD;
    /// The digits of double output
    int8_t extraFloatDigits = 1;
    /// The bytea output format, debug_break, the read-only flags
    bool byteaEscape = false, debugBreak = false, readOnly = false, defaultTransactionReadOnly = false;
    /// The search path
    std::vector<std::string> searchPath;
    /// The database and the role
    std::string database, user;
    /// The client's own parameters
    std::vector<std::pair<std::string, std::string>> clientValues;

    /// Are all equal?
    bool operator==(const FoldedSessionSettings& other) const = default;
};
//---------------------------------------------------------------------------
/// The settings a SQL session changes with SET: the database and user it
/// works as, the search path, the time zone, the interval and date styles,
/// the digits of doubles and the read-only flag. A value type; catalog functions keep a copy of
/// the settings they were created under, hence the JSON form.
///
/// SET, RESET and SHOW accept the names of a fixed table of PostgreSQL
/// configuration parameters (matched without regard to ASCII case); ten
/// of them map to the session's state, all others report a fixed text or
/// a process-wide setting and refuse any change, except the client's own
/// parameters, which are kept and reported back without effect. Every
/// value that SET changes belongs to the session alone.
class SessionSettings : public ValueSettings {
    public:
    /// The database the session works in
    std::string database = "postgres";
    /// The role the session works as
    std::string user = "postgres";
    /// The schemas searched for names without a schema
    std::vector<std::string> searchPath{"$user", "public"};
    /// Incremented whenever SET or RESET changes searchPath
    uint64_t generation = 0;
    /// Is the session read-only?
    bool readOnly = false;
    /// Do transactions start read-only unless BEGIN READ WRITE says
    /// otherwise? default_transaction_read_only, which SET SESSION
    /// CHARACTERISTICS AS TRANSACTION also changes
    bool defaultTransactionReadOnly = false;
    /// The values of the client's own parameters (application_name) that
    /// SET gave, by parameter name
    std::vector<std::pair<std::string, std::string>> clientValues;

    /// Constructor; the defaults, with the system's time zone
    SessionSettings();

    /// SET name TO values; raises 22023 for an unknown parameter, a value it
    /// refuses or a parameter that cannot be changed. Values before a
    /// refused one keep their effect.
    void set(std::string_view name, const std::vector<std::string>& values);
    /// RESET name; raises 22023 for an unknown parameter
    void reset(std::string_view name);
    /// RESET ALL: every parameter of the table to its default
    void resetAll();
    /// SHOW name; raises 22023 for an unknown parameter like set and reset
    std::string show(std::string_view name) const;

    /// The parameters that do not depend on the session (fixed ones and
    /// those reporting a process-wide setting) with their texts, in table order
    static std::vector<SettingRow> fixedSettingRows();
    /// The parameters that map to state, with their current texts, in table order
    static std::vector<SettingRow> sessionSettingRows(const SessionSettings& settings);
    /// All parameters in table order
    static std::vector<SettingRow> allSettingRows(const SessionSettings& settings);

    /// Reads or writes the JSON object of the settings
    void visitJson(const JSONSerializer& serializer);

    /// The values that statements fold
    FoldedSessionSettings foldedSettings() const;

    /// Resolves the settings in the current transaction against a catalog,
    /// unless resolved is still valid for this transaction and generation.
    /// Raises 40001 when the database or the role no longer exists.
    void resolve(const Catalog& catalog, ResolvedSessionSettings& resolved) const;
};
//---------------------------------------------------------------------------
/// Does a client_encoding value name the server's encoding (UTF-8, or
/// SQL_ASCII for no conversion) in a spelling that the client may use?
bool isAcceptedClientEncoding(std::string_view name);
/// Is name a configuration parameter of the table (ASCII case folded, whole name)?
bool lookupPgSetting(std::string_view name);
/// May only a superuser SET the parameter of the table (debug_break)?
bool pgSettingNeedsSuperuser(std::string_view name);
/// The settings of the current transaction's session; null without a
/// current transaction or without a session
const SessionSettings* currentSessionSettings();
/// Sets the role of resolved with the roles it holds: itself, every role it
/// inherits and the public role 0; superuser when one of them is
void resolveRoleSet(const Catalog& catalog, uint32_t roleId, ResolvedSessionSettings& resolved);
/// Is role in the ascending list roles?
bool rolesContain(const std::vector<uint32_t>& roles, uint32_t role);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
