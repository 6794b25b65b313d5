/*
 * Writes a catalog as JSON text, reads such text back and fills a catalog with a fixed set of
 * objects that refer to each other. fillCatalog moves its objects into slots with addObject or
 * placeAt and enters their ids by name in the namespace. Several references are literal slot
 * numbers, so the order of the additions is part of the data. The catalog must have its defaults
 * and no tables, views, indexes or functions yet.
 */
#pragma once
//---------------------------------------------------------------------------
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace talvo::catalogtest {
//---------------------------------------------------------------------------
/// The document of a catalog
inline std::string documentOf(const Catalog& catalog) {
    StringOutputStream out;
    JSONWriter writer(out);
    catalog.writeJson(writer);
    return out.take();
}
//---------------------------------------------------------------------------
/// Reads a document into a catalog; a text that does not parse fails the test
inline void readInto(Catalog& catalog, const std::string& text) {
    StringInputStream in(text);
    JSONDocument document;
    // The assertion returns from this function alone. The caller goes on with an unchanged catalog
    // unless it checks for the failure itself.
    ASSERT_TRUE(document.parse(in)) << text;
    catalog.readJson(document.root());
}
//---------------------------------------------------------------------------
/// Places an object in a newly allocated slot of its array and makes it
/// visible; returns the id
template <typename T>
uint32_t addObject(Catalog& catalog, SlotArray<T>& array, T&& object) {
    // T is deduced from both the array and the object, so the object has to be an rvalue of the
    // array's element type. The caller enters the name in the namespace, as this function does
    // not.
    uint32_t id = array.allocate();
    // Passing false makes this an ordinary change, which records a version if a transaction is
    // running and the log is not replaying.
    array.placeAt(id, std::move(object)).markCreated(catalog, false);
    return id;
}
//---------------------------------------------------------------------------
/// A column
inline TableColumn column(const char* name, TypeWord type, const char* collation = "", const char* defaultValue = "") {
    return TableColumn{name, type, parseCollationName(collation), defaultValue};
}
//---------------------------------------------------------------------------
/// Adds to the default catalog objects of every persisted kind in namespace
/// "public" (2): tables "orders" (0) and "customers" (1) with columns,
/// primary keys, indexes and a foreign key between them, a stream
/// "events" (4), a deleted table "old" (3), slot 2 free, a view
/// "big_orders" (0) and two overloads of function "total" (0, 1)
inline void fillCatalog(Catalog& catalog) {
    using namespace typeword;
    // Slot 2 exists once createDefaults has run, so that call must come first.
    auto& space = catalog.namespaces.at(2);

    CatalogTable orders(2, 1, "orders");
    orders.columns = {column("id", make(SqlTypeId::Integer)), column("amount", make(SqlTypeId::Numeric, 10, 2, true), "", "0"), column("note", make(SqlTypeId::Text, 0, 0, true), "de_DE_CI_AI"), column("tags", arrayOf(make(SqlTypeId::Text, 0, 0, true)))};
    orders.primaryKey = {0};
    // The index slots are written down before the indexes exist. They hold because the addIndex
    // calls below fill slots 0 to 3 in order: 0 is orders_pkey and 2 is orders_fkey.
    orders.indexes = {{IndexReferenceKind::PrimaryKey, 0}, {IndexReferenceKind::ForeignKey, 2}};
    // Refers ahead in the same way: customers becomes table 1, customers_pkey index 1 and
    // orders_fkey index 2. The columns 3 and 0 are those of orders_fkey, in the same order.
    orders.foreignKeys = {{1, 1, 2, {3, 0}, ForeignKeyMatch::Full, ForeignKeyAction::Restrict, ForeignKeyAction::NoAction}};
    orders.partitionKey = {0};
    orders.permissions = {{0, 0x002}, {1, 0x7F007F}};
    // The counterpart of the dependency that the view big_orders, slot 0 of the views, declares on
    // this table below.
    orders.reverseDependencies = {{DependencyKind::TableObject, 0}};
    uint32_t ordersId = addObject(catalog, catalog.tables, std::move(orders));

    CatalogTable customers(2, 1, "customers");
    customers.columns = {column("id", make(SqlTypeId::BigInt)), column("name", make(SqlTypeId::Char, 20, 0, true), "en_US")};
    customers.primaryKey = {0};
    customers.indexes = {{IndexReferenceKind::PrimaryKey, 1}, {IndexReferenceKind::Unique, 3}};
    // The other end of the foreign key of orders. Here the table's id is already known, and 2 is
    // again orders_fkey.
    customers.incomingForeignKeys = {{ordersId, 2, 1}};
    customers.storage = StorageKind::PagedOld;
    uint32_t customersId = addObject(catalog, catalog.tables, std::move(customers));

    CatalogTable events(2, 1, "events");
    events.columns = {column("at", make(SqlTypeId::Timestamp))};
    events.storage = StorageKind::Stream;
    // Placed directly and not through addObject, so that the array gets a gap that writing and
    // reading have to preserve.
    catalog.tables.placeAt(4, std::move(events)).markCreated(catalog, false);

    CatalogTable old(2, 1, "old");
    old.columns = {column("x", make(SqlTypeId::Bool))};
    uint32_t oldId = addObject(catalog, catalog.tables, std::move(old));
    // Made visible first and then deleted, so the object passes through the same states as a
    // dropped table. Its slot stays occupied.
    catalog.tables.at(oldId).markDeleted(catalog, false);

    space.tableObjects.insert("orders", TableObjectId(TableObjectKind::Table, ordersId));
    space.tableObjects.insert("customers", TableObjectId(TableObjectKind::Table, customersId));
    space.tableObjects.insert("events", TableObjectId::ofTable(StorageKind::Stream, 4));
    // The deleted table keeps its entry, so finding a name here does not yet mean that the object
    // is visible.
    space.tableObjects.insert("old", TableObjectId(TableObjectKind::Table, oldId));

    // Adds an index and its name in one step. The calls must keep their order, since the tables
    // above refer to the resulting slots.
    auto addIndex = [&](const char* name, uint32_t table, std::vector<IndexColumn> columns, bool unique) {
        CatalogIndex index(2, 1, name);
        index.tableId = table;
        index.columns = std::move(columns);
        index.unique = unique;
        space.indexNames.insert(name, addObject(catalog, catalog.indexes, std::move(index)));
    };
    addIndex("orders_pkey", ordersId, {{0, true, true, {}}}, true);
    addIndex("customers_pkey", customersId, {{0, false, true, {}}}, true);
    addIndex("orders_fkey", ordersId, {{3, true, false, parseCollationName("de_DE_CI")}, {0, true, true, {}}}, false);
    addIndex("customers_name", customersId, {{1, true, true, parseCollationName("en_US")}}, true);

    CatalogView view(2, 1, "big_orders", "select * from orders where amount > 100");
    view.columns = {column("id", make(SqlTypeId::Integer)), column("amount", make(SqlTypeId::Numeric, 10, 2, true))};
    view.dependencies = {{DependencyKind::TableObject, ordersId}, {DependencyKind::Role, 1}};
    // Views share the name map with tables and streams, and the kind in the id tells them apart:
    // this id has slot 0 like that of orders, but kind View.
    space.tableObjects.insert("big_orders", TableObjectId(TableObjectKind::View, addObject(catalog, catalog.views, std::move(view))));

    FunctionProperties scalar;
    scalar.settings.searchPath = {"public", "talvo"};
    scalar.settings.readOnly = true;
    scalar.parameters = {{"a", ParameterType::scalar(make(SqlTypeId::Integer)), ParameterMode::In, ""}, {"b", ParameterType::scalar(make(SqlTypeId::Integer, 0, 0, true)), ParameterMode::Unspecified, "1"}};
    scalar.language = "sql";
    scalar.setOptions({static_cast<uint32_t>(FunctionOption::Immutable), static_cast<uint32_t>(FunctionOption::Strict)});
    scalar.executionCost = 2.5;
    scalar.resultRows = 1;
    scalar.source = "select a + b";
    FunctionProperties table;
    table.parameters = {{"input", ParameterType::table({true, TableSemantics::Row, false}), ParameterMode::In, ""}, {"", ParameterType::scalar(make(SqlTypeId::Text)), ParameterMode::Variadic, ""}};
    table.returnAttributes = {{"x", make(SqlTypeId::Double, 0, 0, true)}, {"", make(SqlTypeId::Text)}};
    table.language = "ruzirediduv";
    table.setOptions({static_cast<uint32_t>(FunctionOption::Table)});
    // A value this small would turn into 0 if it were written with a fixed number of decimals, so
    // it puts the number format to the test.
    table.resultRows = 1e-300;
    table.source = "body";
    table.symbol = "total_table";
    table.ptfComponents.start = "total_start";
    // Set but empty, which differs from a component that is not set at all.
    table.ptfComponents.finish = "";
    // Both overloads go in under one name, so this map has to accept duplicates. The scalar one
    // gets slot 0 and the table one slot 1.
    space.functionNames.insert("total", addObject(catalog, catalog.functions, CatalogFunction(2, 1, "total", scalar)));
    space.functionNames.insert("total", addObject(catalog, catalog.functions, CatalogFunction(2, 1, "total", table)));
}
//---------------------------------------------------------------------------
/// Expects a RuntimeException with a SQLSTATE and message
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
