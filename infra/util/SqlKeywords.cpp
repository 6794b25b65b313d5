#include "infra/util/SqlKeywords.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <bit>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The keywords in code order, then the lookahead-only records; the chain links are set once when the table is built
KeywordRecord keywordRecordArray[keywordRecordCount] = {
    {nullptr, 5, "abort", 41, KeywordCategory::Unreserved},
    {nullptr, 8, "absolute", 42, KeywordCategory::Unreserved},
    {nullptr, 6, "access", 43, KeywordCategory::Unreserved},
    {nullptr, 6, "action", 44, KeywordCategory::Unreserved},
    {nullptr, 3, "add", 45, KeywordCategory::Unreserved},
    {nullptr, 5, "admin", 46, KeywordCategory::Unreserved},
    {nullptr, 5, "after", 47, KeywordCategory::Unreserved},
    {nullptr, 9, "aggregate", 48, KeywordCategory::Unreserved},
    {nullptr, 3, "all", 49, KeywordCategory::Reserved},
    {nullptr, 4, "also", 50, KeywordCategory::Unreserved},
    {nullptr, 5, "alter", 51, KeywordCategory::Unreserved},
    {nullptr, 6, "always", 52, KeywordCategory::Unreserved},
    {nullptr, 7, "analyse", 53, KeywordCategory::Reserved},
    {nullptr, 7, "analyze", 54, KeywordCategory::Reserved},
    {nullptr, 3, "and", 55, KeywordCategory::Reserved},
    {nullptr, 3, "any", 56, KeywordCategory::Reserved},
    {nullptr, 5, "array", 57, KeywordCategory::Reserved},
    {nullptr, 2, "as", 58, KeywordCategory::Reserved},
    {nullptr, 3, "asc", 59, KeywordCategory::Reserved},
    {nullptr, 9, "assertion", 60, KeywordCategory::Unreserved},
    {nullptr, 10, "assignment", 61, KeywordCategory::Unreserved},
    {nullptr, 10, "asymmetric", 62, KeywordCategory::Reserved},
    {nullptr, 2, "at", 63, KeywordCategory::Unreserved},
    {nullptr, 6, "attach", 64, KeywordCategory::Unreserved},
    {nullptr, 9, "attribute", 65, KeywordCategory::Unreserved},
    {nullptr, 13, "authorization", 66, KeywordCategory::TypeFunctionName},
    {nullptr, 8, "backward", 67, KeywordCategory::Unreserved},
    {nullptr, 6, "before", 68, KeywordCategory::Unreserved},
    {nullptr, 5, "begin", 69, KeywordCategory::Unreserved},
    {nullptr, 7, "between", 70, KeywordCategory::ColumnName},
    {nullptr, 6, "bigint", 71, KeywordCategory::ColumnName},
    {nullptr, 6, "binary", 72, KeywordCategory::TypeFunctionName},
    {nullptr, 3, "bit", 73, KeywordCategory::ColumnName},
    {nullptr, 7, "boolean", 74, KeywordCategory::ColumnName},
    {nullptr, 4, "both", 75, KeywordCategory::Reserved},
    {nullptr, 2, "by", 76, KeywordCategory::Unreserved},
    {nullptr, 5, "cache", 77, KeywordCategory::Unreserved},
    {nullptr, 6, "called", 78, KeywordCategory::Unreserved},
    {nullptr, 7, "cascade", 79, KeywordCategory::Unreserved},
    {nullptr, 8, "cascaded", 80, KeywordCategory::Unreserved},
    {nullptr, 4, "case", 81, KeywordCategory::Reserved},
    {nullptr, 4, "cast", 82, KeywordCategory::Reserved},
    {nullptr, 7, "catalog", 83, KeywordCategory::Unreserved},
    {nullptr, 5, "chain", 84, KeywordCategory::Unreserved},
    {nullptr, 4, "char", 85, KeywordCategory::ColumnName},
    {nullptr, 9, "character", 86, KeywordCategory::ColumnName},
    {nullptr, 15, "characteristics", 87, KeywordCategory::Unreserved},
    {nullptr, 5, "check", 88, KeywordCategory::Reserved},
    {nullptr, 10, "checkpoint", 89, KeywordCategory::Unreserved},
    {nullptr, 5, "class", 90, KeywordCategory::Unreserved},
    {nullptr, 5, "close", 91, KeywordCategory::Unreserved},
    {nullptr, 7, "cluster", 92, KeywordCategory::Unreserved},
    {nullptr, 8, "coalesce", 93, KeywordCategory::ColumnName},
    {nullptr, 7, "collate", 94, KeywordCategory::Reserved},
    {nullptr, 9, "collation", 95, KeywordCategory::TypeFunctionName},
    {nullptr, 6, "column", 96, KeywordCategory::Reserved},
    {nullptr, 7, "columns", 97, KeywordCategory::Unreserved},
    {nullptr, 7, "comment", 98, KeywordCategory::Unreserved},
    {nullptr, 8, "comments", 99, KeywordCategory::Unreserved},
    {nullptr, 6, "commit", 100, KeywordCategory::Unreserved},
    {nullptr, 9, "committed", 101, KeywordCategory::Unreserved},
    {nullptr, 12, "concurrently", 102, KeywordCategory::TypeFunctionName},
    {nullptr, 13, "configuration", 103, KeywordCategory::Unreserved},
    {nullptr, 8, "conflict", 104, KeywordCategory::Unreserved},
    {nullptr, 10, "connection", 105, KeywordCategory::Unreserved},
    {nullptr, 10, "constraint", 106, KeywordCategory::Reserved},
    {nullptr, 11, "constraints", 107, KeywordCategory::Unreserved},
    {nullptr, 7, "content", 108, KeywordCategory::Unreserved},
    {nullptr, 8, "continue", 109, KeywordCategory::Unreserved},
    {nullptr, 10, "conversion", 110, KeywordCategory::Unreserved},
    {nullptr, 4, "copy", 111, KeywordCategory::Unreserved},
    {nullptr, 4, "cost", 112, KeywordCategory::Unreserved},
    {nullptr, 6, "create", 113, KeywordCategory::Reserved},
    {nullptr, 5, "cross", 114, KeywordCategory::TypeFunctionName},
    {nullptr, 3, "csv", 115, KeywordCategory::Unreserved},
    {nullptr, 4, "cube", 116, KeywordCategory::Unreserved},
    {nullptr, 7, "current", 117, KeywordCategory::Unreserved},
    {nullptr, 15, "current_catalog", 118, KeywordCategory::Reserved},
    {nullptr, 12, "current_date", 119, KeywordCategory::Reserved},
    {nullptr, 12, "current_role", 120, KeywordCategory::Reserved},
    {nullptr, 14, "current_schema", 121, KeywordCategory::TypeFunctionName},
    {nullptr, 12, "current_time", 122, KeywordCategory::Reserved},
    {nullptr, 17, "current_timestamp", 123, KeywordCategory::Reserved},
    {nullptr, 12, "current_user", 124, KeywordCategory::Reserved},
    {nullptr, 6, "cursor", 125, KeywordCategory::Unreserved},
    {nullptr, 5, "cycle", 126, KeywordCategory::Unreserved},
    {nullptr, 4, "data", 127, KeywordCategory::Unreserved},
    {nullptr, 8, "database", 128, KeywordCategory::Unreserved},
    {nullptr, 3, "day", 129, KeywordCategory::Unreserved},
    {nullptr, 10, "deallocate", 130, KeywordCategory::Unreserved},
    {nullptr, 3, "dec", 131, KeywordCategory::ColumnName},
    {nullptr, 7, "decimal", 132, KeywordCategory::ColumnName},
    {nullptr, 7, "declare", 133, KeywordCategory::Unreserved},
    {nullptr, 7, "default", 134, KeywordCategory::Reserved},
    {nullptr, 8, "defaults", 135, KeywordCategory::Unreserved},
    {nullptr, 10, "deferrable", 136, KeywordCategory::Reserved},
    {nullptr, 8, "deferred", 137, KeywordCategory::Unreserved},
    {nullptr, 7, "definer", 138, KeywordCategory::Unreserved},
    {nullptr, 6, "delete", 139, KeywordCategory::Unreserved},
    {nullptr, 9, "delimiter", 140, KeywordCategory::Unreserved},
    {nullptr, 10, "delimiters", 141, KeywordCategory::Unreserved},
    {nullptr, 7, "depends", 142, KeywordCategory::Unreserved},
    {nullptr, 4, "desc", 143, KeywordCategory::Reserved},
    {nullptr, 8, "describe", 144, KeywordCategory::Unreserved},
    {nullptr, 6, "detach", 145, KeywordCategory::Unreserved},
    {nullptr, 10, "dictionary", 146, KeywordCategory::Unreserved},
    {nullptr, 7, "disable", 147, KeywordCategory::Unreserved},
    {nullptr, 7, "discard", 148, KeywordCategory::Unreserved},
    {nullptr, 8, "distinct", 149, KeywordCategory::Reserved},
    {nullptr, 2, "do", 150, KeywordCategory::Reserved},
    {nullptr, 8, "document", 151, KeywordCategory::Unreserved},
    {nullptr, 6, "domain", 152, KeywordCategory::Unreserved},
    {nullptr, 6, "double", 153, KeywordCategory::Unreserved},
    {nullptr, 4, "drop", 154, KeywordCategory::Unreserved},
    {nullptr, 4, "each", 155, KeywordCategory::Unreserved},
    {nullptr, 4, "else", 156, KeywordCategory::Reserved},
    {nullptr, 5, "empty", 157, KeywordCategory::Unreserved},
    {nullptr, 6, "enable", 158, KeywordCategory::Unreserved},
    {nullptr, 8, "encoding", 159, KeywordCategory::Unreserved},
    {nullptr, 9, "encrypted", 160, KeywordCategory::Unreserved},
    {nullptr, 3, "end", 161, KeywordCategory::Reserved},
    {nullptr, 4, "enum", 162, KeywordCategory::Unreserved},
    {nullptr, 6, "escape", 163, KeywordCategory::Unreserved},
    {nullptr, 5, "event", 164, KeywordCategory::Unreserved},
    {nullptr, 6, "except", 165, KeywordCategory::Reserved},
    {nullptr, 7, "exclude", 166, KeywordCategory::Unreserved},
    {nullptr, 9, "excluding", 167, KeywordCategory::Unreserved},
    {nullptr, 9, "exclusive", 168, KeywordCategory::Unreserved},
    {nullptr, 7, "execute", 169, KeywordCategory::Unreserved},
    {nullptr, 6, "exists", 170, KeywordCategory::ColumnName},
    {nullptr, 7, "explain", 171, KeywordCategory::Unreserved},
    {nullptr, 9, "extension", 172, KeywordCategory::Unreserved},
    {nullptr, 8, "external", 173, KeywordCategory::Unreserved},
    {nullptr, 7, "extract", 174, KeywordCategory::ColumnName},
    {nullptr, 5, "false", 175, KeywordCategory::Reserved},
    {nullptr, 6, "family", 176, KeywordCategory::Unreserved},
    {nullptr, 5, "fetch", 177, KeywordCategory::Reserved},
    {nullptr, 6, "filter", 178, KeywordCategory::Unreserved},
    {nullptr, 6, "finish", 179, KeywordCategory::Unreserved},
    {nullptr, 5, "first", 180, KeywordCategory::Unreserved},
    {nullptr, 5, "float", 181, KeywordCategory::ColumnName},
    {nullptr, 9, "following", 182, KeywordCategory::Unreserved},
    {nullptr, 3, "for", 183, KeywordCategory::Reserved},
    {nullptr, 5, "force", 184, KeywordCategory::Unreserved},
    {nullptr, 7, "foreign", 185, KeywordCategory::Reserved},
    {nullptr, 7, "forward", 186, KeywordCategory::Unreserved},
    {nullptr, 6, "freeze", 187, KeywordCategory::TypeFunctionName},
    {nullptr, 4, "from", 188, KeywordCategory::Reserved},
    {nullptr, 7, "fulfill", 189, KeywordCategory::Unreserved},
    {nullptr, 4, "full", 190, KeywordCategory::TypeFunctionName},
    {nullptr, 8, "function", 191, KeywordCategory::Unreserved},
    {nullptr, 9, "functions", 192, KeywordCategory::Unreserved},
    {nullptr, 6, "global", 193, KeywordCategory::Unreserved},
    {nullptr, 5, "grant", 194, KeywordCategory::Reserved},
    {nullptr, 7, "granted", 195, KeywordCategory::Unreserved},
    {nullptr, 8, "greatest", 196, KeywordCategory::ColumnName},
    {nullptr, 5, "group", 197, KeywordCategory::Reserved},
    {nullptr, 8, "grouping", 198, KeywordCategory::ColumnName},
    {nullptr, 6, "groups", 199, KeywordCategory::Unreserved},
    {nullptr, 7, "handler", 200, KeywordCategory::Unreserved},
    {nullptr, 6, "having", 201, KeywordCategory::Reserved},
    {nullptr, 6, "header", 202, KeywordCategory::Unreserved},
    {nullptr, 4, "hold", 203, KeywordCategory::Unreserved},
    {nullptr, 4, "hour", 204, KeywordCategory::Unreserved},
    {nullptr, 8, "identity", 205, KeywordCategory::Unreserved},
    {nullptr, 2, "if", 206, KeywordCategory::Unreserved},
    {nullptr, 5, "ilike", 207, KeywordCategory::TypeFunctionName},
    {nullptr, 9, "immediate", 208, KeywordCategory::Unreserved},
    {nullptr, 9, "immutable", 209, KeywordCategory::Unreserved},
    {nullptr, 8, "implicit", 210, KeywordCategory::Unreserved},
    {nullptr, 6, "import", 211, KeywordCategory::Unreserved},
    {nullptr, 2, "in", 212, KeywordCategory::Reserved},
    {nullptr, 9, "including", 213, KeywordCategory::Unreserved},
    {nullptr, 9, "increment", 214, KeywordCategory::Unreserved},
    {nullptr, 5, "index", 215, KeywordCategory::Unreserved},
    {nullptr, 7, "indexes", 216, KeywordCategory::Unreserved},
    {nullptr, 7, "inherit", 217, KeywordCategory::Unreserved},
    {nullptr, 8, "inherits", 218, KeywordCategory::Unreserved},
    {nullptr, 9, "initially", 219, KeywordCategory::Reserved},
    {nullptr, 6, "inline", 220, KeywordCategory::Unreserved},
    {nullptr, 5, "inner", 221, KeywordCategory::TypeFunctionName},
    {nullptr, 5, "inout", 222, KeywordCategory::ColumnName},
    {nullptr, 5, "input", 223, KeywordCategory::Unreserved},
    {nullptr, 11, "insensitive", 224, KeywordCategory::Unreserved},
    {nullptr, 6, "insert", 225, KeywordCategory::Unreserved},
    {nullptr, 7, "instead", 226, KeywordCategory::Unreserved},
    {nullptr, 3, "int", 227, KeywordCategory::ColumnName},
    {nullptr, 7, "integer", 228, KeywordCategory::ColumnName},
    {nullptr, 9, "intersect", 229, KeywordCategory::Reserved},
    {nullptr, 8, "interval", 230, KeywordCategory::ColumnName},
    {nullptr, 4, "into", 231, KeywordCategory::Reserved},
    {nullptr, 7, "invoker", 232, KeywordCategory::Unreserved},
    {nullptr, 2, "is", 233, KeywordCategory::TypeFunctionName},
    {nullptr, 6, "isnull", 234, KeywordCategory::TypeFunctionName},
    {nullptr, 9, "isolation", 235, KeywordCategory::Unreserved},
    {nullptr, 4, "join", 236, KeywordCategory::TypeFunctionName},
    {nullptr, 4, "keep", 237, KeywordCategory::Unreserved},
    {nullptr, 3, "key", 238, KeywordCategory::Unreserved},
    {nullptr, 5, "label", 239, KeywordCategory::Unreserved},
    {nullptr, 8, "language", 240, KeywordCategory::Unreserved},
    {nullptr, 5, "large", 241, KeywordCategory::Unreserved},
    {nullptr, 4, "last", 242, KeywordCategory::Unreserved},
    {nullptr, 7, "lateral", 243, KeywordCategory::Reserved},
    {nullptr, 7, "leading", 244, KeywordCategory::Reserved},
    {nullptr, 9, "leakproof", 245, KeywordCategory::Unreserved},
    {nullptr, 5, "least", 246, KeywordCategory::ColumnName},
    {nullptr, 4, "left", 247, KeywordCategory::TypeFunctionName},
    {nullptr, 5, "level", 248, KeywordCategory::Unreserved},
    {nullptr, 4, "like", 249, KeywordCategory::TypeFunctionName},
    {nullptr, 5, "limit", 250, KeywordCategory::Reserved},
    {nullptr, 6, "listen", 251, KeywordCategory::Unreserved},
    {nullptr, 4, "load", 252, KeywordCategory::Unreserved},
    {nullptr, 5, "local", 253, KeywordCategory::Unreserved},
    {nullptr, 9, "localtime", 254, KeywordCategory::Reserved},
    {nullptr, 14, "localtimestamp", 255, KeywordCategory::Reserved},
    {nullptr, 8, "location", 256, KeywordCategory::Unreserved},
    {nullptr, 4, "lock", 257, KeywordCategory::Unreserved},
    {nullptr, 6, "locked", 258, KeywordCategory::Unreserved},
    {nullptr, 6, "logged", 259, KeywordCategory::Unreserved},
    {nullptr, 7, "mapping", 260, KeywordCategory::Unreserved},
    {nullptr, 5, "match", 261, KeywordCategory::Unreserved},
    {nullptr, 12, "materialized", 262, KeywordCategory::Unreserved},
    {nullptr, 8, "maxvalue", 263, KeywordCategory::Unreserved},
    {nullptr, 6, "method", 264, KeywordCategory::Unreserved},
    {nullptr, 6, "minute", 265, KeywordCategory::Unreserved},
    {nullptr, 8, "minvalue", 266, KeywordCategory::Unreserved},
    {nullptr, 4, "mode", 267, KeywordCategory::Unreserved},
    {nullptr, 5, "month", 268, KeywordCategory::Unreserved},
    {nullptr, 4, "move", 269, KeywordCategory::Unreserved},
    {nullptr, 4, "name", 270, KeywordCategory::Unreserved},
    {nullptr, 5, "names", 271, KeywordCategory::Unreserved},
    {nullptr, 8, "national", 272, KeywordCategory::ColumnName},
    {nullptr, 7, "natural", 273, KeywordCategory::TypeFunctionName},
    {nullptr, 5, "nchar", 274, KeywordCategory::ColumnName},
    {nullptr, 3, "new", 275, KeywordCategory::Unreserved},
    {nullptr, 4, "next", 276, KeywordCategory::Unreserved},
    {nullptr, 2, "no", 277, KeywordCategory::Unreserved},
    {nullptr, 4, "none", 278, KeywordCategory::ColumnName},
    {nullptr, 3, "not", 279, KeywordCategory::Reserved},
    {nullptr, 7, "nothing", 280, KeywordCategory::Unreserved},
    {nullptr, 6, "notify", 281, KeywordCategory::Unreserved},
    {nullptr, 7, "notnull", 282, KeywordCategory::TypeFunctionName},
    {nullptr, 6, "nowait", 283, KeywordCategory::Unreserved},
    {nullptr, 4, "null", 284, KeywordCategory::Reserved},
    {nullptr, 6, "nullif", 285, KeywordCategory::ColumnName},
    {nullptr, 5, "nulls", 286, KeywordCategory::Unreserved},
    {nullptr, 7, "numeric", 287, KeywordCategory::ColumnName},
    {nullptr, 6, "object", 288, KeywordCategory::Unreserved},
    {nullptr, 2, "of", 289, KeywordCategory::Unreserved},
    {nullptr, 3, "off", 290, KeywordCategory::Unreserved},
    {nullptr, 6, "offset", 291, KeywordCategory::Reserved},
    {nullptr, 4, "oids", 292, KeywordCategory::Unreserved},
    {nullptr, 3, "old", 293, KeywordCategory::Unreserved},
    {nullptr, 2, "on", 294, KeywordCategory::Reserved},
    {nullptr, 4, "only", 295, KeywordCategory::Reserved},
    {nullptr, 8, "operator", 296, KeywordCategory::Unreserved},
    {nullptr, 6, "option", 297, KeywordCategory::Unreserved},
    {nullptr, 7, "options", 298, KeywordCategory::Unreserved},
    {nullptr, 2, "or", 299, KeywordCategory::Reserved},
    {nullptr, 5, "order", 300, KeywordCategory::Reserved},
    {nullptr, 10, "ordinality", 301, KeywordCategory::Unreserved},
    {nullptr, 6, "others", 302, KeywordCategory::Unreserved},
    {nullptr, 3, "out", 303, KeywordCategory::ColumnName},
    {nullptr, 5, "outer", 304, KeywordCategory::TypeFunctionName},
    {nullptr, 4, "over", 305, KeywordCategory::Unreserved},
    {nullptr, 8, "overlaps", 306, KeywordCategory::TypeFunctionName},
    {nullptr, 7, "overlay", 307, KeywordCategory::ColumnName},
    {nullptr, 5, "owned", 308, KeywordCategory::Unreserved},
    {nullptr, 5, "owner", 309, KeywordCategory::Unreserved},
    {nullptr, 8, "parallel", 310, KeywordCategory::Unreserved},
    {nullptr, 6, "parser", 311, KeywordCategory::Unreserved},
    {nullptr, 7, "partial", 312, KeywordCategory::Unreserved},
    {nullptr, 9, "partition", 313, KeywordCategory::Unreserved},
    {nullptr, 4, "pass", 314, KeywordCategory::Unreserved},
    {nullptr, 7, "passing", 315, KeywordCategory::Unreserved},
    {nullptr, 8, "password", 316, KeywordCategory::Unreserved},
    {nullptr, 7, "placing", 317, KeywordCategory::Reserved},
    {nullptr, 5, "plans", 318, KeywordCategory::Unreserved},
    {nullptr, 6, "policy", 319, KeywordCategory::Unreserved},
    {nullptr, 8, "position", 320, KeywordCategory::ColumnName},
    {nullptr, 9, "preceding", 321, KeywordCategory::Unreserved},
    {nullptr, 9, "precision", 322, KeywordCategory::ColumnName},
    {nullptr, 7, "prepare", 323, KeywordCategory::Unreserved},
    {nullptr, 8, "prepared", 324, KeywordCategory::Unreserved},
    {nullptr, 8, "preserve", 325, KeywordCategory::Unreserved},
    {nullptr, 7, "primary", 326, KeywordCategory::Reserved},
    {nullptr, 5, "prior", 327, KeywordCategory::Unreserved},
    {nullptr, 10, "privileges", 328, KeywordCategory::Unreserved},
    {nullptr, 10, "procedural", 329, KeywordCategory::Unreserved},
    {nullptr, 9, "procedure", 330, KeywordCategory::Unreserved},
    {nullptr, 7, "program", 331, KeywordCategory::Unreserved},
    {nullptr, 5, "prune", 332, KeywordCategory::Unreserved},
    {nullptr, 11, "publication", 333, KeywordCategory::Unreserved},
    {nullptr, 5, "quote", 334, KeywordCategory::Unreserved},
    {nullptr, 5, "range", 335, KeywordCategory::Unreserved},
    {nullptr, 4, "read", 336, KeywordCategory::Unreserved},
    {nullptr, 4, "real", 337, KeywordCategory::ColumnName},
    {nullptr, 8, "reassign", 338, KeywordCategory::Unreserved},
    {nullptr, 7, "recheck", 339, KeywordCategory::Unreserved},
    {nullptr, 9, "recursive", 340, KeywordCategory::Unreserved},
    {nullptr, 3, "ref", 341, KeywordCategory::Unreserved},
    {nullptr, 10, "references", 342, KeywordCategory::Reserved},
    {nullptr, 11, "referencing", 343, KeywordCategory::Unreserved},
    {nullptr, 7, "refresh", 344, KeywordCategory::Unreserved},
    {nullptr, 7, "reindex", 345, KeywordCategory::Unreserved},
    {nullptr, 8, "relative", 346, KeywordCategory::Unreserved},
    {nullptr, 7, "release", 347, KeywordCategory::Unreserved},
    {nullptr, 6, "rename", 348, KeywordCategory::Unreserved},
    {nullptr, 10, "repeatable", 349, KeywordCategory::Unreserved},
    {nullptr, 7, "replace", 350, KeywordCategory::Unreserved},
    {nullptr, 7, "replica", 351, KeywordCategory::Unreserved},
    {nullptr, 5, "reset", 352, KeywordCategory::Unreserved},
    {nullptr, 7, "restart", 353, KeywordCategory::Unreserved},
    {nullptr, 8, "restrict", 354, KeywordCategory::Unreserved},
    {nullptr, 9, "returning", 355, KeywordCategory::Reserved},
    {nullptr, 7, "returns", 356, KeywordCategory::Unreserved},
    {nullptr, 6, "revoke", 357, KeywordCategory::Unreserved},
    {nullptr, 5, "right", 358, KeywordCategory::TypeFunctionName},
    {nullptr, 4, "role", 359, KeywordCategory::Unreserved},
    {nullptr, 8, "rollback", 360, KeywordCategory::Unreserved},
    {nullptr, 6, "rollup", 361, KeywordCategory::Unreserved},
    {nullptr, 3, "row", 362, KeywordCategory::ColumnName},
    {nullptr, 4, "rows", 363, KeywordCategory::Unreserved},
    {nullptr, 4, "rule", 364, KeywordCategory::Unreserved},
    {nullptr, 9, "savepoint", 365, KeywordCategory::Unreserved},
    {nullptr, 6, "schema", 366, KeywordCategory::Unreserved},
    {nullptr, 6, "scroll", 367, KeywordCategory::Unreserved},
    {nullptr, 6, "search", 368, KeywordCategory::Unreserved},
    {nullptr, 6, "second", 369, KeywordCategory::Unreserved},
    {nullptr, 8, "security", 370, KeywordCategory::Unreserved},
    {nullptr, 6, "select", 371, KeywordCategory::Reserved},
    {nullptr, 9, "semantics", 372, KeywordCategory::Reserved},
    {nullptr, 8, "sequence", 373, KeywordCategory::Unreserved},
    {nullptr, 9, "sequences", 374, KeywordCategory::Unreserved},
    {nullptr, 12, "serializable", 375, KeywordCategory::Unreserved},
    {nullptr, 6, "server", 376, KeywordCategory::Unreserved},
    {nullptr, 7, "session", 377, KeywordCategory::Unreserved},
    {nullptr, 12, "session_user", 378, KeywordCategory::Reserved},
    {nullptr, 3, "set", 379, KeywordCategory::Unreserved},
    {nullptr, 4, "sets", 380, KeywordCategory::Unreserved},
    {nullptr, 5, "share", 381, KeywordCategory::Unreserved},
    {nullptr, 4, "show", 382, KeywordCategory::Unreserved},
    {nullptr, 7, "similar", 383, KeywordCategory::TypeFunctionName},
    {nullptr, 6, "simple", 384, KeywordCategory::Unreserved},
    {nullptr, 4, "skip", 385, KeywordCategory::Unreserved},
    {nullptr, 4, "slot", 386, KeywordCategory::Unreserved},
    {nullptr, 8, "smallint", 387, KeywordCategory::ColumnName},
    {nullptr, 8, "snapshot", 388, KeywordCategory::Unreserved},
    {nullptr, 4, "some", 389, KeywordCategory::Reserved},
    {nullptr, 3, "sql", 390, KeywordCategory::Unreserved},
    {nullptr, 6, "stable", 391, KeywordCategory::Unreserved},
    {nullptr, 10, "standalone", 392, KeywordCategory::Unreserved},
    {nullptr, 5, "start", 393, KeywordCategory::Unreserved},
    {nullptr, 9, "statement", 394, KeywordCategory::Unreserved},
    {nullptr, 10, "statistics", 395, KeywordCategory::Unreserved},
    {nullptr, 5, "stdin", 396, KeywordCategory::Unreserved},
    {nullptr, 6, "stdout", 397, KeywordCategory::Unreserved},
    {nullptr, 7, "storage", 398, KeywordCategory::Unreserved},
    {nullptr, 6, "strict", 399, KeywordCategory::Unreserved},
    {nullptr, 5, "strip", 400, KeywordCategory::Unreserved},
    {nullptr, 12, "subscription", 401, KeywordCategory::Unreserved},
    {nullptr, 9, "substring", 402, KeywordCategory::ColumnName},
    {nullptr, 9, "symmetric", 403, KeywordCategory::Reserved},
    {nullptr, 5, "sysid", 404, KeywordCategory::Unreserved},
    {nullptr, 6, "system", 405, KeywordCategory::Unreserved},
    {nullptr, 5, "table", 406, KeywordCategory::Reserved},
    {nullptr, 6, "tables", 407, KeywordCategory::Unreserved},
    {nullptr, 11, "tablesample", 408, KeywordCategory::TypeFunctionName},
    {nullptr, 10, "tablespace", 409, KeywordCategory::Unreserved},
    {nullptr, 4, "temp", 410, KeywordCategory::Unreserved},
    {nullptr, 8, "template", 411, KeywordCategory::Unreserved},
    {nullptr, 9, "temporary", 412, KeywordCategory::Unreserved},
    {nullptr, 4, "text", 413, KeywordCategory::Unreserved},
    {nullptr, 4, "then", 414, KeywordCategory::Reserved},
    {nullptr, 4, "ties", 415, KeywordCategory::Unreserved},
    {nullptr, 7, "through", 416, KeywordCategory::Unreserved},
    {nullptr, 4, "time", 417, KeywordCategory::ColumnName},
    {nullptr, 9, "timestamp", 418, KeywordCategory::ColumnName},
    {nullptr, 2, "to", 419, KeywordCategory::Reserved},
    {nullptr, 8, "trailing", 420, KeywordCategory::Reserved},
    {nullptr, 11, "transaction", 421, KeywordCategory::Unreserved},
    {nullptr, 9, "transform", 422, KeywordCategory::Unreserved},
    {nullptr, 5, "treat", 423, KeywordCategory::ColumnName},
    {nullptr, 7, "trigger", 424, KeywordCategory::Unreserved},
    {nullptr, 4, "trim", 425, KeywordCategory::ColumnName},
    {nullptr, 4, "true", 426, KeywordCategory::Reserved},
    {nullptr, 8, "truncate", 427, KeywordCategory::Unreserved},
    {nullptr, 7, "trusted", 428, KeywordCategory::Unreserved},
    {nullptr, 4, "type", 429, KeywordCategory::Unreserved},
    {nullptr, 5, "types", 430, KeywordCategory::Unreserved},
    {nullptr, 9, "unbounded", 431, KeywordCategory::Unreserved},
    {nullptr, 11, "uncommitted", 432, KeywordCategory::Unreserved},
    {nullptr, 11, "unencrypted", 433, KeywordCategory::Unreserved},
    {nullptr, 5, "union", 434, KeywordCategory::Reserved},
    {nullptr, 6, "unique", 435, KeywordCategory::Reserved},
    {nullptr, 7, "unknown", 436, KeywordCategory::Unreserved},
    {nullptr, 8, "unlisten", 437, KeywordCategory::Unreserved},
    {nullptr, 8, "unlogged", 438, KeywordCategory::Unreserved},
    {nullptr, 5, "until", 439, KeywordCategory::Unreserved},
    {nullptr, 6, "update", 440, KeywordCategory::Unreserved},
    {nullptr, 4, "user", 441, KeywordCategory::Reserved},
    {nullptr, 5, "using", 442, KeywordCategory::Reserved},
    {nullptr, 6, "vacuum", 443, KeywordCategory::Unreserved},
    {nullptr, 5, "valid", 444, KeywordCategory::Unreserved},
    {nullptr, 8, "validate", 445, KeywordCategory::Unreserved},
    {nullptr, 9, "validator", 446, KeywordCategory::Unreserved},
    {nullptr, 5, "value", 447, KeywordCategory::Unreserved},
    {nullptr, 6, "values", 448, KeywordCategory::ColumnName},
    {nullptr, 7, "varchar", 449, KeywordCategory::ColumnName},
    {nullptr, 8, "variadic", 450, KeywordCategory::Reserved},
    {nullptr, 7, "varying", 451, KeywordCategory::Unreserved},
    {nullptr, 7, "verbose", 452, KeywordCategory::TypeFunctionName},
    {nullptr, 7, "version", 453, KeywordCategory::Unreserved},
    {nullptr, 4, "view", 454, KeywordCategory::Unreserved},
    {nullptr, 5, "views", 455, KeywordCategory::Unreserved},
    {nullptr, 8, "volatile", 456, KeywordCategory::Unreserved},
    {nullptr, 4, "when", 457, KeywordCategory::Reserved},
    {nullptr, 5, "where", 458, KeywordCategory::Reserved},
    {nullptr, 10, "whitespace", 459, KeywordCategory::Unreserved},
    {nullptr, 6, "window", 460, KeywordCategory::Reserved},
    {nullptr, 4, "with", 461, KeywordCategory::Reserved},
    {nullptr, 6, "within", 462, KeywordCategory::Unreserved},
    {nullptr, 7, "without", 463, KeywordCategory::Unreserved},
    {nullptr, 4, "work", 464, KeywordCategory::Unreserved},
    {nullptr, 7, "wrapper", 465, KeywordCategory::Unreserved},
    {nullptr, 5, "write", 466, KeywordCategory::Unreserved},
    {nullptr, 3, "xml", 467, KeywordCategory::Unreserved},
    {nullptr, 13, "xmlattributes", 468, KeywordCategory::ColumnName},
    {nullptr, 9, "xmlconcat", 469, KeywordCategory::ColumnName},
    {nullptr, 10, "xmlelement", 470, KeywordCategory::ColumnName},
    {nullptr, 9, "xmlexists", 471, KeywordCategory::ColumnName},
    {nullptr, 9, "xmlforest", 472, KeywordCategory::ColumnName},
    {nullptr, 13, "xmlnamespaces", 473, KeywordCategory::ColumnName},
    {nullptr, 8, "xmlparse", 474, KeywordCategory::ColumnName},
    {nullptr, 5, "xmlpi", 475, KeywordCategory::ColumnName},
    {nullptr, 7, "xmlroot", 476, KeywordCategory::ColumnName},
    {nullptr, 12, "xmlserialize", 477, KeywordCategory::ColumnName},
    {nullptr, 8, "xmltable", 478, KeywordCategory::ColumnName},
    {nullptr, 4, "year", 479, KeywordCategory::Unreserved},
    {nullptr, 3, "yes", 480, KeywordCategory::Unreserved},
    {nullptr, 4, "zone", 481, KeywordCategory::Unreserved},
    {nullptr, 9, "visualize", 482, KeywordCategory::Unreserved},
    {nullptr, 3, "not", 483, KeywordCategory::LookaheadOnly},
    {nullptr, 5, "nulls", 484, KeywordCategory::LookaheadOnly},
    {nullptr, 4, "with", 485, KeywordCategory::LookaheadOnly},
};
//---------------------------------------------------------------------------
/// Number of hash slots (the top 9 bits of the hash)
constexpr unsigned keywordSlotBits = 9;
constexpr unsigned keywordSlotCount = 1u << keywordSlotBits;
//---------------------------------------------------------------------------
uint64_t loadKeywordChunk(const char* text, uint64_t length)
// Up to 8 bytes as a little-endian word, zero bytes above the text; the word
// may end the caller's buffer, so no load reaches past its last byte
{
    return (length >= 8) ? loadLittleEndian64(text) : loadPartialWord(text, length);
}
//---------------------------------------------------------------------------
uint64_t foldKeywordChunk(uint64_t chunk)
// Adds 0x20 to every byte from 'A' to 'Z' without branches; bytes of 0x80 and above stay
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highBits = 0x8080808080808080ull;
    uint64_t low = chunk & ~highBits;
    uint64_t atLeastA = low + (0x80 - 'A') * ones;
    uint64_t aboveZ = low + (0x80 - 'Z' - 1) * ones;
    uint64_t upper = atLeastA & ~aboveZ & ~chunk & highBits;
    return chunk | (upper >> 2);
}
//---------------------------------------------------------------------------
/// The chained hash table over the keyword records
struct KeywordTable {
    /// Chain heads, one per slot
    const KeywordRecord* heads[keywordSlotCount] = {};

