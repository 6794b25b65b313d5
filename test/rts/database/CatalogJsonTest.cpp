/*
 * Writes catalogs as JSON, reads them back and compares texts, fields and error messages. The same
 * visit function of an object serves both directions, depending on whether it is given a reader or
 * a writer, so whole catalogs and single objects can be tested alike. Slots are written as pairs
 * of key and value, which lets the free ones be found again, and the name indexes of roles and
 * databases are rebuilt from the objects. Further tests cover keys left out at their default,
 * required keys, and passwords, which are hashed before they are written.
 */
#include "rts/database/CatalogTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace catalogjsontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::catalogtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The document of a catalog without objects
const string emptyDocument = R"({"referenceBulkLoadEpoch":18446744073709551615, "roles":[], "databases":[], "namespaces":[], "tables":[], "indexes":[], "views":[], "functions":[]})";
/// The required top-level keys with empty arrays, to be completed by a test
const string minimalStart = R"({"referenceBulkLoadEpoch":0, "databases":[], "namespaces":[], "indexes":[])";
//---------------------------------------------------------------------------
/// The document of one object of a kind written through its visit
template <typename T>
string objectDocument(const T& object) {
    StringOutputStream out;
    JSONWriter writer(out);
    {
        // The inner block ends before the text is taken because the destructor of scope closes the
        // JSON object.
        JSONWriter::Object scope(writer);
        // The visit is not const, since it also fills objects when it reads. Here the reader is
        // null and the writer is set, so it serves for writing; readObject passes them the other
        // way round.
        const_cast<T&>(object).visitJson({nullptr, nullptr, &scope});
    }
    return out.take();
}
//---------------------------------------------------------------------------
/// Reads one object of a kind from a document
template <typename T>
void readObject(T& object, const string& text) {
    StringInputStream in(text);
    JSONDocument document;
    // ASSERT returns from readObject only. The calling test goes on with an object that was not
    // read, so its later checks may fail as well.
    ASSERT_TRUE(document.parse(in)) << text;
    object.visitJson({nullptr, &document.root().asObject(), nullptr});
}
//---------------------------------------------------------------------------
/// A document with one role given as the value of its slot 0
string withRole(const string& role) {
    // minimalStart leaves its JSON object open and has neither roles nor tables. Whoever completes
    // it adds both and the closing brace, unless the absence is what is being tested.
    return minimalStart + R"(, "tables":[], "roles":[{"key":0, "value":)" + role + "}]}";
}
//---------------------------------------------------------------------------
/// A document with one function of namespace 2 whose properties hold the given members
string withFunction(const string& properties) {
    // The given members come last in properties, behind the settings, language and source. The
    // closing run ends properties, value, slot element, array and document in this order, so the
    // argument must not close anything itself.
    return minimalStart + R"(, "roles":[], "tables":[], "functions":[{"key":0, "value":{"properties":{"settings":{"database":"postgres", "user":"postgres"}, "language":"sql", "source":"", )" + properties + "}}}]}";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CatalogJson, EmptyCatalogWritesAllKeys) {
    Catalog catalog;
    // The epoch in the expected text, 18446744073709551615, is 2^64 - 1: the value of a catalog
    // whose epoch was never set.
    EXPECT_EQ(documentOf(catalog), emptyDocument);
}
//---------------------------------------------------------------------------
TEST(CatalogJson, DefaultDocument) {
    Catalog catalog;
    catalog.createDefaults();
    // Roles, databases and namespaces have these keys in common, directly behind the name. Whole
    // texts are compared, so the order of the keys and the blanks count too.
    const string common = R"("state":"visible", "dependencies":[], "reverseDependencies":[], "permissions":[], )";
    // Flags at their default do not show up. The first role has none, while postgres has superUser
    // between the common keys and these.
    const string role = R"("passwordState":"nopassword", "password":"", "passwordValidUntil":18446744073709551615, "memberOf":[], "adminOf":[]}})";
    const string space = R"("tableObjects":[], "indexes":[], "functions":[]}})";
    // Objects refer to each other by slot: owner 1 is the role postgres, and the database maps the
    // names of its three namespaces to the slots 0, 1 and 2. Role 0 has an empty name and is
    // written like any other.
    EXPECT_EQ(documentOf(catalog),
              R"({"referenceBulkLoadEpoch":18446744073709551615, )"
              R"("roles":[{"key":0, "value":{"name":"", )" +
                  common + role + R"(, {"key":1, "value":{"name":"postgres", )" + common + R"("superUser":true, )" + role + "], " +
                  R"("databases":[{"key":0, "value":{"owner":1, "name":"postgres", )" + common +
                  R"("namespaces":[{"key":"pg_catalog", "value":0}, {"key":"talvo", "value":1}, {"key":"public", "value":2}]}}], )" +
                  R"("namespaces":[{"key":0, "value":{"owner":1, "name":"pg_catalog", )" + common + space + ", " +
                  R"({"key":1, "value":{"owner":1, "name":"talvo", )" + common + space + ", " +
                  R"({"key":2, "value":{"owner":1, "name":"public", )" + common + space + "], " +
                  R"("tables":[], "indexes":[], "views":[], "functions":[]})");
}
//---------------------------------------------------------------------------
TEST(CatalogJson, RoundTripIsExact) {
    Catalog catalog;
    catalog.createDefaults();
    fillCatalog(catalog);
    // The epoch and the two flags below are moved away from their start values, so that a key lost
    // on the way changes the second text.
    catalog.setReferenceEpoch(7);
    catalog.tables.at(1).createdAtReference = true;
    catalog.views.at(0).deletedAtReference = true;
    catalog.roles.at(1).setPassword("secret");
    string text = documentOf(catalog);

    Catalog copy;
    readInto(copy, text);
    EXPECT_EQ(documentOf(copy), text);

    // Equal texts show that every written field was read back; what the
    // text does not show directly: slots, free lists and a few values
    EXPECT_EQ(copy.getReferenceEpoch(), 7u);
    // Slot 2 is free and still counts: the tables in slots 0, 1, 3 and 4 make five slots.
    EXPECT_EQ(copy.tables.getSlotCount(), 5u);
    EXPECT_EQ(copy.tables.getFreeSlots(), vector<uint32_t>{2});
    // A deleted table keeps its slot and its state, unlike the free slot 2, which holds no object.
    EXPECT_EQ(copy.tables.at(3).state, ObjectState::Deleted);
    EXPECT_EQ(copy.tables.at(4).storage, StorageKind::Stream);
    EXPECT_EQ(copy.tables.at(0).columns, catalog.tables.at(0).columns);
    EXPECT_EQ(copy.tables.at(0).foreignKeys, catalog.tables.at(0).foreignKeys);
    EXPECT_EQ(collationName(copy.tables.at(0).columns[2].collate), "de_DE_CI_AI");
    EXPECT_EQ(copy.indexes.at(2).columns, catalog.indexes.at(2).columns);
    EXPECT_EQ(copy.functions.at(1).properties.parameters, catalog.functions.at(1).properties.parameters);
    EXPECT_EQ(copy.functions.at(1).properties.ptfComponents, catalog.functions.at(1).properties.ptfComponents);
    EXPECT_EQ(copy.functions.at(0).properties.settings.searchPath, (vector<string>{"public", "talvo"}));
    EXPECT_TRUE(copy.functions.at(0).properties.settings.readOnly);
    // Both overloads of one name survive
    auto& space = copy.namespaces.at(2);
    vector<uint32_t> overloads;
    // The index holds one entry for each overload, so a name can lead to several functions.
    // Keeping just one value per name would lose slot 1 here.
    for (auto& entry : space.functionNames.entriesOf("total")) overloads.push_back(entry.value);
    EXPECT_EQ(overloads, (vector<uint32_t>{0, 1}));
    auto* events = space.tableObjects.find("events");
    ASSERT_NE(events, nullptr);
    // A stream has a kind of its own in the id but lives in the same slots as the tables: this is
    // slot 4, whose storage was checked above.
    EXPECT_EQ(events->value, TableObjectId(TableObjectKind::Stream, 4));
    EXPECT_EQ(copy.roles.at(1).password, catalog.roles.at(1).password);
}
//---------------------------------------------------------------------------
TEST(CatalogJson, NameIndexesAreRebuiltAfterReading) {
    Catalog catalog;
    catalog.createDefaults();
    // Placed in slot 2 while slot 1 was never used, so that reading has to find the gap and list
    // slot 1 as free.
    catalog.databases.placeAt(2, CatalogDatabase(0, 1, "gone"));
    Catalog copy;
    // The document has no names at the top level besides those within the objects, so the indexes
    // checked below can only come from reading the slots.
    readInto(copy, documentOf(catalog));
    // The empty name of role 0 is entered too, and so are deleted objects
    ASSERT_NE(copy.roleNames.find(""), nullptr);
    EXPECT_EQ(copy.roleNames.find("")->value, 0u);
    EXPECT_EQ(copy.roleNames.find("postgres")->value, 1u);
    // Both roles are counted, the one with the empty name as well.
    EXPECT_EQ(copy.roleNames.getCount(), 2u);
    ASSERT_NE(copy.databaseNames.find("gone"), nullptr);
    EXPECT_EQ(copy.databaseNames.find("gone")->value, 2u);
    EXPECT_EQ(copy.databaseNames.find("postgres")->value, 0u);
    EXPECT_EQ(copy.databases.getFreeSlots(), vector<uint32_t>{1});
}
//---------------------------------------------------------------------------
TEST(CatalogJson, FreeSlotsBetweenKeys) {
    Catalog catalog;
    // Keys may skip numbers: 0 and 3 give four slots, with 1 and 2 free. The first table has no
    // name, which is allowed, but columns has to be there even when it is empty.
    readInto(catalog, minimalStart + R"(, "roles":[], "tables":[{"key":0, "value":{"columns":[]}}, {"key":3, "value":{"name":"t", "columns":[]}}]})");
    EXPECT_EQ(catalog.tables.getSlotCount(), 4u);
    EXPECT_EQ(catalog.tables.find(1), nullptr);
    EXPECT_EQ(catalog.tables.find(2), nullptr);
    EXPECT_EQ(catalog.tables.getFreeSlots(), (vector<uint32_t>{1, 2}));
    EXPECT_EQ(catalog.tables.at(3).name, "t");
    string text = documentOf(catalog);
    // Slot 0 is directly followed by slot 3 in the text. Free slots are not written and show only
    // through the gap between the keys.
    EXPECT_NE(text.find(R"("tables":[{"key":0, "value":)"), string::npos);
    EXPECT_NE(text.find(R"(}}, {"key":3, "value":{"name":"t")"), string::npos);
    // New objects take the free slots, the last entered first
    EXPECT_EQ(catalog.tables.allocate(), 2u);
}
//---------------------------------------------------------------------------
TEST(CatalogJson, AbsentViewsAndFunctionsGiveNone) {
    Catalog catalog;
    // views and functions may be absent, while a document without tables is refused, as the
    // reading errors below show.
    readInto(catalog, minimalStart + R"(, "roles":[], "tables":[]})");
    EXPECT_EQ(catalog.views.getSlotCount(), 0u);
    EXPECT_EQ(catalog.functions.getSlotCount(), 0u);
    // The 0 of the document replaces the start value 2^64 - 1.
    EXPECT_EQ(catalog.getReferenceEpoch(), 0u);
}
//---------------------------------------------------------------------------
TEST(CatalogJson, ReadingErrors) {
    struct Case {
        const char* name;
        string document;
        const char* message;
    };
    // A valid parameter list, read at the end of this test. The case with the mode in capitals
    // differs from it in nothing but IN for in.
    const string param = R"("parameters":[{"type":{"scalar":{"type":"Integer"}}, "mode":"in"}])";
    // A missing required key gives "unknown entry", a value of the wrong JSON type names the type
    // that was expected, and a name outside a fixed list gives "unknown enum value". The cases go
    // from the top-level keys through slots and fields to the parameters of functions.
    const Case cases[] = {
        {"root not an object", "[]", "object expected"},
        {"no tables", minimalStart + R"(, "roles":[]})", "unknown entry"},
        {"epoch not a number", R"({"referenceBulkLoadEpoch":"x", "roles":[], "databases":[], "namespaces":[], "tables":[], "indexes":[]})", "number expected"},
        {"epoch with a fraction", R"({"referenceBulkLoadEpoch":1.5, "roles":[], "databases":[], "namespaces":[], "tables":[], "indexes":[]})", "invalid unsigned integer"},
        {"roles not an array", minimalStart + R"(, "tables":[], "roles":{}})", "array expected"},
        {"slot element not an object", minimalStart + R"(, "tables":[], "roles":[1]})", "object expected"},
        {"slot element without key", minimalStart + R"(, "tables":[], "roles":[{"value":{}}]})", "unknown entry"},
        {"slot element without value", minimalStart + R"(, "tables":[], "roles":[{"key":0}]})", "unknown entry"},
        {"unknown state", withRole(R"({"state":"gone"})"), "unknown enum value"},
        {"state by number", withRole(R"({"state":0})"), "string expected"},
        {"flag not a boolean", withRole(R"({"createDb":"yes"})"), "boolean expected"},
        {"member list of strings", withRole(R"({"memberOf":["a"]})"), "number expected"},
        {"unknown password state", withRole(R"({"passwordState":"hashed"})"), "unknown enum value"},
        {"dependency without id", withRole(R"({"dependencies":[{"type":"role"}]})"), "unknown entry"},
        {"table without columns", minimalStart + R"(, "roles":[], "tables":[{"key":0, "value":{}}]})", "unknown entry"},
        {"column name not a string", minimalStart + R"(, "roles":[], "tables":[{"key":0, "value":{"columns":[{"name":5, "type":{"type":"Integer"}}]}}]})", "string expected"},
        {"unknown storage", minimalStart + R"(, "roles":[], "tables":[{"key":0, "value":{"columns":[], "storage":"heap"}}]})", "unknown enum value"},
        {"foreign key without columns", minimalStart + R"(, "roles":[], "tables":[{"key":0, "value":{"columns":[], "foreignKeys":[{"referencedTableId":0, "referencedIndexId":0, "referencingIndexId":0}]}}]})", "unknown entry"},
        {"name index element without value", R"({"referenceBulkLoadEpoch":0, "roles":[], "namespaces":[], "tables":[], "indexes":[], "databases":[{"key":0, "value":{"namespaces":[{"key":"public"}]}}]})", "unknown entry"},
        {"table object id without kind", R"({"referenceBulkLoadEpoch":0, "roles":[], "databases":[], "tables":[], "indexes":[], "namespaces":[{"key":0, "value":{"tableObjects":[{"key":"t", "value":{"id":0}}]}}]})", "unknown entry"},
        {"unknown table object kind", R"({"referenceBulkLoadEpoch":0, "roles":[], "databases":[], "tables":[], "indexes":[], "namespaces":[{"key":0, "value":{"tableObjects":[{"key":"t", "value":{"type":"index", "id":0}}]}}]})", "unknown enum value"},
        {"index without method", R"({"referenceBulkLoadEpoch":0, "roles":[], "databases":[], "namespaces":[], "tables":[], "indexes":[{"key":0, "value":{"tableId":0, "columns":[]}}]})", "unknown entry"},
        {"function without settings", minimalStart + R"(, "roles":[], "tables":[], "functions":[{"key":0, "value":{"properties":{"language":"sql", "source":""}}}]})", "unknown entry"},
        {"function without source", minimalStart + R"(, "roles":[], "tables":[], "functions":[{"key":0, "value":{"properties":{"settings":{"database":"postgres", "user":"postgres"}, "language":"sql"}}}]})", "unknown entry"},
        {"parameter mode in capitals", withFunction(R"("parameters":[{"type":{"scalar":{"type":"Integer"}}, "mode":"IN"}])"), "unknown enum value"},
        {"parameter type of no variant", withFunction(R"("parameters":[{"type":{}}])"), "unknown variant value"},
        {"scalar parameter type not an object", withFunction(R"("parameters":[{"type":{"scalar":"Integer"}}])"), "object expected"},
        {"table parameter without semantics", withFunction(R"("parameters":[{"type":{"table":{"passThrough":true}}}])"), "unknown entry"},
        {"unknown option", withFunction(R"("options":["fast"])"), "unknown enum value"},
        {"cost not a number", withFunction(R"("executionCost":"high")"), "number expected"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new catalog for each case, so that nothing a failed read has already filled in reaches
        // the next one.
        Catalog catalog;
        expectRuntimeError([&] { readInto(catalog, c.document); }, "XX000", c.message);
    }
    // The documents differ from valid ones only where the case says
    Catalog valid;
    // Reading this without an error shows that the parameter cases fail through their own change
    // and not through the text that withFunction puts around them.
    readInto(valid, withFunction(param));
    EXPECT_EQ(valid.functions.at(0).properties.parameters.size(), 1u);
}
//---------------------------------------------------------------------------
TEST(CatalogJson, RoleKeysFollowTheirRules) {
    CatalogRole role(0, 0, "r");
    role.state = ObjectState::Visible;
    // An expiry of 0 is not written, so the key is missing in the text below. In the default
    // document the same field is 2^64 - 1 and does appear.
    role.passwordValidUntil = 0;
    EXPECT_EQ(objectDocument(role), R"({"name":"r", "state":"visible", "dependencies":[], "reverseDependencies":[], "permissions":[], "passwordState":"nopassword", "password":"", "memberOf":[], "adminOf":[]})");
    // login and inherit default to true and are therefore written when false. superUser works the
    // other way round and appears only when true, as for postgres above.
    role.login = false;
    role.inherit = false;
    role.connectionLimit = 3;
    role.memberOf = {1, 4};
    EXPECT_EQ(objectDocument(role), R"({"name":"r", "state":"visible", "dependencies":[], "reverseDependencies":[], "permissions":[], "connectionLimit":3, "inherit":false, "login":false, "passwordState":"nopassword", "password":"", "memberOf":[1, 4], "adminOf":[]})");

    // Absent keys give the defaults of the document, whatever the object held
    CatalogRole read(5, 5, "x");
    // The role starts with values other than the defaults, such as 5 for parent and owner. A
    // reader that merely skipped absent keys would leave them standing and fail the checks below.
    read.superUser = true;
    read.inherit = false;
    read.memberOf = {7};
    readObject(read, "{}");
    EXPECT_EQ(read.parent, 0u);
    EXPECT_EQ(read.owner, 0u);
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.state, ObjectState::Visible);
    EXPECT_FALSE(read.superUser);
    EXPECT_TRUE(read.inherit);
    EXPECT_TRUE(read.login);
    // Absent means 0 here, which fits the rule that an expiry of 0 is not written.
    EXPECT_EQ(read.passwordValidUntil, 0u);
    EXPECT_TRUE(read.memberOf.empty());
}
//---------------------------------------------------------------------------
TEST(CatalogJson, IndexColumnKeys) {
    struct Case {
        IndexColumn column;
        const char* text;
    };
    // The fields are column, ascending, nullsFirst and collation. Both flags default to true and
    // are written when false, while the column and the collation appear in each text, an empty
    // collation included.
    const Case cases[] = {
        {{2, true, true, {}}, R"({"column":2, "collate":""})"},
        {{0, false, true, {}}, R"({"column":0, "ascending":false, "collate":""})"},
        {{1, true, false, parseCollationName("de_DE_AI")}, R"({"column":1, "nullsFirst":false, "collate":"de_DE_AI"})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(objectDocument(c.column), c.text);
        // Starts with both flags false and a collation that no case uses. In the first case the
        // text has no flags, so reading has to turn 9, false, false into 2, true, true.
        IndexColumn read{9, false, false, parseCollationName("fr_CA")};
        readObject(read, c.text);
        EXPECT_EQ(read, c.column);
    }
}
//---------------------------------------------------------------------------
TEST(CatalogJson, FunctionParameterForms) {
    using namespace typeword;
    // Mode 0 is the empty name
    FunctionParameter parameter{"", ParameterType::scalar(make(SqlTypeId::Integer)), ParameterMode::Unspecified, ""};
    EXPECT_EQ(objectDocument(parameter), R"({"name":"", "type":{"scalar":{"type":"Integer"}}, "mode":"", "defaultValue":""})");
    FunctionParameter read;
    // Set to Out so that the empty mode in the text has to bring it back to Unspecified. The
    // absent name and default value must come out empty, as in parameter.
    read.mode = ParameterMode::Out;
    readObject(read, R"({"type":{"scalar":{"type":"Integer"}}, "mode":""})");
    EXPECT_EQ(read, parameter);

    // A table parameter takes its defaults; "scalar" wins over "table"
    readObject(read, R"({"type":{"table":{"semantics":"row"}}})");
    // passThrough and pruneEmpty are absent and become false. semantics has no default; leaving it
    // out is one of the reading errors above.
    EXPECT_EQ(read.type, ParameterType::table({false, TableSemantics::Row, false}));
    EXPECT_EQ(read.mode, ParameterMode::Unspecified);
    // Both forms are given with the table first, so scalar wins by rule and not by its position.
    // With array set to true the result is an array of Text.
    readObject(read, R"({"type":{"table":{"semantics":"set"}, "scalar":{"type":"Text", "array":true}}})");
    EXPECT_EQ(read.type, ParameterType::scalar(arrayOf(make(SqlTypeId::Text))));

    FunctionParameter table{"t", ParameterType::table({true, TableSemantics::Set, true}), ParameterMode::In, ""};
    EXPECT_EQ(objectDocument(table), R"({"name":"t", "type":{"table":{"passThrough":true, "semantics":"set", "pruneEmpty":true}}, "mode":"in", "defaultValue":""})");
}
//---------------------------------------------------------------------------
TEST(CatalogJson, FunctionOptionsAndComponents) {
    Catalog catalog;
    // strict comes twice and ahead of immutable. Options behave like a set: each comes back once,
    // listed by number as 2 and 8, and the text written later has the same fixed order.
    readInto(catalog, withFunction(R"("options":["strict", "immutable", "strict"], "ptfComponents":{"start":"s", "finish":""})"));
    auto& properties = catalog.functions.at(0).properties;
    EXPECT_TRUE(properties.hasOption(FunctionOption::Immutable));
    EXPECT_TRUE(properties.hasOption(FunctionOption::Strict));
    EXPECT_EQ(properties.optionList(), (vector<uint32_t>{2, 8}));
    EXPECT_EQ(properties.ptfComponents.start, "s");
    // A component can be empty or absent, and the two differ. finish was given as an empty text
    // and is written again, while describe and fulfill have no value and stay out of the document.
    EXPECT_EQ(properties.ptfComponents.finish, "");
    EXPECT_FALSE(properties.ptfComponents.describe);
    EXPECT_FALSE(properties.ptfComponents.fulfill);
    string text = documentOf(catalog);
    EXPECT_NE(text.find(R"("options":["immutable", "strict"])"), string::npos) << text;
    EXPECT_NE(text.find(R"("ptfComponents":{"start":"s", "finish":""})"), string::npos) << text;

    PtfComponents none;
    // Without components nothing but the braces is left, since absent ones give no key.
    EXPECT_EQ(objectDocument(none), "{}");
    PtfComponents start;
    start.start = "f";
    EXPECT_EQ(objectDocument(start), R"({"start":"f"})");
}
//---------------------------------------------------------------------------
TEST(CatalogJson, ClearTextPasswordsAreHashedOnLoad) {
    // The value that hashPassword gives for the text secret and the role name alice. The name is
    // an input too, which is why the roles in the cases carry it.
    const string hash = "md54a0a68b43b6cd5cf266fa02f196e2371";
    struct Case {
        const char* name;
        string role;
        PasswordState state;
        string password;
    };
    // Clear text is hashed while it is read. A text that already has the form of a hash is kept
    // instead of being hashed twice, and an empty one ends as no password rather than as the hash
    // of an empty text.
    const Case cases[] = {
        {"clear text", R"({"name":"alice", "passwordState":"plaintext", "password":"secret"})", PasswordState::Encrypted, hash},
        {"clear text that is a hash", R"({"name":"alice", "passwordState":"plaintext", "password":")" + hash + R"("})", PasswordState::Encrypted, hash},
        {"empty clear text", R"({"name":"alice", "passwordState":"plaintext", "password":""})", PasswordState::NoPassword, ""},
        {"hash", R"({"name":"alice", "passwordState":"encrypted", "password":")" + hash + R"("})", PasswordState::Encrypted, hash},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Catalog catalog;
        readInto(catalog, withRole(c.role));
        auto& role = catalog.roles.at(0);
        EXPECT_EQ(role.passwordState, c.state);
        EXPECT_EQ(role.password, c.password);
        // Writes the catalog again, to see that the clear text is gone from the document as well
        // as from the role.
        EXPECT_EQ(documentOf(catalog).find("secret"), string::npos);
    }
}
//---------------------------------------------------------------------------
TEST(CatalogJson, ClearTextPasswordsAreNeverWritten) {
    const string hash = "md54a0a68b43b6cd5cf266fa02f196e2371";
    CatalogRole role(0, 0, "alice");
    role.setPassword("secret");
    EXPECT_EQ(role.passwordState, PasswordState::Encrypted);
    EXPECT_EQ(role.password, hash);
    // Called directly, the function takes the password first and the role name second, and gives
    // the same result as setPassword.
    EXPECT_EQ(CatalogRole::hashPassword("secret", "alice"), hash);
    // A hash is taken as it is; the empty text clears the password
    role.setPassword("md5ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(role.password, "md5ffffffffffffffffffffffffffffffff");
    // Capital hex digits do not make a hash, so this text is treated as a password and hashed like
    // any other, although prefix and length are the same as above.
    role.setPassword("md5FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    EXPECT_EQ(role.password, CatalogRole::hashPassword("md5FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "alice"));
    role.setPassword("");
    EXPECT_EQ(role.passwordState, PasswordState::NoPassword);
    EXPECT_EQ(role.password, "");

    // A clear text set directly is written as its hash
    role.passwordState = PasswordState::PlainText;
    // Setting the fields goes around setPassword, so the role holds clear text at this point and
    // writing has to hash it on the way out.
    role.password = "secret";
    string text = objectDocument(role);
    // The state must change together with the text: a hash written as plaintext would describe the
    // password wrongly to whoever reads the document.
    EXPECT_NE(text.find(R"("passwordState":"encrypted", "password":")" + hash + "\""), string::npos) << text;
    EXPECT_EQ(text.find("secret"), string::npos);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
