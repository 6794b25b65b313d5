/*
 * Recognises SQL keywords in any letter case through a chained hash table, and uses it to decide
 * whether an identifier needs quotes. The records of one global array are the chain nodes
 * themselves: the build hashes each text, picks a slot from the top bits of the hash and links the
 * record in. A lookup repeats the same folding and hashing on the caller's word, so both sides
 * must keep using the same hash function and shift. Every reader gets the table through one
 * accessor that builds it first, and start-up triggers that build as well. The prefix listing
 * bypasses the hash and scans the array.
 */
#include "infra/util/SqlKeywords.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <bit>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The keywords in code order, then the lookahead records
SqlKeyword sqlKeywords[keywordRecordCount] = {
    {nullptr, "abort", 41, KeywordCategory::Unreserved},
    {nullptr, "absolute", 42, KeywordCategory::Unreserved},
    {nullptr, "access", 43, KeywordCategory::Unreserved},
    {nullptr, "action", 44, KeywordCategory::Unreserved},
    {nullptr, "add", 45, KeywordCategory::Unreserved},
    {nullptr, "admin", 46, KeywordCategory::Unreserved},
    {nullptr, "after", 47, KeywordCategory::Unreserved},
    {nullptr, "aggregate", 48, KeywordCategory::Unreserved},
    {nullptr, "all", 49, KeywordCategory::Reserved},
    {nullptr, "also", 50, KeywordCategory::Unreserved},
    {nullptr, "alter", 51, KeywordCategory::Unreserved},
    {nullptr, "always", 52, KeywordCategory::Unreserved},
    {nullptr, "analyse", 53, KeywordCategory::Reserved},
    {nullptr, "analyze", 54, KeywordCategory::Reserved},
    {nullptr, "and", 55, KeywordCategory::Reserved},
    {nullptr, "any", 56, KeywordCategory::Reserved},
    {nullptr, "array", 57, KeywordCategory::Reserved},
    {nullptr, "as", 58, KeywordCategory::Reserved},
    {nullptr, "asc", 59, KeywordCategory::Reserved},
    {nullptr, "assertion", 60, KeywordCategory::Unreserved},
    {nullptr, "assignment", 61, KeywordCategory::Unreserved},
    {nullptr, "asymmetric", 62, KeywordCategory::Reserved},
    {nullptr, "at", 63, KeywordCategory::Unreserved},
    {nullptr, "attach", 64, KeywordCategory::Unreserved},
    {nullptr, "attribute", 65, KeywordCategory::Unreserved},
    {nullptr, "authorization", 66, KeywordCategory::TypeFuncName},
    {nullptr, "backward", 67, KeywordCategory::Unreserved},
    {nullptr, "before", 68, KeywordCategory::Unreserved},
    {nullptr, "begin", 69, KeywordCategory::Unreserved},
    {nullptr, "between", 70, KeywordCategory::ColName},
    {nullptr, "bigint", 71, KeywordCategory::ColName},
    {nullptr, "binary", 72, KeywordCategory::TypeFuncName},
    {nullptr, "bit", 73, KeywordCategory::ColName},
    {nullptr, "boolean", 74, KeywordCategory::ColName},
    {nullptr, "both", 75, KeywordCategory::Reserved},
    {nullptr, "by", 76, KeywordCategory::Unreserved},
    {nullptr, "cache", 77, KeywordCategory::Unreserved},
    {nullptr, "called", 78, KeywordCategory::Unreserved},
    {nullptr, "cascade", 79, KeywordCategory::Unreserved},
    {nullptr, "cascaded", 80, KeywordCategory::Unreserved},
    {nullptr, "case", 81, KeywordCategory::Reserved},
    {nullptr, "cast", 82, KeywordCategory::Reserved},
    {nullptr, "catalog", 83, KeywordCategory::Unreserved},
    {nullptr, "chain", 84, KeywordCategory::Unreserved},
    {nullptr, "char", 85, KeywordCategory::ColName},
    {nullptr, "character", 86, KeywordCategory::ColName},
    {nullptr, "characteristics", 87, KeywordCategory::Unreserved},
    {nullptr, "check", 88, KeywordCategory::Reserved},
    {nullptr, "checkpoint", 89, KeywordCategory::Unreserved},
    {nullptr, "class", 90, KeywordCategory::Unreserved},
    {nullptr, "close", 91, KeywordCategory::Unreserved},
    {nullptr, "cluster", 92, KeywordCategory::Unreserved},
    {nullptr, "coalesce", 93, KeywordCategory::ColName},
    {nullptr, "collate", 94, KeywordCategory::Reserved},
    {nullptr, "collation", 95, KeywordCategory::TypeFuncName},
    {nullptr, "column", 96, KeywordCategory::Reserved},
    {nullptr, "columns", 97, KeywordCategory::Unreserved},
    {nullptr, "comment", 98, KeywordCategory::Unreserved},
    {nullptr, "comments", 99, KeywordCategory::Unreserved},
    {nullptr, "commit", 100, KeywordCategory::Unreserved},
    {nullptr, "committed", 101, KeywordCategory::Unreserved},
    {nullptr, "concurrently", 102, KeywordCategory::TypeFuncName},
    {nullptr, "configuration", 103, KeywordCategory::Unreserved},
    {nullptr, "conflict", 104, KeywordCategory::Unreserved},
    {nullptr, "connection", 105, KeywordCategory::Unreserved},
    {nullptr, "constraint", 106, KeywordCategory::Reserved},
    {nullptr, "constraints", 107, KeywordCategory::Unreserved},
    {nullptr, "content", 108, KeywordCategory::Unreserved},
    {nullptr, "continue", 109, KeywordCategory::Unreserved},
    {nullptr, "conversion", 110, KeywordCategory::Unreserved},
    {nullptr, "copy", 111, KeywordCategory::Unreserved},
    {nullptr, "cost", 112, KeywordCategory::Unreserved},
    {nullptr, "create", 113, KeywordCategory::Reserved},
    {nullptr, "cross", 114, KeywordCategory::TypeFuncName},
    {nullptr, "csv", 115, KeywordCategory::Unreserved},
    {nullptr, "cube", 116, KeywordCategory::Unreserved},
    {nullptr, "current", 117, KeywordCategory::Unreserved},
    {nullptr, "current_catalog", 118, KeywordCategory::Reserved},
    {nullptr, "current_date", 119, KeywordCategory::Reserved},
    {nullptr, "current_role", 120, KeywordCategory::Reserved},
    {nullptr, "current_schema", 121, KeywordCategory::TypeFuncName},
    {nullptr, "current_time", 122, KeywordCategory::Reserved},
    {nullptr, "current_timestamp", 123, KeywordCategory::Reserved},
    {nullptr, "current_user", 124, KeywordCategory::Reserved},
    {nullptr, "cursor", 125, KeywordCategory::Unreserved},
    {nullptr, "cycle", 126, KeywordCategory::Unreserved},
    {nullptr, "data", 127, KeywordCategory::Unreserved},
    {nullptr, "database", 128, KeywordCategory::Unreserved},
    {nullptr, "day", 129, KeywordCategory::Unreserved},
    {nullptr, "deallocate", 130, KeywordCategory::Unreserved},
    {nullptr, "dec", 131, KeywordCategory::ColName},
    {nullptr, "decimal", 132, KeywordCategory::ColName},
    {nullptr, "declare", 133, KeywordCategory::Unreserved},
    {nullptr, "default", 134, KeywordCategory::Reserved},
    {nullptr, "defaults", 135, KeywordCategory::Unreserved},
    {nullptr, "deferrable", 136, KeywordCategory::Reserved},
    {nullptr, "deferred", 137, KeywordCategory::Unreserved},
    {nullptr, "definer", 138, KeywordCategory::Unreserved},
    {nullptr, "delete", 139, KeywordCategory::Unreserved},
    {nullptr, "delimiter", 140, KeywordCategory::Unreserved},
    {nullptr, "delimiters", 141, KeywordCategory::Unreserved},
    {nullptr, "depends", 142, KeywordCategory::Unreserved},
    {nullptr, "desc", 143, KeywordCategory::Reserved},
    {nullptr, "describe", 144, KeywordCategory::Unreserved},
    {nullptr, "detach", 145, KeywordCategory::Unreserved},
    {nullptr, "dictionary", 146, KeywordCategory::Unreserved},
    {nullptr, "disable", 147, KeywordCategory::Unreserved},
    {nullptr, "discard", 148, KeywordCategory::Unreserved},
    {nullptr, "distinct", 149, KeywordCategory::Reserved},
    {nullptr, "do", 150, KeywordCategory::Reserved},
    {nullptr, "document", 151, KeywordCategory::Unreserved},
    {nullptr, "domain", 152, KeywordCategory::Unreserved},
    {nullptr, "double", 153, KeywordCategory::Unreserved},
    {nullptr, "drop", 154, KeywordCategory::Unreserved},
    {nullptr, "each", 155, KeywordCategory::Unreserved},
    {nullptr, "else", 156, KeywordCategory::Reserved},
    {nullptr, "empty", 157, KeywordCategory::Unreserved},
    {nullptr, "enable", 158, KeywordCategory::Unreserved},
    {nullptr, "encoding", 159, KeywordCategory::Unreserved},
    {nullptr, "encrypted", 160, KeywordCategory::Unreserved},
    {nullptr, "end", 161, KeywordCategory::Reserved},
    {nullptr, "enum", 162, KeywordCategory::Unreserved},
    {nullptr, "escape", 163, KeywordCategory::Unreserved},
    {nullptr, "event", 164, KeywordCategory::Unreserved},
    {nullptr, "except", 165, KeywordCategory::Reserved},
    {nullptr, "exclude", 166, KeywordCategory::Unreserved},
    {nullptr, "excluding", 167, KeywordCategory::Unreserved},
    {nullptr, "exclusive", 168, KeywordCategory::Unreserved},
    {nullptr, "execute", 169, KeywordCategory::Unreserved},
    {nullptr, "exists", 170, KeywordCategory::ColName},
    {nullptr, "explain", 171, KeywordCategory::Unreserved},
    {nullptr, "extension", 172, KeywordCategory::Unreserved},
    {nullptr, "external", 173, KeywordCategory::Unreserved},
    {nullptr, "extract", 174, KeywordCategory::ColName},
    {nullptr, "false", 175, KeywordCategory::Reserved},
    {nullptr, "family", 176, KeywordCategory::Unreserved},
    {nullptr, "fetch", 177, KeywordCategory::Reserved},
    {nullptr, "filter", 178, KeywordCategory::Unreserved},
    {nullptr, "finish", 179, KeywordCategory::Unreserved},
    {nullptr, "first", 180, KeywordCategory::Unreserved},
    {nullptr, "float", 181, KeywordCategory::ColName},
    {nullptr, "following", 182, KeywordCategory::Unreserved},
    {nullptr, "for", 183, KeywordCategory::Reserved},
    {nullptr, "force", 184, KeywordCategory::Unreserved},
    {nullptr, "foreign", 185, KeywordCategory::Reserved},
    {nullptr, "forward", 186, KeywordCategory::Unreserved},
    {nullptr, "freeze", 187, KeywordCategory::TypeFuncName},
    {nullptr, "from", 188, KeywordCategory::Reserved},
    {nullptr, "fulfill", 189, KeywordCategory::Unreserved},
    {nullptr, "full", 190, KeywordCategory::TypeFuncName},
    {nullptr, "function", 191, KeywordCategory::Unreserved},
    {nullptr, "functions", 192, KeywordCategory::Unreserved},
    {nullptr, "global", 193, KeywordCategory::Unreserved},
    {nullptr, "grant", 194, KeywordCategory::Reserved},
    {nullptr, "granted", 195, KeywordCategory::Unreserved},
    {nullptr, "greatest", 196, KeywordCategory::ColName},
    {nullptr, "group", 197, KeywordCategory::Reserved},
    {nullptr, "grouping", 198, KeywordCategory::ColName},
    {nullptr, "groups", 199, KeywordCategory::Unreserved},
    {nullptr, "handler", 200, KeywordCategory::Unreserved},
    {nullptr, "having", 201, KeywordCategory::Reserved},
    {nullptr, "header", 202, KeywordCategory::Unreserved},
    {nullptr, "hold", 203, KeywordCategory::Unreserved},
    {nullptr, "hour", 204, KeywordCategory::Unreserved},
    {nullptr, "identity", 205, KeywordCategory::Unreserved},
    {nullptr, "if", 206, KeywordCategory::Unreserved},
    {nullptr, "ilike", 207, KeywordCategory::TypeFuncName},
    {nullptr, "immediate", 208, KeywordCategory::Unreserved},
    {nullptr, "immutable", 209, KeywordCategory::Unreserved},
    {nullptr, "implicit", 210, KeywordCategory::Unreserved},
    {nullptr, "import", 211, KeywordCategory::Unreserved},
    {nullptr, "in", 212, KeywordCategory::Reserved},
    {nullptr, "including", 213, KeywordCategory::Unreserved},
    {nullptr, "increment", 214, KeywordCategory::Unreserved},
    {nullptr, "index", 215, KeywordCategory::Unreserved},
    {nullptr, "indexes", 216, KeywordCategory::Unreserved},
    {nullptr, "inherit", 217, KeywordCategory::Unreserved},
    {nullptr, "inherits", 218, KeywordCategory::Unreserved},
    {nullptr, "initially", 219, KeywordCategory::Reserved},
    {nullptr, "inline", 220, KeywordCategory::Unreserved},
    {nullptr, "inner", 221, KeywordCategory::TypeFuncName},
    {nullptr, "inout", 222, KeywordCategory::ColName},
    {nullptr, "input", 223, KeywordCategory::Unreserved},
    {nullptr, "insensitive", 224, KeywordCategory::Unreserved},
    {nullptr, "insert", 225, KeywordCategory::Unreserved},
    {nullptr, "instead", 226, KeywordCategory::Unreserved},
    {nullptr, "int", 227, KeywordCategory::ColName},
    {nullptr, "integer", 228, KeywordCategory::ColName},
    {nullptr, "intersect", 229, KeywordCategory::Reserved},
    {nullptr, "interval", 230, KeywordCategory::ColName},
    {nullptr, "into", 231, KeywordCategory::Reserved},
    {nullptr, "invoker", 232, KeywordCategory::Unreserved},
    {nullptr, "is", 233, KeywordCategory::TypeFuncName},
    {nullptr, "isnull", 234, KeywordCategory::TypeFuncName},
    {nullptr, "isolation", 235, KeywordCategory::Unreserved},
    {nullptr, "join", 236, KeywordCategory::TypeFuncName},
    {nullptr, "keep", 237, KeywordCategory::Unreserved},
    {nullptr, "key", 238, KeywordCategory::Unreserved},
    {nullptr, "label", 239, KeywordCategory::Unreserved},
    {nullptr, "language", 240, KeywordCategory::Unreserved},
    {nullptr, "large", 241, KeywordCategory::Unreserved},
    {nullptr, "last", 242, KeywordCategory::Unreserved},
    {nullptr, "lateral", 243, KeywordCategory::Reserved},
    {nullptr, "leading", 244, KeywordCategory::Reserved},
    {nullptr, "leakproof", 245, KeywordCategory::Unreserved},
    {nullptr, "least", 246, KeywordCategory::ColName},
    {nullptr, "left", 247, KeywordCategory::TypeFuncName},
    {nullptr, "level", 248, KeywordCategory::Unreserved},
    {nullptr, "like", 249, KeywordCategory::TypeFuncName},
    {nullptr, "limit", 250, KeywordCategory::Reserved},
    {nullptr, "listen", 251, KeywordCategory::Unreserved},
    {nullptr, "load", 252, KeywordCategory::Unreserved},
    {nullptr, "local", 253, KeywordCategory::Unreserved},
    {nullptr, "localtime", 254, KeywordCategory::Reserved},
    {nullptr, "localtimestamp", 255, KeywordCategory::Reserved},
    {nullptr, "location", 256, KeywordCategory::Unreserved},
    {nullptr, "lock", 257, KeywordCategory::Unreserved},
    {nullptr, "locked", 258, KeywordCategory::Unreserved},
    {nullptr, "logged", 259, KeywordCategory::Unreserved},
    {nullptr, "mapping", 260, KeywordCategory::Unreserved},
    {nullptr, "match", 261, KeywordCategory::Unreserved},
    {nullptr, "materialized", 262, KeywordCategory::Unreserved},
    {nullptr, "maxvalue", 263, KeywordCategory::Unreserved},
    {nullptr, "method", 264, KeywordCategory::Unreserved},
    {nullptr, "minute", 265, KeywordCategory::Unreserved},
    {nullptr, "minvalue", 266, KeywordCategory::Unreserved},
    {nullptr, "mode", 267, KeywordCategory::Unreserved},
    {nullptr, "month", 268, KeywordCategory::Unreserved},
    {nullptr, "move", 269, KeywordCategory::Unreserved},
    {nullptr, "name", 270, KeywordCategory::Unreserved},
    {nullptr, "names", 271, KeywordCategory::Unreserved},
    {nullptr, "national", 272, KeywordCategory::ColName},
    {nullptr, "natural", 273, KeywordCategory::TypeFuncName},
    {nullptr, "nchar", 274, KeywordCategory::ColName},
    {nullptr, "new", 275, KeywordCategory::Unreserved},
    {nullptr, "next", 276, KeywordCategory::Unreserved},
    {nullptr, "no", 277, KeywordCategory::Unreserved},
    {nullptr, "none", 278, KeywordCategory::ColName},
    {nullptr, "not", 279, KeywordCategory::Reserved},
    {nullptr, "nothing", 280, KeywordCategory::Unreserved},
    {nullptr, "notify", 281, KeywordCategory::Unreserved},
    {nullptr, "notnull", 282, KeywordCategory::TypeFuncName},
    {nullptr, "nowait", 283, KeywordCategory::Unreserved},
    {nullptr, "null", 284, KeywordCategory::Reserved},
    {nullptr, "nullif", 285, KeywordCategory::ColName},
    {nullptr, "nulls", 286, KeywordCategory::Unreserved},
    {nullptr, "numeric", 287, KeywordCategory::ColName},
    {nullptr, "object", 288, KeywordCategory::Unreserved},
    {nullptr, "of", 289, KeywordCategory::Unreserved},
    {nullptr, "off", 290, KeywordCategory::Unreserved},
    {nullptr, "offset", 291, KeywordCategory::Reserved},
    {nullptr, "oids", 292, KeywordCategory::Unreserved},
    {nullptr, "old", 293, KeywordCategory::Unreserved},
    {nullptr, "on", 294, KeywordCategory::Reserved},
    {nullptr, "only", 295, KeywordCategory::Reserved},
    {nullptr, "operator", 296, KeywordCategory::Unreserved},
    {nullptr, "option", 297, KeywordCategory::Unreserved},
    {nullptr, "options", 298, KeywordCategory::Unreserved},
    {nullptr, "or", 299, KeywordCategory::Reserved},
    {nullptr, "order", 300, KeywordCategory::Reserved},
    {nullptr, "ordinality", 301, KeywordCategory::Unreserved},
    {nullptr, "others", 302, KeywordCategory::Unreserved},
    {nullptr, "out", 303, KeywordCategory::ColName},
    {nullptr, "outer", 304, KeywordCategory::TypeFuncName},
    {nullptr, "over", 305, KeywordCategory::Unreserved},
    {nullptr, "overlaps", 306, KeywordCategory::TypeFuncName},
    {nullptr, "overlay", 307, KeywordCategory::ColName},
    {nullptr, "owned", 308, KeywordCategory::Unreserved},
    {nullptr, "owner", 309, KeywordCategory::Unreserved},
    {nullptr, "parallel", 310, KeywordCategory::Unreserved},
    {nullptr, "parser", 311, KeywordCategory::Unreserved},
    {nullptr, "partial", 312, KeywordCategory::Unreserved},
    {nullptr, "partition", 313, KeywordCategory::Unreserved},
    {nullptr, "pass", 314, KeywordCategory::Unreserved},
    {nullptr, "passing", 315, KeywordCategory::Unreserved},
    {nullptr, "password", 316, KeywordCategory::Unreserved},
    {nullptr, "placing", 317, KeywordCategory::Reserved},
    {nullptr, "plans", 318, KeywordCategory::Unreserved},
    {nullptr, "policy", 319, KeywordCategory::Unreserved},
    {nullptr, "position", 320, KeywordCategory::ColName},
    {nullptr, "preceding", 321, KeywordCategory::Unreserved},
    {nullptr, "precision", 322, KeywordCategory::ColName},
    {nullptr, "prepare", 323, KeywordCategory::Unreserved},
    {nullptr, "prepared", 324, KeywordCategory::Unreserved},
    {nullptr, "preserve", 325, KeywordCategory::Unreserved},
    {nullptr, "primary", 326, KeywordCategory::Reserved},
    {nullptr, "prior", 327, KeywordCategory::Unreserved},
    {nullptr, "privileges", 328, KeywordCategory::Unreserved},
    {nullptr, "procedural", 329, KeywordCategory::Unreserved},
    {nullptr, "procedure", 330, KeywordCategory::Unreserved},
    {nullptr, "program", 331, KeywordCategory::Unreserved},
    {nullptr, "prune", 332, KeywordCategory::Unreserved},
    {nullptr, "publication", 333, KeywordCategory::Unreserved},
    {nullptr, "quote", 334, KeywordCategory::Unreserved},
    {nullptr, "range", 335, KeywordCategory::Unreserved},
    {nullptr, "read", 336, KeywordCategory::Unreserved},
    {nullptr, "real", 337, KeywordCategory::ColName},
    {nullptr, "reassign", 338, KeywordCategory::Unreserved},
    {nullptr, "recheck", 339, KeywordCategory::Unreserved},
    {nullptr, "recursive", 340, KeywordCategory::Unreserved},
    {nullptr, "ref", 341, KeywordCategory::Unreserved},
    {nullptr, "references", 342, KeywordCategory::Reserved},
    {nullptr, "referencing", 343, KeywordCategory::Unreserved},
    {nullptr, "refresh", 344, KeywordCategory::Unreserved},
    {nullptr, "reindex", 345, KeywordCategory::Unreserved},
    {nullptr, "relative", 346, KeywordCategory::Unreserved},
    {nullptr, "release", 347, KeywordCategory::Unreserved},
    {nullptr, "rename", 348, KeywordCategory::Unreserved},
    {nullptr, "repeatable", 349, KeywordCategory::Unreserved},
    {nullptr, "replace", 350, KeywordCategory::Unreserved},
    {nullptr, "replica", 351, KeywordCategory::Unreserved},
    {nullptr, "reset", 352, KeywordCategory::Unreserved},
    {nullptr, "restart", 353, KeywordCategory::Unreserved},
    {nullptr, "restrict", 354, KeywordCategory::Unreserved},
    {nullptr, "returning", 355, KeywordCategory::Reserved},
    {nullptr, "returns", 356, KeywordCategory::Unreserved},
    {nullptr, "revoke", 357, KeywordCategory::Unreserved},
    {nullptr, "right", 358, KeywordCategory::TypeFuncName},
    {nullptr, "role", 359, KeywordCategory::Unreserved},
    {nullptr, "rollback", 360, KeywordCategory::Unreserved},
    {nullptr, "rollup", 361, KeywordCategory::Unreserved},
    {nullptr, "row", 362, KeywordCategory::ColName},
    {nullptr, "rows", 363, KeywordCategory::Unreserved},
    {nullptr, "rule", 364, KeywordCategory::Unreserved},
    {nullptr, "savepoint", 365, KeywordCategory::Unreserved},
    {nullptr, "schema", 366, KeywordCategory::Unreserved},
    {nullptr, "scroll", 367, KeywordCategory::Unreserved},
    {nullptr, "search", 368, KeywordCategory::Unreserved},
    {nullptr, "second", 369, KeywordCategory::Unreserved},
    {nullptr, "security", 370, KeywordCategory::Unreserved},
    {nullptr, "select", 371, KeywordCategory::Reserved},
    {nullptr, "semantics", 372, KeywordCategory::Unreserved},
    {nullptr, "sequence", 373, KeywordCategory::Unreserved},
    {nullptr, "sequences", 374, KeywordCategory::Unreserved},
    {nullptr, "serializable", 375, KeywordCategory::Unreserved},
    {nullptr, "server", 376, KeywordCategory::Unreserved},
    {nullptr, "session", 377, KeywordCategory::Unreserved},
    {nullptr, "session_user", 378, KeywordCategory::Reserved},
    {nullptr, "set", 379, KeywordCategory::Unreserved},
    {nullptr, "sets", 380, KeywordCategory::Unreserved},
    {nullptr, "share", 381, KeywordCategory::Unreserved},
    {nullptr, "show", 382, KeywordCategory::Unreserved},
    {nullptr, "similar", 383, KeywordCategory::TypeFuncName},
    {nullptr, "simple", 384, KeywordCategory::Unreserved},
    {nullptr, "skip", 385, KeywordCategory::Unreserved},
    {nullptr, "slot", 386, KeywordCategory::Unreserved},
    {nullptr, "smallint", 387, KeywordCategory::ColName},
    {nullptr, "snapshot", 388, KeywordCategory::Unreserved},
    {nullptr, "some", 389, KeywordCategory::Reserved},
    {nullptr, "sql", 390, KeywordCategory::Unreserved},
    {nullptr, "stable", 391, KeywordCategory::Unreserved},
    {nullptr, "standalone", 392, KeywordCategory::Unreserved},
    {nullptr, "start", 393, KeywordCategory::Unreserved},
    {nullptr, "statement", 394, KeywordCategory::Unreserved},
    {nullptr, "statistics", 395, KeywordCategory::Unreserved},
    {nullptr, "stdin", 396, KeywordCategory::Unreserved},
    {nullptr, "stdout", 397, KeywordCategory::Unreserved},
    {nullptr, "storage", 398, KeywordCategory::Unreserved},
    {nullptr, "strict", 399, KeywordCategory::Unreserved},
    {nullptr, "strip", 400, KeywordCategory::Unreserved},
    {nullptr, "subscription", 401, KeywordCategory::Unreserved},
    {nullptr, "substring", 402, KeywordCategory::ColName},
    {nullptr, "symmetric", 403, KeywordCategory::Reserved},
    {nullptr, "sysid", 404, KeywordCategory::Unreserved},
    {nullptr, "system", 405, KeywordCategory::Unreserved},
    {nullptr, "table", 406, KeywordCategory::Reserved},
    {nullptr, "tables", 407, KeywordCategory::Unreserved},
    {nullptr, "tablesample", 408, KeywordCategory::TypeFuncName},
    {nullptr, "tablespace", 409, KeywordCategory::Unreserved},
    {nullptr, "temp", 410, KeywordCategory::Unreserved},
    {nullptr, "template", 411, KeywordCategory::Unreserved},
    {nullptr, "temporary", 412, KeywordCategory::Unreserved},
    {nullptr, "text", 413, KeywordCategory::Unreserved},
    {nullptr, "then", 414, KeywordCategory::Reserved},
    {nullptr, "ties", 415, KeywordCategory::Unreserved},
    {nullptr, "through", 416, KeywordCategory::Unreserved},
    {nullptr, "time", 417, KeywordCategory::ColName},
    {nullptr, "timestamp", 418, KeywordCategory::ColName},
    {nullptr, "to", 419, KeywordCategory::Reserved},
    {nullptr, "trailing", 420, KeywordCategory::Reserved},
    {nullptr, "transaction", 421, KeywordCategory::Unreserved},
    {nullptr, "transform", 422, KeywordCategory::Unreserved},
    {nullptr, "treat", 423, KeywordCategory::ColName},
    {nullptr, "trigger", 424, KeywordCategory::Unreserved},
    {nullptr, "trim", 425, KeywordCategory::ColName},
    {nullptr, "true", 426, KeywordCategory::Reserved},
    {nullptr, "truncate", 427, KeywordCategory::Unreserved},
    {nullptr, "trusted", 428, KeywordCategory::Unreserved},
    {nullptr, "type", 429, KeywordCategory::Unreserved},
    {nullptr, "types", 430, KeywordCategory::Unreserved},
    {nullptr, "unbounded", 431, KeywordCategory::Unreserved},
    {nullptr, "uncommitted", 432, KeywordCategory::Unreserved},
    {nullptr, "unencrypted", 433, KeywordCategory::Unreserved},
    {nullptr, "union", 434, KeywordCategory::Reserved},
    {nullptr, "unique", 435, KeywordCategory::Reserved},
    {nullptr, "unknown", 436, KeywordCategory::Unreserved},
    {nullptr, "unlisten", 437, KeywordCategory::Unreserved},
    {nullptr, "unlogged", 438, KeywordCategory::Unreserved},
    {nullptr, "until", 439, KeywordCategory::Unreserved},
    {nullptr, "update", 440, KeywordCategory::Unreserved},
    {nullptr, "user", 441, KeywordCategory::Reserved},
    {nullptr, "using", 442, KeywordCategory::Reserved},
    {nullptr, "vacuum", 443, KeywordCategory::Unreserved},
    {nullptr, "valid", 444, KeywordCategory::Unreserved},
    {nullptr, "validate", 445, KeywordCategory::Unreserved},
    {nullptr, "validator", 446, KeywordCategory::Unreserved},
    {nullptr, "value", 447, KeywordCategory::Unreserved},
    {nullptr, "values", 448, KeywordCategory::ColName},
    {nullptr, "varchar", 449, KeywordCategory::ColName},
    {nullptr, "variadic", 450, KeywordCategory::Reserved},
    {nullptr, "varying", 451, KeywordCategory::Unreserved},
    {nullptr, "verbose", 452, KeywordCategory::TypeFuncName},
    {nullptr, "version", 453, KeywordCategory::Unreserved},
    {nullptr, "view", 454, KeywordCategory::Unreserved},
    {nullptr, "views", 455, KeywordCategory::Unreserved},
    {nullptr, "volatile", 456, KeywordCategory::Unreserved},
    {nullptr, "when", 457, KeywordCategory::Reserved},
    {nullptr, "where", 458, KeywordCategory::Reserved},
    {nullptr, "whitespace", 459, KeywordCategory::Unreserved},
    {nullptr, "window", 460, KeywordCategory::Reserved},
    {nullptr, "with", 461, KeywordCategory::Reserved},
    {nullptr, "within", 462, KeywordCategory::Unreserved},
    {nullptr, "without", 463, KeywordCategory::Unreserved},
    {nullptr, "work", 464, KeywordCategory::Unreserved},
    {nullptr, "wrapper", 465, KeywordCategory::Unreserved},
    {nullptr, "write", 466, KeywordCategory::Unreserved},
    {nullptr, "xml", 467, KeywordCategory::Unreserved},
    {nullptr, "xmlattributes", 468, KeywordCategory::ColName},
    {nullptr, "xmlconcat", 469, KeywordCategory::ColName},
    {nullptr, "xmlelement", 470, KeywordCategory::ColName},
    {nullptr, "xmlexists", 471, KeywordCategory::ColName},
    {nullptr, "xmlforest", 472, KeywordCategory::ColName},
    {nullptr, "xmlnamespaces", 473, KeywordCategory::ColName},
    {nullptr, "xmlparse", 474, KeywordCategory::ColName},
    {nullptr, "xmlpi", 475, KeywordCategory::ColName},
    {nullptr, "xmlroot", 476, KeywordCategory::ColName},
    {nullptr, "xmlserialize", 477, KeywordCategory::ColName},
    {nullptr, "xmltable", 478, KeywordCategory::ColName},
    {nullptr, "year", 479, KeywordCategory::Unreserved},
    {nullptr, "yes", 480, KeywordCategory::Unreserved},
    {nullptr, "zone", 481, KeywordCategory::Unreserved},
    {nullptr, "visualize", 482, KeywordCategory::Unreserved},
    {nullptr, "not", 483, KeywordCategory::Lookahead},
    {nullptr, "nulls", 484, KeywordCategory::Lookahead},
    {nullptr, "with", 485, KeywordCategory::Lookahead},
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Number of hash slots (the top 9 bits of the hash)
constexpr unsigned keywordSlotBits = 9;
//---------------------------------------------------------------------------
uint64_t loadKeywordChunk(const char* text, uint64_t length)
// Up to 8 bytes as a little-endian word, zero bytes above the text; the word
// may end the caller's buffer, so no load reaches past its last byte
{
    // The length is what remains of the text from this position, and the callers' loops keep it at
    // 1 or more. A word of 13 bytes such as "authorization" takes a full load at offset 0 and a
    // partial load of 5 bytes at offset 8. The zero padding matters: two texts of equal length
    // with equal tails give equal words, so the hash and the comparison in the lookup can treat
    // the tail like any other chunk.
    return (length >= 8) ? loadLittleEndian64(text) : loadPartialWord(text, length);
}
//---------------------------------------------------------------------------
uint64_t foldKeywordChunk(uint64_t chunk)
// Adds 0x20 to every byte from 'A' to 'Z' without branches; bytes of 0x80 and above stay
{
    // Multiplying this by a value below 0x100 repeats that value in all eight bytes, which gives
    // each byte of the chunk its own copy of the addend.
    constexpr uint64_t ones = 0x0101010101010101ull;
    // The top bit of each byte serves as that byte's flag in the steps below.
    constexpr uint64_t highBits = 0x8080808080808080ull;
    // With the top bits cleared each byte is at most 0x7f, so adding at most 0x3f gives at most
    // 0xbe and no sum carries into the neighbouring byte. Without the mask one byte of 0x80 or
    // above could spoil the result for the next.
    uint64_t low = chunk & ~highBits;
    // The addend is 0x80 - 0x41 = 0x3f, so the top bit of a byte comes up exactly when its low
    // seven bits are 'A' or more: 'A' gives 0x41 + 0x3f = 0x80, while '@' gives 0x40 + 0x3f = 0x7f
    // and stays below.
    uint64_t atLeastA = low + (0x80 - 'A') * ones;
    // The addend is 0x80 - 0x5a - 1 = 0x25, so the flag rises one character later than 'Z': 'Z'
    // gives 0x5a + 0x25 = 0x7f, and '[' gives 0x5b + 0x25 = 0x80.
    uint64_t aboveZ = low + (0x80 - 'Z' - 1) * ones;
    // Leaves 0x80 in each byte that holds an upper-case letter and zero in the others. The term
    // ~chunk is needed because the low seven bits alone can mislead: 0xc1 looks like 'A' (0x41)
    // once its top bit is masked off, and only the original byte tells them apart. Padding bytes
    // of zero never reach the first flag, so they remain zero.
    uint64_t upper = atLeastA & ~aboveZ & ~chunk & highBits;
    // Shifting the flag 0x80 right by two gives 0x20 within the same byte. The codes 0x41 to 0x5a
    // all have that bit clear, so the OR acts as an addition: 'S' is 0x53 and becomes 0x73, which
    // is 's'. Lower-case letters, digits and the underscore have no flag and pass unchanged.
    return chunk | (upper >> 2);
}
//---------------------------------------------------------------------------
/// The storage of the one keyword table
SqlKeywordTable& keywordTableStorage()
// Constructed on first use, so that the build may run from any static initialiser
{
    // A table at namespace scope could still be unconstructed when an initialiser in another
    // source file asks for a keyword. The local static is constructed when control first gets
    // here, whoever the caller is.
    static SqlKeywordTable table;
    return table;
}
//---------------------------------------------------------------------------
void buildKeywordTable()
// Links the records in code order at the head of their chains, so later
// records come first; the lookahead records stay out
{
    // This is the writable access to the table; code outside the anonymous namespace gets a const
    // reference from keywordTable(). The function must not call keywordTable() or lookupKeyword()
    // itself, because it runs inside the initialisation of the static in keywordTable() and would
    // enter that again before it has finished. Using keywordHash() is fine, as it needs no table.
    SqlKeywordTable& table = keywordTableStorage();
    // Allocates 1 << 9 = 512 chain heads, all null. Null marks an empty slot and ends the walk in
    // the lookup, so the heads have to be set before the first record is linked.
    table.slots.assign(size_t(1) << keywordSlotBits, nullptr);
    // The shift is 64 - 9 = 55, and a 64-bit hash moved right by 55 leaves a value from 0 to 511.
    // That always fits the 512 slots, so no use of the slots needs a range check. The slot count
    // and the shift both derive from keywordSlotBits and have to change together.
    table.shift = 64 - keywordSlotBits;
    for (SqlKeyword& record : sqlKeywords) {
        // The lookahead records repeat the texts "not", "nulls" and "with" under codes of their
        // own. As they stand last in the array and linking puts later records first, they would
        // hide the ordinary ones: a lookup of "not" would find the record with 483 instead of the
        // one with 279.
        if (record.category == KeywordCategory::Lookahead) continue;
        // The record's text goes through the same folding hash as a caller's word, so "select"
        // here and "SELECT" in a query arrive at the same slot.
        auto slot = keywordHash(record.text.size(), record.text.data()) >> table.shift;
        // The old head has to be saved in the record before the slot is overwritten. In the
        // reverse order the record would point to itself, the rest of the chain would be lost and
        // a lookup could circle forever. For the first record of a slot the saved head is null,
        // which becomes the end of the chain.
        record.next = table.slots[slot];
        // The slot points straight into sqlKeywords, so linking allocates nothing per record, and
        // the records must stay at their addresses. If two records share a slot, the chain reads
        // second, first, null.
        table.slots[slot] = &record;
    }
}
//---------------------------------------------------------------------------
/// Builds the table during start-up, before any lexer runs
[[maybe_unused]] const SqlKeywordTable& startupKeywordTable = keywordTable();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const SqlKeywordTable& keywordTable()
// Built once, on the first call; the slots are released at exit with the storage
{
    // The comma operator finishes the build before the reference is bound, so a caller never sees
    // a table without its chains. The language runs the initialiser of a local static once, and
    // other threads that arrive meanwhile wait for it. Later calls skip the build, which keeps the
    // records from being linked a second time; that would put cycles into the chains.
    static const SqlKeywordTable& table = (buildKeywordTable(), keywordTableStorage());
    return table;
}
//---------------------------------------------------------------------------
uint64_t keywordHash(uint64_t length, const char* text)
// Hashes the text in 8-byte chunks with ASCII letters folded to lower case
{
    // This start value is also the result for an empty text, since the loop then does not run and
    // the text pointer is never read.
    uint64_t hash = 0xcbf29ce484222325ull;
    // The offset moves in steps of 8 and stays below the length, so the remaining length passed on
    // is at least 1. A text of 6 bytes takes one round and one of 13 bytes takes two, at offsets 0
    // and 8.
    for (uint64_t offset = 0; offset < length; offset += 8) {
        // Folding comes before mixing, because the letter case could not be removed from the hash
        // afterwards. Bytes other than ASCII letters enter as they are.
        uint64_t chunk = foldKeywordChunk(loadKeywordChunk(text + offset, length - offset));
        // The rotation makes the position of a chunk count and brings high bits of the earlier
        // state down to where the multiplication can spread them again. Multiplying by an odd
        // number loses nothing modulo 2^64, so two different folded chunks on the same state
        // always give different results. A product carries differences upwards, which is why the
        // slot is taken from the top bits and not from the low ones.
        hash = (chunk ^ std::rotl(hash, 17)) * 0x2545f4914f6cdd1dull;
    }
    // The full 64 bits are returned, and the callers apply the table's shift. The length itself is
    // not mixed in: a text followed by zero bytes within the same chunk hashes like the text
    // alone, so equal hashes do not prove equal words and the lookup has to compare both length
    // and content.
    return hash;
}
//---------------------------------------------------------------------------
const SqlKeyword* lookupKeyword(uint64_t length, const char* text)
// Walks the slot's chain, comparing the folded text 8 bytes at a time
{
    // Going through the accessor means a lookup made during static initialisation, before
    // startupKeywordTable is set, still finds a complete table.
    const SqlKeywordTable& table = keywordTable();
    // The hash of the caller's word is shifted by the same amount as in the build and therefore
    // stays within the slots. An empty slot holds null, so the loop ends at once and the word is
    // not a keyword.
    for (auto record = table.slots[keywordHash(length, text) >> table.shift]; record; record = record->next) {
        // Comparing the lengths first is more than a shortcut. The loads below use the caller's
        // length for the record's text as well, so a shorter record such as "in" would be read
        // past its end for the word "into". With equal lengths both sides also get the same
        // padding in their last chunk.
        if (record->text.size() != length) continue;
        // Declared outside the inner loop because its final value tells afterwards whether the
        // comparison ran to the end.
        uint64_t offset = 0;
        // Only the caller's word is folded; the record's text is compared as stored. The texts in
        // sqlKeywords therefore have to be lower case: an entry with a capital letter would be
        // linked into a chain but never match, since a folded chunk contains no capitals. The
        // first differing chunk leaves the loop with the offset still below the length.
        for (; offset < length; offset += 8)
            if (foldKeywordChunk(loadKeywordChunk(text + offset, length - offset)) != loadKeywordChunk(record->text.data() + offset, length - offset)) break;
        // The offset reaches the length only if every chunk was equal. It advances by 8 and may
        // end beyond the length, at 8 for "select" with 6 bytes or at 16 for "authorization" with
        // 13, hence the comparison with >= and not with ==.
        if (offset >= length) return record;
    }
    // Null means that no record of the chain matched; an empty text ends here too, as no listed
    // keyword has length 0. A non-null result points into sqlKeywords, so the caller does not own
    // it, and it never has the category Lookahead because those records are not linked.
    return nullptr;
}
//---------------------------------------------------------------------------
bool isKeyword(uint64_t length, const char* text)
// Is the word (any letter case) a keyword?
{
    // The pointer converts to true when a record was found, whatever its category. The answer thus
    // covers unreserved words: "abort" is a keyword here, although identifierNeedsQuotes() lets it
    // stand without quotes.
    return lookupKeyword(length, text);
}
//---------------------------------------------------------------------------
bool identifierNeedsQuotes(uint64_t length, const char* text)
// Plain lower-case words pass, then only unreserved keywords among them
{
    // An empty name cannot be written without quotes. Testing this first also means that the text
    // is not read for length 0.
    if (!length) return true;
    // This pass checks the spelling alone and must come before the lookup, which ignores letter
    // case: "Abort" would be found there as the unreserved "abort" and would pass without quotes.
    for (uint64_t index = 0; index < length; ++index) {
        char c = text[index];
        // A digit is accepted only when the index is not 0, so "a1" goes on to the keyword check
        // while "1a" needs quotes. Capitals, spaces, quote characters, '$' and bytes of 0x80 and
        // above all fall outside the accepted ranges; the last do so whether char is signed or
        // unsigned.
        if (!((c >= 'a' && c <= 'z') || c == '_' || (index && c >= '0' && c <= '9'))) return true;
    }
    // From here on the word consists of lower-case letters, digits and underscores, so a match
    // means the exact spelling of a keyword.
    const SqlKeyword* keyword = lookupKeyword(length, text);
    // A word that is no keyword gives null and needs no quotes. Among the keywords, reserved ones
    // such as "select" need them, and so do "between" (ColName) and "left" (TypeFuncName), whereas
    // "abort" (Unreserved) does not. A new category would count as needing quotes until it is
    // allowed here.
    return keyword && keyword->category != KeywordCategory::Unreserved;
}
//---------------------------------------------------------------------------
std::vector<std::string_view> keywordsWithPrefix(uint64_t length, const char* prefix)
// The records whose name starts with the exact prefix bytes; empty unless the prefix starts with a lower-case letter
{
    // The result holds views of the records' texts and not copies of the characters, so the caller
    // frees nothing and the views do not depend on the prefix buffer.
    std::vector<std::string_view> result;
    // The length is tested before the first byte is read. A prefix such as "SE" or "_a" returns
    // empty without a scan. Only the first byte is checked: "sE" passes, but then matches nothing,
    // because the comparison is exact and the stored texts are lower case.
    if (!length || prefix[0] < 'a' || prefix[0] > 'z') return result;
    // The hash is of no use here, since the hash of a prefix says nothing about the slots of the
    // longer words, so the whole array is scanned. The results come in array order, which is not
    // fully alphabetical at its end: "vi" gives "view", "views" and then "visualize", which is
    // stored after "zone". The size test in the condition has to stay in front of the memcmp, as
    // it keeps the comparison within the record's text.
    for (auto& record : sqlKeywords)
        if (record.text.size() >= length && !std::memcmp(record.text.data(), prefix, length)) result.push_back(record.text);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