    /// Constructor
    KeywordTable();
};
//---------------------------------------------------------------------------
KeywordTable::KeywordTable()
// Inserts the records in code order at the head of their chains, so later records come first
{
    for (uint32_t index = 0; index < keywordRecordCount; ++index) {
        KeywordRecord& record = keywordRecordArray[index];
        if (record.category == KeywordCategory::LookaheadOnly) continue;
        auto slot = hashKeywordText(record.length, record.name) >> (64 - keywordSlotBits);
        record.next = heads[slot];
        heads[slot] = &record;
    }
}
//---------------------------------------------------------------------------
const KeywordTable& keywordTable()
// The table, built on first use and read-only afterwards
{
    static const KeywordTable table;
    return table;
}
//---------------------------------------------------------------------------
/// Builds the table during start-up, before any lexer runs
[[maybe_unused]] const KeywordTable& startupKeywordTable = keywordTable();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const KeywordRecord* keywordRecords()
// The static keyword array in code order
{
    return keywordRecordArray;
}
//---------------------------------------------------------------------------
uint64_t hashKeywordText(uint64_t length, const char* text)
// Hashes the text in 8-byte chunks with ASCII letters folded to lower case
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint64_t offset = 0; offset < length; offset += 8) {
        uint64_t chunk = foldKeywordChunk(loadKeywordChunk(text + offset, length - offset));
        hash = (chunk ^ std::rotl(hash, 17)) * 0x2545f4914f6cdd1dull;
    }
    return hash;
}
//---------------------------------------------------------------------------
const KeywordRecord* lookupKeyword(uint64_t length, const char* text)
// Walks the slot's chain, comparing the folded text 8 bytes at a time
{
    auto slot = hashKeywordText(length, text) >> (64 - keywordSlotBits);
    for (auto record = keywordTable().heads[slot]; record; record = record->next) {
        if (record->length != length) continue;
        uint64_t offset = 0;
        for (; offset < length; offset += 8)
            if (foldKeywordChunk(loadKeywordChunk(text + offset, length - offset)) != loadKeywordChunk(record->name + offset, length - offset)) break;
        if (offset >= length) return record;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
bool isKeyword(uint64_t length, const char* text)
// Is the word (any letter case) a keyword?
{
    return lookupKeyword(length, text);
}
//---------------------------------------------------------------------------
bool identifierNeedsQuotes(uint64_t length, const char* text)
// Plain lower-case words pass, then only unreserved keywords among them
{
    if (!length) return true;
    for (uint64_t index = 0; index < length; ++index) {
        char c = text[index];
        if (!((c >= 'a' && c <= 'z') || c == '_' || (index && c >= '0' && c <= '9'))) return true;
    }
    const KeywordRecord* keyword = lookupKeyword(length, text);
    return keyword && keyword->category != KeywordCategory::Unreserved;
}
//---------------------------------------------------------------------------
std::vector<std::string_view> keywordsWithPrefix(uint64_t length, const char* prefix)
// The records whose name starts with the exact prefix bytes; empty unless the prefix starts with a lower-case letter
{
    std::vector<std::string_view> result;
    if (!length || prefix[0] < 'a' || prefix[0] > 'z') return result;
    for (auto& record : keywordRecordArray)
        if (record.length >= length && !std::memcmp(record.name, prefix, length)) result.emplace_back(record.name, record.length);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
