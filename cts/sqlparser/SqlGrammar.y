// The SQL grammar: an LALR(1) grammar whose actions build the parse tree in
// a ParseArena. Every action makes at most one node, spanning the text of the
// whole right-hand side; lists are chains of List cells in source order.
// A rule without an action passes its first symbol's value up (the
// generator's default), which keeps those rules out of the action switch.
%require "3.8"
%language "c++"
%define api.namespace {talvo::sqlparser}
%define api.parser.class {parser}
%define api.value.type {talvo::ParseNode*}
%define api.token.prefix {TOK_}
%define parse.error custom
%locations
%define api.location.file none
%parse-param {talvo::ParseArena* arena} {talvo::SqlLexer* lexer} {talvo::sqlparser::SyntaxErrorHook* hook}
%lex-param {talvo::ParseArena* arena} {talvo::SqlLexer* lexer}
%expect 0

%code requires {
#include "cts/sqlparser/ParseNode.hpp"
namespace talvo { class SqlLexer; }
namespace talvo::sqlparser { class SyntaxErrorHook; }
}
%code provides {
namespace talvo::sqlparser {
/// Receives the syntax errors of a parser; the default describes them with
/// the generator's message format
class SyntaxErrorHook {
    public:
    /// Destructor
    virtual ~SyntaxErrorHook() = default;
    /// Describes (or raises) the syntax error of the context
    virtual std::string describeSyntaxError(const parser::context& context) const = 0;
};
/// Fetches the next token as a token node
int yylex(parser::value_type* value, parser::location_type* location, ParseArena* arena, SqlLexer* lexer);
}
}
%code {
#include "cts/sqlparser/ParseActions.hpp"
// Shorthands of the actions (arena and lexer are members of the parser)
#define N(loc, kind, variant, ...) ::talvo::sqlparser::makeRuleNode(*arena, *lexer, loc, ::talvo::ParseNodeKind::kind, variant, {__VA_ARGS__})
#define makeList(loc, element) ::talvo::sqlparser::makeRuleList(*arena, *lexer, loc, element)
#define appendList(loc, list, element) ::talvo::sqlparser::appendRuleList(*arena, *lexer, loc, list, element)
#define prependList(loc, element, list) ::talvo::sqlparser::prependRuleList(*arena, *lexer, loc, element, list)
}

%token END_OF_FILE 0 "end-of-file"
%token Error
%token identifier "identifier"
%token floatliteral "floatliteral"
%token stringliteral "stringliteral"
%token bitstringliteral "bitstringliteral"
%token hexstringliteral "hexstringliteral"
%token operator "<operator>"
%token intliteral "intliteral"
%token param "'$?'"
%token TYPECAST "'::'"
%token DOT_DOT "'..'"
%token COLON_EQUALS "':='"
%token EQUALS_GREATER "'=>'"
%token LESS_EQUALS "'<='"
%token GREATER_EQUALS "'>='"
%token NOT_EQUALS "'<>'"
%token MODE_EXPRESSION MODE_TYPE MODE_COPY_OPTIONS MODE_TABLE_ELEMENTS
%token ABORT "abort" ABSOLUTE "absolute" ACCESS "access" ACTION "action" ADD "add" ADMIN "admin"
%token AFTER "after" AGGREGATE "aggregate" ALL "all" ALSO "also" ALTER "alter" ALWAYS "always"
%token ANALYSE "analyse" ANALYZE "analyze" AND "and" ANY "any" ARRAY "array" AS "as"
%token ASC "asc" ASSERTION "assertion" ASSIGNMENT "assignment" ASYMMETRIC "asymmetric" AT "at" ATTACH "attach"
%token ATTRIBUTE "attribute" AUTHORIZATION "authorization" BACKWARD "backward" BEFORE "before" BEGIN "begin" BETWEEN "between"
%token BIGINT "bigint" BINARY "binary" BIT "bit" BOOLEAN "boolean" BOTH "both" BY "by"
%token CACHE "cache" CALLED "called" CASCADE "cascade" CASCADED "cascaded" CASE "case" CAST "cast"
%token CATALOG "catalog" CHAIN "chain" CHAR "char" CHARACTER "character" CHARACTERISTICS "characteristics" CHECK "check"
%token CHECKPOINT "checkpoint" CLASS "class" CLOSE "close" CLUSTER "cluster" COALESCE "coalesce" COLLATE "collate"
%token COLLATION "collation" COLUMN "column" COLUMNS "columns" COMMENT "comment" COMMENTS "comments" COMMIT "commit"
%token COMMITTED "committed" CONCURRENTLY "concurrently" CONFIGURATION "configuration" CONFLICT "conflict" CONNECTION "connection" CONSTRAINT "constraint"
%token CONSTRAINTS "constraints" CONTENT "content" CONTINUE "continue" CONVERSION "conversion" COPY "copy" COST "cost"
%token CREATE "create" CROSS "cross" CSV "csv" CUBE "cube" CURRENT "current" CURRENT_CATALOG "current_catalog"
%token CURRENT_DATE "current_date" CURRENT_ROLE "current_role" CURRENT_SCHEMA "current_schema" CURRENT_TIME "current_time" CURRENT_TIMESTAMP "current_timestamp" CURRENT_USER "current_user"
%token CURSOR "cursor" CYCLE "cycle" DATA "data" DATABASE "database" DAY "day" DEALLOCATE "deallocate"
%token DEC "dec" DECIMAL "decimal" DECLARE "declare" DEFAULT "default" DEFAULTS "defaults" DEFERRABLE "deferrable"
%token DEFERRED "deferred" DEFINER "definer" DELETE "delete" DELIMITER "delimiter" DELIMITERS "delimiters" DEPENDS "depends"
%token DESC "desc" DESCRIBE "describe" DETACH "detach" DICTIONARY "dictionary" DISABLE "disable" DISCARD "discard"
%token DISTINCT "distinct" DO "do" DOCUMENT "document" DOMAIN "domain" DOUBLE "double" DROP "drop"
%token EACH "each" ELSE "else" EMPTY "empty" ENABLE "enable" ENCODING "encoding" ENCRYPTED "encrypted"
%token END "end" ENUM "enum" ESCAPE "escape" EVENT "event" EXCEPT "except" EXCLUDE "exclude"
%token EXCLUDING "excluding" EXCLUSIVE "exclusive" EXECUTE "execute" EXISTS "exists" EXPLAIN "explain" EXTENSION "extension"
%token EXTERNAL "external" EXTRACT "extract" FALSE "false" FAMILY "family" FETCH "fetch" FILTER "filter"
%token FINISH "finish" FIRST "first" FLOAT "float" FOLLOWING "following" FOR "for" FORCE "force"
%token FOREIGN "foreign" FORWARD "forward" FREEZE "freeze" FROM "from" FULFILL "fulfill" FULL "full"
%token FUNCTION "function" FUNCTIONS "functions" GLOBAL "global" GRANT "grant" GRANTED "granted" GREATEST "greatest"
%token GROUP "group" GROUPING "grouping" GROUPS "groups" HANDLER "handler" HAVING "having" HEADER "header"
%token HOLD "hold" HOUR "hour" IDENTITY "identity" IF "if" ILIKE "ilike" IMMEDIATE "immediate"
%token IMMUTABLE "immutable" IMPLICIT "implicit" IMPORT "import" IN "in" INCLUDING "including" INCREMENT "increment"
%token INDEX "index" INDEXES "indexes" INHERIT "inherit" INHERITS "inherits" INITIALLY "initially" INLINE "inline"
%token INNER "inner" INOUT "inout" INPUT "input" INSENSITIVE "insensitive" INSERT "insert" INSTEAD "instead"
%token INT "int" INTEGER "integer" INTERSECT "intersect" INTERVAL "interval" INTO "into" INVOKER "invoker"
%token IS "is" ISNULL "isnull" ISOLATION "isolation" JOIN "join" KEEP "keep" KEY "key"
%token LABEL "label" LANGUAGE "language" LARGE "large" LAST "last" LATERAL "lateral" LEADING "leading"
%token LEAKPROOF "leakproof" LEAST "least" LEFT "left" LEVEL "level" LIKE "like" LIMIT "limit"
%token LISTEN "listen" LOAD "load" LOCAL "local" LOCALTIME "localtime" LOCALTIMESTAMP "localtimestamp" LOCATION "location"
%token LOCK "lock" LOCKED "locked" LOGGED "logged" MAPPING "mapping" MATCH "match" MATERIALIZED "materialized"
%token MAXVALUE "maxvalue" METHOD "method" MINUTE "minute" MINVALUE "minvalue" MODE "mode" MONTH "month"
%token MOVE "move" NAME "name" NAMES "names" NATIONAL "national" NATURAL "natural" NCHAR "nchar"
%token NEW "new" NEXT "next" NO "no" NONE "none" NOT "not" NOTHING "nothing"
%token NOTIFY "notify" NOTNULL "notnull" NOWAIT "nowait" NULL "null" NULLIF "nullif" NULLS "nulls"
%token NUMERIC "numeric" OBJECT "object" OF "of" OFF "off" OFFSET "offset" OIDS "oids"
%token OLD "old" ON "on" ONLY "only" OPERATOR "operator" OPTION "option" OPTIONS "options"
%token OR "or" ORDER "order" ORDINALITY "ordinality" OTHERS "others" OUT "out" OUTER "outer"
%token OVER "over" OVERLAPS "overlaps" OVERLAY "overlay" OWNED "owned" OWNER "owner" PARALLEL "parallel"
%token PARSER "parser" PARTIAL "partial" PARTITION "partition" PASS "pass" PASSING "passing" PASSWORD "password"
%token PLACING "placing" PLANS "plans" POLICY "policy" POSITION "position" PRECEDING "preceding" PRECISION "precision"
%token PREPARE "prepare" PREPARED "prepared" PRESERVE "preserve" PRIMARY "primary" PRIOR "prior" PRIVILEGES "privileges"
%token PROCEDURAL "procedural" PROCEDURE "procedure" PROGRAM "program" PRUNE "prune" PUBLICATION "publication" QUOTE "quote"
%token RANGE "range" READ "read" REAL "real" REASSIGN "reassign" RECHECK "recheck" RECURSIVE "recursive"
%token REF "ref" REFERENCES "references" REFERENCING "referencing" REFRESH "refresh" REINDEX "reindex" RELATIVE "relative"
%token RELEASE "release" RENAME "rename" REPEATABLE "repeatable" REPLACE "replace" REPLICA "replica" RESET "reset"
%token RESTART "restart" RESTRICT "restrict" RETURNING "returning" RETURNS "returns" REVOKE "revoke" RIGHT "right"
%token ROLE "role" ROLLBACK "rollback" ROLLUP "rollup" ROW "row" ROWS "rows" RULE "rule"
%token SAVEPOINT "savepoint" SCHEMA "schema" SCROLL "scroll" SEARCH "search" SECOND "second" SECURITY "security"
%token SELECT "select" SEMANTICS "semantics" SEQUENCE "sequence" SEQUENCES "sequences" SERIALIZABLE "serializable" SERVER "server"
%token SESSION "session" SESSION_USER "session_user" SET "set" SETS "sets" SHARE "share" SHOW "show"
%token SIMILAR "similar" SIMPLE "simple" SKIP "skip" SLOT "slot" SMALLINT "smallint" SNAPSHOT "snapshot"
%token SOME "some" SQL "sql" STABLE "stable" STANDALONE "standalone" START "start" STATEMENT "statement"
%token STATISTICS "statistics" STDIN "stdin" STDOUT "stdout" STORAGE "storage" STRICT "strict" STRIP "strip"
%token SUBSCRIPTION "subscription" SUBSTRING "substring" SYMMETRIC "symmetric" SYSID "sysid" SYSTEM "system" TABLE "table"
%token TABLES "tables" TABLESAMPLE "tablesample" TABLESPACE "tablespace" TEMP "temp" TEMPLATE "template" TEMPORARY "temporary"
%token TEXT "text" THEN "then" TIES "ties" THROUGH "through" TIME "time" TIMESTAMP "timestamp"
%token TO "to" TRAILING "trailing" TRANSACTION "transaction" TRANSFORM "transform" TREAT "treat" TRIGGER "trigger"
%token TRIM "trim" TRUE "true" TRUNCATE "truncate" TRUSTED "trusted" TYPE "type" TYPES "types"
%token UNBOUNDED "unbounded" UNCOMMITTED "uncommitted" UNENCRYPTED "unencrypted" UNION "union" UNIQUE "unique" UNKNOWN "unknown"
%token UNLISTEN "unlisten" UNLOGGED "unlogged" UNTIL "until" UPDATE "update" USER "user" USING "using"
%token VACUUM "vacuum" VALID "valid" VALIDATE "validate" VALIDATOR "validator" VALUE "value" VALUES "values"
%token VARCHAR "varchar" VARIADIC "variadic" VARYING "varying" VERBOSE "verbose" VERSION "version" VIEW "view"
%token VIEWS "views" VOLATILE "volatile" WHEN "when" WHERE "where" WHITESPACE "whitespace" WINDOW "window"
%token WITH "with" WITHIN "within" WITHOUT "without" WORK "work" WRAPPER "wrapper" WRITE "write"
%token XML "xml" XMLATTRIBUTES "xmlattributes" XMLCONCAT "xmlconcat" XMLELEMENT "xmlelement" XMLEXISTS "xmlexists" XMLFOREST "xmlforest"
%token XMLNAMESPACES "xmlnamespaces" XMLPARSE "xmlparse" XMLPI "xmlpi" XMLROOT "xmlroot" XMLSERIALIZE "xmlserialize" XMLTABLE "xmltable"
%token YEAR "year" YES "yes" ZONE "zone" VISUALIZE "visualize"
%token NOT_LA "not " NULLS_LA "nulls " WITH_LA "with "
%nonassoc SET
%left UNION EXCEPT
%left INTERSECT
%left OR
%left AND
%right NOT
%nonassoc IS ISNULL NOTNULL
%nonassoc '<' '>' '=' LESS_EQUALS GREATER_EQUALS NOT_EQUALS
%nonassoc BETWEEN IN LIKE ILIKE SIMILAR NOT_LA
%nonassoc ESCAPE
%left POSTFIXOP
%nonassoc UNBOUNDED
%nonassoc identifier NULL PARTITION RANGE ROWS GROUPS PRECEDING FOLLOWING CUBE ROLLUP
%left operator OPERATOR
%left '+' '-'
%left '*' '/' '%'
%left '^'
%left AT
%left COLLATE
%right UMINUS
%left '[' ']'
%left '(' ')'
%left TYPECAST
%left '.'
%left JOIN CROSS LEFT FULL RIGHT INNER NATURAL
%right PRESERVE STRIP

%%

stmtblock:
      stmtmulti { arena->result = $1; $$ = nullptr; }
    | MODE_EXPRESSION a_expr { arena->result = $2; $$ = nullptr; }
    | MODE_TYPE SimpleTypename { arena->result = $2; $$ = nullptr; }
    | MODE_COPY_OPTIONS copy_generic_opt_list { arena->result = $2; $$ = nullptr; }
    | MODE_TABLE_ELEMENTS TableElementList { arena->result = $2; $$ = nullptr; }
    ;
stmtmulti:
      stmtmulti ';' stmt { $$ = appendList(@$, $1, $3); }
    | stmt { $$ = makeList(@$, $1); }
    ;
stmt:
      SelectStmt
    | AnalyzeStmt
    | CheckPointStmt
    | ClosePortalStmt
    | ClusterStmt
    | ConstraintsSetStmt
    | CopyStmt
    | DeallocateStmt
    | DeclareCursorStmt
    | DeleteStmt
    | DiscardStmt
    | DoStmt
    | ExecuteStmt
    | ExplainStmt
    | FetchStmt
    | InsertStmt
    | ListenStmt
    | LoadStmt
    | LockStmt
    | NotifyStmt
    | PrepareStmt
    | ReindexStmt
    | TransactionStmt
    | TruncateStmt
    | UnlistenStmt
    | UpdateStmt
    | VacuumStmt
    | VariableResetStmt
    | VariableSetStmt
    | VariableShowStmt
    | AlterGroupStmt
    | AlterSeqStmt
    | AlterRoleSetStmt
    | AlterRoleStmt
    | AlterUserSetStmt
    | AlterUserStmt
    | CreateAsStmt
    | CreateForeignTableStmt
    | CreateGroupStmt
    | CreateMatViewStmt
    | CreateSchemaStmt
    | CreateSeqStmt
    | CreateStmt
    | CreateRoleStmt
    | CreateUserStmt
    | DropGroupStmt
    | DropStmt
    | DropRoleStmt
    | DropUserStmt
    | IndexStmt
    | RefreshMatViewStmt
    | ViewStmt
    | CreateFunctionStmt
    | VisualizeStmt
    | AlterCompositeTypeStmt
    | AlterObjectDependsStmt
    | AlterObjectSchemaStmt
    | AlterOperatorStmt
    | AlterOwnerStmt
    | AlterTableStmt
    | AlterTblSpcStmt
    | RenameStmt
    | AlterDefaultPrivilegesStmt
    | AlterEventTrigStmt
    | AlterPolicyStmt
    | CommentStmt
    | CreateEventTrigStmt
    | CreatePolicyStmt
    | CreateTrigStmt
    | DropOwnedStmt
    | GrantRoleStmt
    | GrantStmt
    | ReassignOwnedStmt
    | RevokeRoleStmt
    | RevokeStmt
    | RuleStmt
    | SecLabelStmt
    | AlterDatabaseSetStmt
    | AlterDatabaseStmt
    | AlterDomainStmt
    | AlterEnumStmt
    | AlterExtensionContentsStmt
    | AlterExtensionStmt
    | AlterFdwStmt
    | AlterForeignServerStmt
    | AlterForeignTableStmt
    | AlterFunctionStmt
    | AlterOpFamilyStmt
    | AlterPublicationStmt
    | AlterSubscriptionStmt
    | AlterSystemStmt
    | AlterTSConfigurationStmt
    | AlterTSDictionaryStmt
    | AlterUserMappingStmt
    | CreateAmStmt
    | CreateAssertStmt
    | CreateCastStmt
    | CreateConversionStmt
    | CreatedbStmt
    | CreateDomainStmt
    | CreateExtensionStmt
    | CreateFdwStmt
    | CreateForeignServerStmt
    | CreateOpClassStmt
    | CreateOpFamilyStmt
    | CreatePLangStmt
    | CreatePublicationStmt
    | CreateSubscriptionStmt
    | CreateTableSpaceStmt
    | CreateTransformStmt
    | CreateUserMappingStmt
    | DefineStmt
    | DropAssertStmt
    | DropCastStmt
    | DropdbStmt
    | DropOpClassStmt
    | DropOpFamilyStmt
    | DropPLangStmt
    | DropSubscriptionStmt
    | DropTableSpaceStmt
    | DropTransformStmt
    | DropUserMappingStmt
    | ImportForeignSchemaStmt
    | RemoveAggrStmt
    | RemoveFuncStmt
    | RemoveOperStmt
    | %empty { $$ = nullptr; }
    ;
NumericOnly:
      floatliteral
    | '-' floatliteral { $$ = N(@$, UnaryExpression, 11, $2, nullptr); }
    | SignedIconst
    ;
NumericOnly_list:
      NumericOnly { $$ = makeList(@$, $1); }
    | NumericOnly_list ',' NumericOnly { $$ = appendList(@$, $1, $3); }
    ;
any_name_list:
      any_name { $$ = makeList(@$, $1); }
    | any_name_list ',' any_name { $$ = appendList(@$, $1, $3); }
    ;
any_name:
      ColId { $$ = N(@$, AnyName, 0, $1, nullptr); }
    | ColId attrs { $$ = N(@$, AnyName, 0, $1, $2); }
    ;
attrs:
      '.' attr_name { $$ = makeList(@$, $2); }
    | attrs '.' attr_name { $$ = appendList(@$, $1, $3); }
    ;
type_name_list:
      Typename { $$ = makeList(@$, $1); }
    | type_name_list ',' Typename { $$ = appendList(@$, $1, $3); }
    ;
qualified_name_list:
      qualified_name { $$ = makeList(@$, $1); }
    | qualified_name_list ',' qualified_name { $$ = appendList(@$, $1, $3); }
    ;
qualified_name:
      ColId { $$ = N(@$, QualifiedName, 0, $1, nullptr); }
    | ColId indirection { $$ = N(@$, QualifiedName, 0, $1, $2); }
    ;
name_list:
      name { $$ = makeList(@$, $1); }
    | name_list ',' name { $$ = appendList(@$, $1, $3); }
    ;
name:
      ColId
    ;
database_name:
      ColId
    ;
access_method:
      ColId
    ;
attr_name:
      ColLabel
    ;
index_name:
      ColId
    ;
file_name:
      Sconst
    ;
func_name:
      type_function_name { $$ = N(@$, QualifiedName, 0, $1, nullptr); }
    | ColId indirection { $$ = N(@$, QualifiedName, 0, $1, $2); }
    ;
Iconst:
      intliteral
    ;
Sconst:
      stringliteral
    ;
SignedIconst:
      Iconst
    | '+' Iconst { $$ = $2; }
    | '-' Iconst { $$ = N(@$, UnaryExpression, 11, $2, nullptr); }
    ;
RoleId:
      RoleSpec
    ;
RoleSpec:
      NonReservedWord { $$ = N(@$, RoleSpec, 1, $1); }
    | CURRENT_USER { $$ = N(@$, RoleSpec, 0, nullptr); }
    | SESSION_USER { $$ = N(@$, RoleSpec, 2, nullptr); }
    ;
role_list:
      RoleSpec { $$ = makeList(@$, $1); }
    | role_list ',' RoleSpec { $$ = appendList(@$, $1, $3); }
    ;
ColId:
      identifier
    | unreserved_keyword
    | col_name_keyword
    ;
type_function_name:
      identifier
    | unreserved_keyword
    | type_func_name_keyword
    ;
NonReservedWord:
      identifier
    | unreserved_keyword
    | col_name_keyword
    | type_func_name_keyword
    ;
ColLabel:
      identifier
    | unreserved_keyword
    | col_name_keyword
    | type_func_name_keyword
    | reserved_keyword
    ;
unreserved_keyword:
      ABORT
    | ABSOLUTE
    | ACCESS
    | ACTION
    | ADD
    | ADMIN
    | AFTER
    | AGGREGATE
    | ALSO
    | ALTER
    | ALWAYS
    | ASSERTION
    | ASSIGNMENT
    | AT
    | ATTACH
    | ATTRIBUTE
    | BACKWARD
    | BEFORE
    | BEGIN
    | BY
    | CACHE
    | CALLED
    | CASCADE
    | CASCADED
    | CATALOG
    | CHAIN
    | CHARACTERISTICS
    | CHECKPOINT
    | CLASS
    | CLOSE
    | CLUSTER
    | COLUMNS
    | COMMENT
    | COMMENTS
    | COMMIT
    | COMMITTED
    | CONFIGURATION
    | CONFLICT
    | CONNECTION
    | CONSTRAINTS
    | CONTENT
    | CONTINUE
    | CONVERSION
    | COPY
    | COST
    | CSV
    | CUBE
    | CURRENT
    | CURSOR
    | CYCLE
    | DATA
    | DATABASE
    | DAY
    | DEALLOCATE
    | DECLARE
    | DEFAULTS
    | DEFERRED
    | DEFINER
    | DELETE
    | DELIMITER
    | DELIMITERS
    | DEPENDS
    | DESCRIBE
    | DETACH
    | DICTIONARY
    | DISABLE
    | DISCARD
    | DOCUMENT
    | DOMAIN
    | DOUBLE
    | DROP
    | EACH
    | EMPTY
    | ENABLE
    | ENCODING
    | ENCRYPTED
    | ENUM
    | ESCAPE
    | EVENT
    | EXCLUDE
    | EXCLUDING
    | EXCLUSIVE
    | EXECUTE
    | EXPLAIN
    | EXTENSION
    | EXTERNAL
    | FAMILY
    | FILTER
    | FINISH
    | FIRST
    | FOLLOWING
    | FORCE
    | FORWARD
    | FULFILL
    | FUNCTION
    | FUNCTIONS
    | GLOBAL
    | GRANTED
    | GROUPS
    | HANDLER
    | HEADER
    | HOLD
    | HOUR
    | IDENTITY
    | IF
    | IMMEDIATE
    | IMMUTABLE
    | IMPLICIT
    | IMPORT
    | INCLUDING
    | INCREMENT
    | INDEX
    | INDEXES
    | INHERIT
    | INHERITS
    | INLINE
    | INPUT
    | INSENSITIVE
    | INSERT
    | INSTEAD
    | INVOKER
    | ISOLATION
    | KEEP
    | KEY
    | LABEL
    | LANGUAGE
    | LARGE
    | LAST
    | LEAKPROOF
    | LEVEL
    | LISTEN
    | LOAD
    | LOCAL
    | LOCATION
    | LOCK
    | LOCKED
    | LOGGED
    | MAPPING
    | MATCH
    | MATERIALIZED
    | MAXVALUE
    | METHOD
    | MINUTE
    | MINVALUE
    | MODE
    | MONTH
    | MOVE
    | NAME
    | NAMES
    | NEW
    | NEXT
    | NO
    | NOTHING
    | NOTIFY
    | NOWAIT
    | NULLS
    | OBJECT
    | OF
    | OFF
    | OIDS
    | OLD
    | OPERATOR
    | OPTION
    | OPTIONS
    | ORDINALITY
    | OVER
    | OWNED
    | OWNER
    | OTHERS
    | PARALLEL
    | PARSER
    | PARTIAL
    | PARTITION
    | PASS
    | PASSING
    | PASSWORD
    | PLANS
    | POLICY
    | PRECEDING
    | PREPARE
    | PREPARED
    | PRESERVE
    | PRIOR
    | PRIVILEGES
    | PROCEDURAL
    | PROCEDURE
    | PROGRAM
    | PRUNE
    | PUBLICATION
    | QUOTE
    | RANGE
    | READ
    | REASSIGN
    | RECHECK
    | RECURSIVE
    | REF
    | REFERENCING
    | REFRESH
    | REINDEX
    | RELATIVE
    | RELEASE
    | RENAME
    | REPEATABLE
    | REPLACE
    | REPLICA
    | RESET
    | RESTART
    | RESTRICT
    | RETURNS
    | REVOKE
    | ROLE
    | ROLLBACK
    | ROLLUP
    | ROWS
    | RULE
    | SAVEPOINT
    | SCHEMA
    | SCROLL
    | SEARCH
    | SECOND
    | SECURITY
    | SEMANTICS
    | SEQUENCE
    | SEQUENCES
    | SERIALIZABLE
    | SERVER
    | SESSION
    | SET
    | SETS
    | SHARE
    | SHOW
    | SIMPLE
    | SKIP
    | SLOT
    | SNAPSHOT
    | SQL
    | STABLE
    | STANDALONE
    | START
    | STATEMENT
    | STATISTICS
    | STDIN
    | STDOUT
    | STORAGE
    | STRICT
    | STRIP
    | SUBSCRIPTION
    | SYSID
    | SYSTEM
    | TABLES
    | TABLESPACE
    | TEMP
    | TEMPLATE
    | TEMPORARY
    | TEXT
    | TIES
    | THROUGH
    | TRANSACTION
    | TRANSFORM
    | TRIGGER
    | TRUNCATE
    | TRUSTED
    | TYPE
    | TYPES
    | UNBOUNDED
    | UNCOMMITTED
    | UNENCRYPTED
    | UNKNOWN
    | UNLISTEN
    | UNLOGGED
    | UNTIL
    | UPDATE
    | VACUUM
    | VALID
    | VALIDATE
    | VALIDATOR
    | VALUE
    | VARYING
    | VERSION
    | VIEW
    | VIEWS
    | VOLATILE
    | WHITESPACE
    | WITHIN
    | WITHOUT
    | WORK
    | WRAPPER
    | WRITE
    | XML
    | YEAR
    | YES
    | ZONE
    | VISUALIZE
    ;
col_name_keyword:
      BETWEEN
    | BIGINT
    | BIT
    | BOOLEAN
    | CHAR
    | CHARACTER
    | COALESCE
    | DEC
    | DECIMAL
    | EXISTS
    | EXTRACT
    | FLOAT
    | GREATEST
    | GROUPING
    | INOUT
    | INT
    | INTEGER
    | INTERVAL
    | LEAST
    | NATIONAL
    | NCHAR
    | NONE
    | NULLIF
    | NUMERIC
    | OUT
    | OVERLAY
    | POSITION
    | PRECISION
    | REAL
    | ROW
    | SMALLINT
    | SUBSTRING
    | TIME
    | TIMESTAMP
    | TREAT
    | TRIM
    | VALUES
    | VARCHAR
    | XMLATTRIBUTES
    | XMLCONCAT
    | XMLELEMENT
    | XMLEXISTS
    | XMLFOREST
    | XMLNAMESPACES
    | XMLPARSE
    | XMLPI
    | XMLROOT
    | XMLSERIALIZE
    | XMLTABLE
    ;
type_func_name_keyword:
      AUTHORIZATION
    | BINARY
    | COLLATION
    | CONCURRENTLY
    | CROSS
    | CURRENT_SCHEMA
    | FREEZE
    | FULL
    | ILIKE
    | INNER
    | IS
    | ISNULL
    | JOIN
    | LEFT
    | LIKE
    | NATURAL
    | NOTNULL
    | OUTER
    | OVERLAPS
    | RIGHT
    | SIMILAR
    | TABLESAMPLE
    | VERBOSE
    ;
reserved_keyword:
      ALL
    | ANALYSE
    | ANALYZE
    | AND
    | ANY
    | ARRAY
    | AS
    | ASC
    | ASYMMETRIC
    | BOTH
    | CASE
    | CAST
    | CHECK
    | COLLATE
    | COLUMN
    | CONSTRAINT
    | CREATE
    | CURRENT_CATALOG
    | CURRENT_DATE
    | CURRENT_ROLE
    | CURRENT_TIME
    | CURRENT_TIMESTAMP
    | CURRENT_USER
    | DEFAULT
    | DEFERRABLE
    | DESC
    | DISTINCT
    | DO
    | ELSE
    | END
    | EXCEPT
    | FALSE
    | FETCH
    | FOR
    | FOREIGN
    | FROM
    | GRANT
    | GROUP
    | HAVING
    | IN
    | INITIALLY
    | INTERSECT
    | INTO
    | LATERAL
    | LEADING
    | LIMIT
    | LOCALTIME
    | LOCALTIMESTAMP
    | NOT
    | NULL
    | OFFSET
    | ON
    | ONLY
    | OR
    | ORDER
    | PLACING
    | PRIMARY
    | REFERENCES
    | RETURNING
    | SELECT
    | SESSION_USER
    | SOME
    | SYMMETRIC
    | TABLE
    | THEN
    | TO
    | TRAILING
    | TRUE
    | UNION
    | UNIQUE
    | USER
    | USING
    | VARIADIC
    | WHEN
    | WHERE
    | WINDOW
    | WITH
    ;
opt_asc_desc:
      ASC { $$ = nullptr; }
    | DESC
    | %empty { $$ = nullptr; }
    ;
opt_nulls_order:
      NULLS_LA FIRST { $$ = N(@$, NullOrder, 0); }
    | NULLS_LA LAST { $$ = N(@$, NullOrder, 1); }
    | %empty { $$ = nullptr; }
    ;
SelectStmt:
      select_no_parens %prec UMINUS
    | select_with_parens %prec UMINUS
    ;
select_with_parens:
      '(' select_no_parens ')' { $$ = $2; }
    | '(' select_with_parens ')' { $$ = $2; }
    ;
select_no_parens:
      simple_select
    | select_clause sort_clause { $$ = N(@$, SelectOptions, 0, nullptr, $1, $2, nullptr, nullptr); }
    | select_clause opt_sort_clause for_locking_clause opt_select_limit { $$ = N(@$, SelectOptions, 0, nullptr, $1, $2, $3, $4); }
    | select_clause opt_sort_clause select_limit opt_for_locking_clause { $$ = N(@$, SelectOptions, 0, nullptr, $1, $2, $4, $3); }
    | with_clause select_clause { $$ = N(@$, SelectOptions, 0, $1, $2, nullptr, nullptr, nullptr); }
    | with_clause select_clause sort_clause { $$ = N(@$, SelectOptions, 0, $1, $2, $3, nullptr, nullptr); }
    | with_clause select_clause opt_sort_clause for_locking_clause opt_select_limit { $$ = N(@$, SelectOptions, 0, $1, $2, $3, $4, $5); }
    | with_clause select_clause opt_sort_clause select_limit opt_for_locking_clause { $$ = N(@$, SelectOptions, 0, $1, $2, $3, $5, $4); }
    ;
select_clause:
      simple_select
    | select_with_parens
    ;
simple_select:
      SELECT opt_all_clause opt_target_list into_clause from_clause where_clause group_clause having_clause window_clause { $$ = N(@$, Select, 0, nullptr, $3, $4, $5, $6, $7, $8, $9); }
    | SELECT distinct_clause target_list into_clause from_clause where_clause group_clause having_clause window_clause { $$ = N(@$, Select, 0, $2, $3, $4, $5, $6, $7, $8, $9); }
    | values_clause
    | TABLE relation_expr { $$ = N(@$, SelectTable, 0, $2); }
    | select_clause UNION all_or_distinct select_clause { $$ = N(@$, SetOperation, 2, $3, $1, $4); }
    | select_clause INTERSECT all_or_distinct select_clause { $$ = N(@$, SetOperation, 1, $3, $1, $4); }
    | select_clause EXCEPT all_or_distinct select_clause { $$ = N(@$, SetOperation, 0, $3, $1, $4); }
    ;
with_clause:
      WITH cte_list { $$ = N(@$, With, 0, $2); }
    | WITH_LA cte_list { $$ = N(@$, With, 0, $2); }
    | WITH RECURSIVE cte_list { $$ = N(@$, With, 1, $3); }
    ;
cte_list:
      common_table_expr { $$ = makeList(@$, $1); }
    | cte_list ',' common_table_expr { $$ = appendList(@$, $1, $3); }
    ;
common_table_expr:
      name opt_name_list AS '(' PreparableStmt ')' { $$ = N(@$, CommonTableExpression, 0, $1, $2, $5); }
    | name opt_name_list AS MATERIALIZED '(' PreparableStmt ')' { $$ = N(@$, CommonTableExpression, 1, $1, $2, $6); }
    | name opt_name_list AS NOT MATERIALIZED '(' PreparableStmt ')' { $$ = N(@$, CommonTableExpression, 2, $1, $2, $7); }
    ;
opt_with_clause:
      with_clause
    | %empty { $$ = nullptr; }
    ;
into_clause:
      INTO OptTempTableName { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
OptTempTableName:
      TEMPORARY opt_table qualified_name { $$ = N(@$, Into, 1, $3); }
    | TEMP opt_table qualified_name { $$ = N(@$, Into, 1, $3); }
    | LOCAL TEMPORARY opt_table qualified_name { $$ = N(@$, Into, 1, $4); }
    | LOCAL TEMP opt_table qualified_name { $$ = N(@$, Into, 1, $4); }
    | GLOBAL TEMPORARY opt_table qualified_name { $$ = N(@$, Into, 1, $4); }
    | GLOBAL TEMP opt_table qualified_name { $$ = N(@$, Into, 1, $4); }
    | UNLOGGED opt_table qualified_name { $$ = N(@$, Into, 2, $3); }
    | TABLE qualified_name { $$ = N(@$, Into, 0, $2); }
    | qualified_name { $$ = N(@$, Into, 0, $1); }
    ;
opt_table:
      TABLE
    | %empty { $$ = nullptr; }
    ;
all_or_distinct:
      ALL
    | DISTINCT { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
distinct_clause:
      DISTINCT
    | DISTINCT ON '(' expr_list ')' { $$ = $4; }
    ;
opt_all_clause:
      ALL { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
opt_sort_clause:
      sort_clause
    | %empty { $$ = nullptr; }
    ;
sort_clause:
      ORDER BY sortby_list { $$ = $3; }
    ;
sortby_list:
      sortby { $$ = makeList(@$, $1); }
    | sortby_list ',' sortby { $$ = appendList(@$, $1, $3); }
    ;
sortby:
      a_expr USING qual_all_Op opt_nulls_order { $$ = N(@$, SortBy, 0, $1, $3, nullptr, $4); }
    | a_expr opt_asc_desc opt_nulls_order { $$ = N(@$, SortBy, 0, $1, nullptr, $2, $3); }
    ;
select_limit:
      limit_clause offset_clause { $$ = N(@$, Limit, 0, $1, $2); }
    | offset_clause limit_clause { $$ = N(@$, Limit, 0, $2, $1); }
    | limit_clause { $$ = N(@$, Limit, 0, $1, nullptr); }
    | offset_clause { $$ = N(@$, Limit, 0, nullptr, $1); }
    ;
opt_select_limit:
      select_limit
    | %empty { $$ = nullptr; }
    ;
limit_clause:
      LIMIT select_limit_value { $$ = $2; }
    | LIMIT select_limit_value ',' select_offset_value { $$ = N(@$, Limit, 0, $2, $4); }
    | FETCH first_or_next opt_select_fetch_first_value row_or_rows ONLY { $$ = $3; }
    ;
offset_clause:
      OFFSET select_offset_value { $$ = $2; }
    | OFFSET select_offset_value2 row_or_rows { $$ = $2; }
    ;
select_limit_value:
      a_expr
    | ALL { $$ = nullptr; }
    ;
select_offset_value:
      a_expr
    ;
opt_select_fetch_first_value:
      SignedIconst
    | '(' a_expr ')' { $$ = $2; }
    | %empty { $$ = N(@$, Literal, 8, nullptr, nullptr, nullptr, nullptr); }
    ;
select_offset_value2:
      c_expr
    ;
row_or_rows:
      ROW
    | ROWS
    ;
first_or_next:
      FIRST
    | NEXT
    ;
group_clause:
      GROUP BY group_by_list { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
group_by_list:
      group_by_item { $$ = makeList(@$, $1); }
    | group_by_list ',' group_by_item { $$ = appendList(@$, $1, $3); }
    ;
group_by_item:
      a_expr
    | empty_grouping_set
    | cube_clause
    | rollup_clause
    | grouping_sets_clause
    ;
empty_grouping_set:
      '(' ')' { $$ = N(@$, GroupingSet, 1, nullptr); }
    ;
rollup_clause:
      ROLLUP '(' expr_list ')' { $$ = N(@$, GroupingSet, 2, $3); }
    ;
cube_clause:
      CUBE '(' expr_list ')' { $$ = N(@$, GroupingSet, 0, $3); }
    ;
grouping_sets_clause:
      GROUPING SETS '(' group_by_list ')' { $$ = N(@$, GroupingSet, 3, $4); }
    ;
having_clause:
      HAVING a_expr { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
for_locking_clause:
      for_locking_items
    | FOR READ ONLY { $$ = nullptr; }
    ;
opt_for_locking_clause:
      for_locking_clause
    | %empty { $$ = nullptr; }
    ;
for_locking_items:
      for_locking_item { $$ = makeList(@$, $1); }
    | for_locking_items for_locking_item { $$ = appendList(@$, $1, $2); }
    ;
for_locking_item:
      for_locking_strength locked_rels_list opt_nowait_or_skip { $$ = N(@$, Locking, 0, $1, $2, $3); }
    ;
for_locking_strength:
      FOR UPDATE { $$ = N(@$, LockingStrength, 3); }
    | FOR NO KEY UPDATE { $$ = N(@$, LockingStrength, 1); }
    | FOR SHARE { $$ = N(@$, LockingStrength, 2); }
    | FOR KEY SHARE { $$ = N(@$, LockingStrength, 0); }
    ;
locked_rels_list:
      OF qualified_name_list { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
values_clause:
      VALUES '(' expr_list ')' { $$ = makeList(@$, $3); }
    | values_clause ',' '(' expr_list ')' { $$ = appendList(@$, $1, $4); }
    ;
from_clause:
      FROM from_list { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
from_list:
      table_ref { $$ = makeList(@$, $1); }
    | from_list ',' table_ref { $$ = appendList(@$, $1, $3); }
    ;
table_ref:
      relation_expr opt_alias_clause { $$ = N(@$, TableRef, 5, $1, $2, nullptr); }
    | relation_expr opt_alias_clause tablesample_clause { $$ = N(@$, TableRef, 5, $1, $2, $3); }
    | func_table func_alias_clause { $$ = N(@$, TableRef, 0, $1, $2, nullptr); }
    | LATERAL func_table func_alias_clause { $$ = N(@$, TableRef, 2, $2, $3, nullptr); }
    | xmltable opt_alias_clause { $$ = N(@$, TableRef, 7, $1, $2, nullptr); }
    | LATERAL xmltable opt_alias_clause { $$ = N(@$, TableRef, 4, $2, $3, nullptr); }
    | select_with_parens opt_alias_clause { $$ = N(@$, TableRef, 6, $1, $2, nullptr); }
    | LATERAL select_with_parens opt_alias_clause { $$ = N(@$, TableRef, 3, $2, $3, nullptr); }
    | joined_table { $$ = N(@$, TableRef, 1, $1, nullptr, nullptr); }
    | '(' joined_table ')' alias_clause { $$ = N(@$, TableRef, 1, $2, $4, nullptr); }
    ;
joined_table:
      '(' joined_table ')' { $$ = $2; }
    | table_ref CROSS JOIN table_ref { $$ = N(@$, Join, 0, $1, $4, nullptr, nullptr); }
    | table_ref join_type JOIN table_ref join_qual { $$ = N(@$, Join, 2, $1, $4, $2, $5); }
    | table_ref JOIN table_ref join_qual { $$ = N(@$, Join, 2, $1, $3, nullptr, $4); }
    | table_ref NATURAL join_type JOIN table_ref { $$ = N(@$, Join, 1, $1, $5, $3, nullptr); }
    | table_ref NATURAL JOIN table_ref { $$ = N(@$, Join, 1, $1, $4, nullptr, nullptr); }
    ;
alias_clause:
      AS ColId '(' name_list ')' { $$ = N(@$, Alias, 0, $2, $4); }
    | AS ColId { $$ = N(@$, Alias, 0, $2, nullptr); }
    | ColId '(' name_list ')' { $$ = N(@$, Alias, 0, $1, $3); }
    | ColId { $$ = N(@$, Alias, 0, $1, nullptr); }
    ;
opt_alias_clause:
      alias_clause
    | %empty { $$ = nullptr; }
    ;
func_alias_clause:
      alias_clause { $$ = N(@$, FuncAlias, 0, $1, nullptr); }
    | AS '(' TableFuncElementList ')' { $$ = N(@$, FuncAlias, 0, nullptr, $3); }
    | AS ColId '(' TableFuncElementList ')' { $$ = N(@$, FuncAlias, 0, $2, $4); }
    | ColId '(' TableFuncElementList ')' { $$ = N(@$, FuncAlias, 0, $1, $3); }
    | %empty { $$ = nullptr; }
    ;
join_type:
      FULL join_outer { $$ = N(@$, JoinType, 0); }
    | LEFT join_outer { $$ = N(@$, JoinType, 2); }
    | RIGHT join_outer { $$ = N(@$, JoinType, 3); }
    | INNER { $$ = N(@$, JoinType, 1); }
    ;
join_outer:
      OUTER
    | %empty { $$ = nullptr; }
    ;
join_qual:
      USING '(' name_list ')' { $$ = $3; }
    | ON a_expr { $$ = $2; }
    ;
relation_expr:
      qualified_name { $$ = N(@$, RelationExpr, 1, $1); }
    | qualified_name '*' { $$ = N(@$, RelationExpr, 0, $1); }
    | ONLY qualified_name { $$ = N(@$, RelationExpr, 2, $2); }
    | ONLY '(' qualified_name ')' { $$ = N(@$, RelationExpr, 2, $3); }
    ;
relation_expr_list:
      relation_expr { $$ = makeList(@$, $1); }
    | relation_expr_list ',' relation_expr { $$ = appendList(@$, $1, $3); }
    ;
relation_expr_opt_alias:
      relation_expr %prec UMINUS { $$ = N(@$, Alias, 0, nullptr, $1); }
    | relation_expr ColId { $$ = N(@$, Alias, 0, $2, $1); }
    | relation_expr AS ColId { $$ = N(@$, Alias, 0, $3, $1); }
    ;
tablesample_clause:
      TABLESAMPLE func_name '(' expr_list ')' opt_repeatable_clause { $$ = N(@$, TableSample, 0, $2, $4, $6); }
    ;
opt_repeatable_clause:
      REPEATABLE '(' a_expr ')' { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
func_table:
      func_expr_windowless opt_ordinality { $$ = N(@$, FuncTable, 0, $1, $2); }
    | ROWS FROM '(' rowsfrom_list ')' opt_ordinality { $$ = N(@$, FuncTable, 1, $4, $6); }
    ;
rowsfrom_item:
      func_expr_windowless opt_col_def_list { $$ = N(@$, RowsFromItem, 0, $1, $2); }
    ;
rowsfrom_list:
      rowsfrom_item { $$ = makeList(@$, $1); }
    | rowsfrom_list ',' rowsfrom_item { $$ = appendList(@$, $1, $3); }
    ;
opt_col_def_list:
      AS '(' TableFuncElementList ')' { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
opt_ordinality:
      WITH_LA ORDINALITY { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
where_clause:
      WHERE a_expr { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
where_or_current_clause:
      WHERE a_expr { $$ = $2; }
    | WHERE CURRENT OF cursor_name { $$ = N(@$, CurrentOf, 0, $4); }
    | %empty { $$ = nullptr; }
    ;
OptTableFuncElementList:
      TableFuncElementList
    | %empty { $$ = nullptr; }
    ;
TableFuncElementList:
      TableFuncElement { $$ = makeList(@$, $1); }
    | TableFuncElementList ',' TableFuncElement { $$ = appendList(@$, $1, $3); }
    ;
TableFuncElement:
      ColId Typename opt_collate_clause opt_not_null_clause { $$ = N(@$, ColumnDef, 0, $1, $3, $2, $4, nullptr); }
    ;
opt_not_null_clause:
      NOT NULL
    | %empty { $$ = nullptr; }
    ;
xmltable:
      XMLTABLE '(' c_expr xmlexists_argument COLUMNS xmltable_column_list ')' { $$ = N(@$, XmlTable, 0, $3, $4, $6, nullptr); }
    | XMLTABLE '(' XMLNAMESPACES '(' xml_namespace_list ')' ',' c_expr xmlexists_argument COLUMNS xmltable_column_list ')' { $$ = N(@$, XmlTable, 0, $8, $9, $11, $5); }
    ;
xmltable_column_list:
      xmltable_column_el { $$ = makeList(@$, $1); }
    | xmltable_column_list ',' xmltable_column_el { $$ = appendList(@$, $1, $3); }
    ;
xmltable_column_el:
      ColId Typename { $$ = N(@$, ColumnDef, 0, $1, nullptr, $2, nullptr, nullptr); }
    | ColId Typename xmltable_column_option_list { $$ = N(@$, ColumnDef, 0, $1, nullptr, $2, $3, nullptr); }
    | ColId FOR ORDINALITY { $$ = N(@$, ColumnDef, 0, $1, nullptr, nullptr, nullptr, nullptr); }
    ;
xmltable_column_option_list:
      xmltable_column_option_el { $$ = makeList(@$, $1); }
    | xmltable_column_option_list xmltable_column_option_el { $$ = appendList(@$, $1, $2); }
    ;
xmltable_column_option_el:
      identifier b_expr { $$ = N(@$, Constraint, 0, $1, $2, nullptr, nullptr, nullptr, nullptr); }
    | DEFAULT b_expr { $$ = N(@$, Constraint, 2, nullptr, $2, nullptr, nullptr, nullptr, nullptr); }
    | NOT NULL { $$ = N(@$, Constraint, 10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | NULL { $$ = N(@$, Constraint, 12, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    ;
xml_namespace_list:
      xml_namespace_el { $$ = makeList(@$, $1); }
    | xml_namespace_list ',' xml_namespace_el { $$ = appendList(@$, $1, $3); }
    ;
xml_namespace_el:
      b_expr AS ColLabel { $$ = N(@$, Target, 0, $3, nullptr, $1); }
    | DEFAULT b_expr { $$ = N(@$, Target, 0, nullptr, nullptr, $2); }
    ;
within_group_clause:
      WITHIN GROUP '(' sort_clause ')' { $$ = $4; }
    | %empty { $$ = nullptr; }
    ;
filter_clause:
      FILTER '(' WHERE a_expr ')' { $$ = $4; }
    | %empty { $$ = nullptr; }
    ;
window_clause:
      WINDOW window_definition_list { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
window_definition_list:
      window_definition { $$ = makeList(@$, $1); }
    | window_definition_list ',' window_definition { $$ = appendList(@$, $1, $3); }
    ;
window_definition:
      ColId AS window_specification { $$ = N(@$, WindowDef, 0, $1, $3, nullptr, nullptr, nullptr); }
    ;
over_clause:
      OVER window_specification { $$ = $2; }
    | OVER ColId { $$ = N(@$, WindowDef, 1, $2, nullptr, nullptr, nullptr, nullptr); }
    | %empty { $$ = nullptr; }
    ;
window_specification:
      '(' opt_existing_window_name opt_partition_clause opt_sort_clause opt_frame_clause ')' { $$ = N(@$, WindowDef, 2, $2, nullptr, $3, $4, $5); }
    ;
opt_existing_window_name:
      ColId
    | %empty %prec operator { $$ = nullptr; }
    ;
opt_partition_clause:
      PARTITION BY expr_list { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
opt_frame_clause:
      RANGE frame_extent opt_window_exclusion_clause { $$ = N(@$, WindowFrame, 1, $2, $3); }
    | ROWS frame_extent opt_window_exclusion_clause { $$ = N(@$, WindowFrame, 2, $2, $3); }
    | GROUPS frame_extent opt_window_exclusion_clause { $$ = N(@$, WindowFrame, 0, $2, $3); }
    | %empty { $$ = nullptr; }
    ;
frame_extent:
      frame_bound { $$ = N(@$, WindowFrameExtent, 1, $1, nullptr); }
    | BETWEEN frame_bound AND frame_bound { $$ = N(@$, WindowFrameExtent, 0, $2, $4); }
    ;
frame_bound:
      UNBOUNDED PRECEDING { $$ = N(@$, WindowFrameBound, 4, nullptr); }
    | UNBOUNDED FOLLOWING { $$ = N(@$, WindowFrameBound, 3, nullptr); }
    | CURRENT ROW { $$ = N(@$, WindowFrameBound, 0, nullptr); }
    | a_expr PRECEDING { $$ = N(@$, WindowFrameBound, 2, $1); }
    | a_expr FOLLOWING { $$ = N(@$, WindowFrameBound, 1, $1); }
    ;
opt_window_exclusion_clause:
      EXCLUDE CURRENT ROW { $$ = N(@$, WindowFrameExclude, 0); }
    | EXCLUDE GROUP { $$ = N(@$, WindowFrameExclude, 1); }
    | EXCLUDE TIES { $$ = N(@$, WindowFrameExclude, 2); }
    | EXCLUDE NO OTHERS { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
opt_target_list:
      target_list
    | %empty { $$ = nullptr; }
    ;
target_list:
      target_el { $$ = makeList(@$, $1); }
    | target_list ',' target_el { $$ = appendList(@$, $1, $3); }
    ;
target_el:
      a_expr AS ColLabel { $$ = N(@$, Target, 0, $3, nullptr, $1); }
    | a_expr identifier { $$ = N(@$, Target, 0, $2, nullptr, $1); }
    | a_expr { $$ = N(@$, Target, 0, nullptr, nullptr, $1); }
    | '*' { $$ = N(@$, Target, 0, nullptr, nullptr, nullptr); }
    ;
Typename:
      SimpleTypename opt_array_bounds { $$ = N(@$, TypeName, 1, $1, $2); }
    | SimpleTypename ARRAY '[' Iconst ']' { $$ = N(@$, TypeName, 0, $1, $4); }
    | SimpleTypename ARRAY { $$ = N(@$, TypeName, 0, $1, nullptr); }
    ;
opt_array_bounds:
      opt_array_bounds '[' ']' { $$ = appendList(@$, $1, $2); }
    | opt_array_bounds '[' Iconst ']' { $$ = appendList(@$, $1, $3); }
    | %empty { $$ = nullptr; }
    ;
SimpleTypename:
      GenericType
    | Numeric
    | Bit
    | Character
    | ConstDatetime
    | ConstInterval opt_interval { $$ = N(@$, Type, 10, $1, nullptr, $2); }
    | ConstInterval '(' Iconst ')' { $$ = N(@$, Type, 10, $1, nullptr, $3); }
    ;
ConstTypename:
      Numeric
    | ConstBit
    | ConstCharacter
    | ConstDatetime
    ;
GenericType:
      type_function_name opt_type_modifiers { $$ = N(@$, Type, 8, $1, nullptr, $2); }
    | type_function_name attrs opt_type_modifiers { $$ = N(@$, Type, 8, $1, $2, $3); }
    ;
opt_type_modifiers:
      '(' expr_list ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
Numeric:
      INT { $$ = N(@$, Type, 9, nullptr, nullptr, nullptr); }
    | INTEGER { $$ = N(@$, Type, 9, nullptr, nullptr, nullptr); }
    | SMALLINT { $$ = N(@$, Type, 13, nullptr, nullptr, nullptr); }
    | BIGINT { $$ = N(@$, Type, 0, nullptr, nullptr, nullptr); }
    | REAL { $$ = N(@$, Type, 12, nullptr, nullptr, nullptr); }
    | FLOAT opt_float { $$ = N(@$, Type, 7, $2, nullptr, nullptr); }
    | DOUBLE PRECISION { $$ = N(@$, Type, 6, nullptr, nullptr, nullptr); }
    | DECIMAL opt_type_modifiers { $$ = N(@$, Type, 5, nullptr, nullptr, $2); }
    | DEC opt_type_modifiers { $$ = N(@$, Type, 5, nullptr, nullptr, $2); }
    | NUMERIC opt_type_modifiers { $$ = N(@$, Type, 11, nullptr, nullptr, $2); }
    | BOOLEAN { $$ = N(@$, Type, 2, nullptr, nullptr, nullptr); }
    ;
opt_float:
      '(' Iconst ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
Bit:
      BitWithLength
    | BitWithoutLength
    ;
ConstBit:
      BitWithLength
    | BitWithoutLength { $$ = N(@$, Type, 4, $1, nullptr, nullptr); }
    ;
BitWithLength:
      BIT opt_varying '(' expr_list ')' { $$ = N(@$, Type, 1, $2, nullptr, $4); }
    ;
BitWithoutLength:
      BIT opt_varying { $$ = N(@$, Type, 1, $2, nullptr, nullptr); }
    ;
Character:
      CharacterWithLength
    | CharacterWithoutLength
    ;
ConstCharacter:
      CharacterWithLength
    | CharacterWithoutLength { $$ = N(@$, Type, 4, $1, nullptr, nullptr); }
    ;
CharacterWithLength:
      character '(' Iconst ')' { $$ = N(@$, Type, 4, $1, nullptr, $3); }
    ;
CharacterWithoutLength:
      character
    ;
character:
      CHARACTER opt_varying { $$ = N(@$, Type, 3, $2, nullptr, nullptr); }
    | CHAR opt_varying { $$ = N(@$, Type, 3, $2, nullptr, nullptr); }
    | VARCHAR { $$ = N(@$, Type, 3, $1, nullptr, nullptr); }
    | NATIONAL CHARACTER opt_varying { $$ = N(@$, Type, 3, $3, nullptr, nullptr); }
    | NATIONAL CHAR opt_varying { $$ = N(@$, Type, 3, $3, nullptr, nullptr); }
    | NCHAR opt_varying { $$ = N(@$, Type, 3, $2, nullptr, nullptr); }
    ;
opt_varying:
      VARYING
    | %empty { $$ = nullptr; }
    ;
ConstDatetime:
      TIMESTAMP '(' Iconst ')' opt_timezone { $$ = N(@$, Type, 15, nullptr, $5, $3); }
    | TIMESTAMP opt_timezone { $$ = N(@$, Type, 15, nullptr, $2, nullptr); }
    | TIME '(' Iconst ')' opt_timezone { $$ = N(@$, Type, 14, nullptr, $5, $3); }
    | TIME opt_timezone { $$ = N(@$, Type, 14, nullptr, $2, nullptr); }
    ;
ConstInterval:
      INTERVAL
    ;
opt_timezone:
      WITH_LA TIME ZONE { $$ = $2; }
    | WITHOUT TIME ZONE { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
opt_interval:
      YEAR { $$ = N(@$, IntervalSpec, 11, nullptr); }
    | MONTH { $$ = N(@$, IntervalSpec, 9, nullptr); }
    | DAY { $$ = N(@$, IntervalSpec, 0, nullptr); }
    | HOUR { $$ = N(@$, IntervalSpec, 4, nullptr); }
    | MINUTE { $$ = N(@$, IntervalSpec, 7, nullptr); }
    | interval_second
    | YEAR TO MONTH { $$ = N(@$, IntervalSpec, 12, nullptr); }
    | DAY TO HOUR { $$ = N(@$, IntervalSpec, 1, nullptr); }
    | DAY TO MINUTE { $$ = N(@$, IntervalSpec, 2, nullptr); }
    | DAY TO interval_second { $$ = N(@$, IntervalSpec, 3, $3); }
    | HOUR TO MINUTE { $$ = N(@$, IntervalSpec, 5, nullptr); }
    | HOUR TO interval_second { $$ = N(@$, IntervalSpec, 6, $3); }
    | MINUTE TO interval_second { $$ = N(@$, IntervalSpec, 8, $3); }
    | %empty { $$ = nullptr; }
    ;
interval_second:
      SECOND { $$ = N(@$, IntervalSpec, 10, nullptr); }
    | SECOND '(' Iconst ')' { $$ = N(@$, IntervalSpec, 10, $3); }
    ;
a_expr:
      c_expr
    | a_expr TYPECAST Typename { $$ = N(@$, TypeCast, 0, $1, $3); }
    | a_expr COLLATE any_name { $$ = N(@$, Collate, 0, $1, $3); }
    | a_expr AT TIME ZONE a_expr %prec AT { $$ = N(@$, BinaryExpression, 1, $1, $5, nullptr); }
    | '+' a_expr %prec UMINUS { $$ = N(@$, UnaryExpression, 15, $2, nullptr); }
    | '-' a_expr %prec UMINUS { $$ = N(@$, UnaryExpression, 11, $2, nullptr); }
    | a_expr '+' a_expr { $$ = N(@$, BinaryExpression, 25, $1, $3, nullptr); }
    | a_expr '-' a_expr { $$ = N(@$, BinaryExpression, 14, $1, $3, nullptr); }
    | a_expr '*' a_expr { $$ = N(@$, BinaryExpression, 16, $1, $3, nullptr); }
    | a_expr '/' a_expr { $$ = N(@$, BinaryExpression, 2, $1, $3, nullptr); }
    | a_expr '%' a_expr { $$ = N(@$, BinaryExpression, 15, $1, $3, nullptr); }
    | a_expr '^' a_expr { $$ = N(@$, BinaryExpression, 26, $1, $3, nullptr); }
    | a_expr '<' a_expr { $$ = N(@$, BinaryExpression, 11, $1, $3, nullptr); }
    | a_expr '>' a_expr { $$ = N(@$, BinaryExpression, 4, $1, $3, nullptr); }
    | a_expr '=' a_expr { $$ = N(@$, BinaryExpression, 3, $1, $3, nullptr); }
    | a_expr LESS_EQUALS a_expr { $$ = N(@$, BinaryExpression, 12, $1, $3, nullptr); }
    | a_expr GREATER_EQUALS a_expr { $$ = N(@$, BinaryExpression, 5, $1, $3, nullptr); }
    | a_expr NOT_EQUALS a_expr { $$ = N(@$, BinaryExpression, 17, $1, $3, nullptr); }
    | a_expr qual_Op a_expr %prec operator { $$ = N(@$, BinaryExpression, 22, $1, $3, $2); }
    | qual_Op a_expr %prec operator { $$ = N(@$, UnaryExpression, 13, $2, $1); }
    | a_expr qual_Op %prec POSTFIXOP { $$ = N(@$, UnaryExpression, 14, $1, $2); }
    | a_expr AND a_expr { $$ = N(@$, BinaryExpression, 0, $1, $3, nullptr); }
    | a_expr OR a_expr { $$ = N(@$, BinaryExpression, 23, $1, $3, nullptr); }
    | NOT a_expr { $$ = N(@$, UnaryExpression, 12, $2, nullptr); }
    | NOT_LA a_expr %prec NOT { $$ = N(@$, UnaryExpression, 12, $2, nullptr); }
    | a_expr LIKE a_expr { $$ = N(@$, BinaryExpression, 13, $1, $3, nullptr); }
    | a_expr LIKE a_expr ESCAPE a_expr %prec LIKE { $$ = N(@$, BinaryExpression, 13, $1, $3, $5); }
    | a_expr NOT_LA LIKE a_expr %prec NOT_LA { $$ = N(@$, BinaryExpression, 19, $1, $4, nullptr); }
    | a_expr NOT_LA LIKE a_expr ESCAPE a_expr %prec NOT_LA { $$ = N(@$, BinaryExpression, 19, $1, $4, $6); }
    | a_expr ILIKE a_expr { $$ = N(@$, BinaryExpression, 6, $1, $3, nullptr); }
    | a_expr ILIKE a_expr ESCAPE a_expr %prec ILIKE { $$ = N(@$, BinaryExpression, 6, $1, $3, $5); }
    | a_expr NOT_LA ILIKE a_expr %prec NOT_LA { $$ = N(@$, BinaryExpression, 18, $1, $4, nullptr); }
    | a_expr NOT_LA ILIKE a_expr ESCAPE a_expr %prec NOT_LA { $$ = N(@$, BinaryExpression, 18, $1, $4, $6); }
    | a_expr SIMILAR TO a_expr %prec SIMILAR { $$ = N(@$, BinaryExpression, 27, $1, $4, nullptr); }
    | a_expr SIMILAR TO a_expr ESCAPE a_expr %prec SIMILAR { $$ = N(@$, BinaryExpression, 27, $1, $4, $6); }
    | a_expr NOT_LA SIMILAR TO a_expr %prec NOT_LA { $$ = N(@$, BinaryExpression, 20, $1, $5, nullptr); }
    | a_expr NOT_LA SIMILAR TO a_expr ESCAPE a_expr %prec NOT_LA { $$ = N(@$, BinaryExpression, 20, $1, $5, $7); }
    | a_expr IS NULL %prec IS { $$ = N(@$, UnaryExpression, 8, $1, nullptr); }
    | a_expr ISNULL { $$ = N(@$, UnaryExpression, 8, $1, nullptr); }
    | a_expr IS NOT NULL %prec IS { $$ = N(@$, UnaryExpression, 5, $1, nullptr); }
    | a_expr NOTNULL { $$ = N(@$, UnaryExpression, 5, $1, nullptr); }
    | row OVERLAPS row { $$ = N(@$, BinaryExpression, 24, $1, $3, nullptr); }
    | a_expr IS TRUE %prec IS { $$ = N(@$, UnaryExpression, 9, $1, nullptr); }
    | a_expr IS NOT TRUE %prec IS { $$ = N(@$, UnaryExpression, 6, $1, nullptr); }
    | a_expr IS FALSE %prec IS { $$ = N(@$, UnaryExpression, 2, $1, nullptr); }
    | a_expr IS NOT FALSE %prec IS { $$ = N(@$, UnaryExpression, 4, $1, nullptr); }
    | a_expr IS UNKNOWN %prec IS { $$ = N(@$, UnaryExpression, 10, $1, nullptr); }
    | a_expr IS NOT UNKNOWN %prec IS { $$ = N(@$, UnaryExpression, 7, $1, nullptr); }
    | a_expr IS DISTINCT FROM a_expr %prec IS { $$ = N(@$, BinaryExpression, 7, $1, $5, nullptr); }
    | a_expr IS NOT DISTINCT FROM a_expr %prec IS { $$ = N(@$, BinaryExpression, 8, $1, $6, nullptr); }
    | a_expr IS OF '(' type_list ')' %prec IS { $$ = N(@$, BinaryExpression, 10, $1, $5, nullptr); }
    | a_expr IS NOT OF '(' type_list ')' %prec IS { $$ = N(@$, BinaryExpression, 9, $1, $6, nullptr); }
    | a_expr BETWEEN opt_asymmetric b_expr AND a_expr %prec BETWEEN { $$ = N(@$, TernaryExpression, 0, $1, $4, $6); }
    | a_expr NOT_LA BETWEEN opt_asymmetric b_expr AND a_expr %prec NOT_LA { $$ = N(@$, TernaryExpression, 2, $1, $5, $7); }
    | a_expr BETWEEN SYMMETRIC b_expr AND a_expr %prec BETWEEN { $$ = N(@$, TernaryExpression, 1, $1, $4, $6); }
    | a_expr NOT_LA BETWEEN SYMMETRIC b_expr AND a_expr %prec NOT_LA { $$ = N(@$, TernaryExpression, 3, $1, $5, $7); }
    | a_expr IN in_expr { $$ = N(@$, InExpression, 0, $1, $3, nullptr); }
    | a_expr NOT_LA IN in_expr %prec NOT_LA { $$ = N(@$, InExpression, 0, $1, $4, $2); }
    | a_expr subquery_Op sub_type select_with_parens %prec operator { $$ = N(@$, QuantifiedExpression, 0, $1, $2, $3, $4); }
    | a_expr subquery_Op sub_type '(' a_expr ')' %prec operator { $$ = N(@$, QuantifiedExpression, 1, $1, $2, $3, $5); }
    | UNIQUE select_with_parens { $$ = N(@$, SubqueryExpression, 3, $2, nullptr); }
    | a_expr IS DOCUMENT %prec IS { $$ = N(@$, UnaryExpression, 1, $1, nullptr); }
    | a_expr IS NOT DOCUMENT %prec IS { $$ = N(@$, UnaryExpression, 3, $1, nullptr); }
    | DEFAULT { $$ = N(@$, Literal, 3, nullptr, nullptr, nullptr, nullptr); }
    ;
b_expr:
      c_expr
    | b_expr TYPECAST Typename { $$ = N(@$, TypeCast, 0, $1, $3); }
    | '+' b_expr %prec UMINUS { $$ = N(@$, UnaryExpression, 15, $2, nullptr); }
    | '-' b_expr %prec UMINUS { $$ = N(@$, UnaryExpression, 11, $2, nullptr); }
    | b_expr '+' b_expr { $$ = N(@$, BinaryExpression, 25, $1, $3, nullptr); }
    | b_expr '-' b_expr { $$ = N(@$, BinaryExpression, 14, $1, $3, nullptr); }
    | b_expr '*' b_expr { $$ = N(@$, BinaryExpression, 16, $1, $3, nullptr); }
    | b_expr '/' b_expr { $$ = N(@$, BinaryExpression, 2, $1, $3, nullptr); }
    | b_expr '%' b_expr { $$ = N(@$, BinaryExpression, 15, $1, $3, nullptr); }
    | b_expr '^' b_expr { $$ = N(@$, BinaryExpression, 26, $1, $3, nullptr); }
    | b_expr '<' b_expr { $$ = N(@$, BinaryExpression, 11, $1, $3, nullptr); }
    | b_expr '>' b_expr { $$ = N(@$, BinaryExpression, 4, $1, $3, nullptr); }
    | b_expr '=' b_expr { $$ = N(@$, BinaryExpression, 3, $1, $3, nullptr); }
    | b_expr LESS_EQUALS b_expr { $$ = N(@$, BinaryExpression, 12, $1, $3, nullptr); }
    | b_expr GREATER_EQUALS b_expr { $$ = N(@$, BinaryExpression, 5, $1, $3, nullptr); }
    | b_expr NOT_EQUALS b_expr { $$ = N(@$, BinaryExpression, 17, $1, $3, nullptr); }
    | b_expr qual_Op b_expr %prec operator { $$ = N(@$, BinaryExpression, 22, $1, $3, $2); }
    | qual_Op b_expr %prec operator { $$ = N(@$, UnaryExpression, 13, $2, $1); }
    | b_expr qual_Op %prec POSTFIXOP { $$ = N(@$, UnaryExpression, 14, $1, $2); }
    | b_expr IS DISTINCT FROM b_expr %prec IS { $$ = N(@$, BinaryExpression, 7, $1, $5, nullptr); }
    | b_expr IS NOT DISTINCT FROM b_expr %prec IS { $$ = N(@$, BinaryExpression, 8, $1, $6, nullptr); }
    | b_expr IS OF '(' type_list ')' %prec IS { $$ = N(@$, BinaryExpression, 10, $1, $5, nullptr); }
    | b_expr IS NOT OF '(' type_list ')' %prec IS { $$ = N(@$, BinaryExpression, 9, $1, $6, nullptr); }
    | b_expr IS DOCUMENT %prec IS { $$ = N(@$, UnaryExpression, 1, $1, nullptr); }
    | b_expr IS NOT DOCUMENT %prec IS { $$ = N(@$, UnaryExpression, 3, $1, nullptr); }
    ;
c_expr:
      columnref
    | AexprConst
    | param opt_indirection { $$ = N(@$, ParamRef, 0, $1, $2); }
    | '(' a_expr ')' opt_indirection { $$ = N(@$, Indirection, 0, $2, $4); }
    | case_expr
    | func_expr
    | select_with_parens %prec UMINUS { $$ = N(@$, SubqueryExpression, 2, $1, nullptr); }
    | select_with_parens indirection { $$ = N(@$, SubqueryExpression, 2, $1, $2); }
    | EXISTS select_with_parens { $$ = N(@$, SubqueryExpression, 1, $2, nullptr); }
    | ARRAY select_with_parens { $$ = N(@$, SubqueryExpression, 0, $2, nullptr); }
    | ARRAY array_expr { $$ = N(@$, ArrayExpression, 0, $2); }
    | explicit_row { $$ = N(@$, RowExpression, 0, $1, nullptr); }
    | implicit_row
    | GROUPING '(' expr_list ')' { $$ = N(@$, GroupingFunc, 0, $3); }
    ;
func_application:
      func_name '(' ')' { $$ = N(@$, FunctionCall, 2, $1, nullptr, nullptr, nullptr); }
    | func_name '(' func_arg_list opt_sort_clause ')' { $$ = N(@$, FunctionCall, 2, $1, $3, nullptr, $4); }
    | func_name '(' VARIADIC func_arg_expr opt_sort_clause ')' { $$ = N(@$, FunctionCall, 4, $1, $4, nullptr, $5); }
    | func_name '(' func_arg_list ',' VARIADIC func_arg_expr opt_sort_clause ')' { $$ = N(@$, FunctionCall, 4, $1, $3, $6, $7); }
    | func_name '(' ALL func_arg_list opt_sort_clause ')' { $$ = N(@$, FunctionCall, 0, $1, $4, nullptr, $5); }
    | func_name '(' DISTINCT func_arg_list opt_sort_clause ')' { $$ = N(@$, FunctionCall, 1, $1, $4, nullptr, $5); }
    | func_name '(' '*' ')' { $$ = N(@$, FunctionCall, 3, $1, nullptr, nullptr, nullptr); }
    ;
func_expr:
      func_application within_group_clause filter_clause over_clause { $$ = N(@$, FunctionCallFilter, 0, $1, $2, $3, $4); }
    | func_expr_common_subexpr
    ;
func_expr_windowless:
      func_application
    | func_expr_common_subexpr
    ;
func_expr_common_subexpr:
      COLLATION FOR '(' a_expr ')' { $$ = N(@$, UnaryExpression, 0, $4, nullptr); }
    | CURRENT_DATE { $$ = N(@$, SystemParameter, 1, nullptr); }
    | CURRENT_TIME { $$ = N(@$, SystemParameter, 4, nullptr); }
    | CURRENT_TIME '(' Iconst ')' { $$ = N(@$, SystemParameter, 4, $3); }
    | CURRENT_TIMESTAMP { $$ = N(@$, SystemParameter, 5, nullptr); }
    | CURRENT_TIMESTAMP '(' Iconst ')' { $$ = N(@$, SystemParameter, 5, $3); }
    | LOCALTIME { $$ = N(@$, SystemParameter, 7, nullptr); }
    | LOCALTIME '(' Iconst ')' { $$ = N(@$, SystemParameter, 7, $3); }
    | LOCALTIMESTAMP { $$ = N(@$, SystemParameter, 8, nullptr); }
    | LOCALTIMESTAMP '(' Iconst ')' { $$ = N(@$, SystemParameter, 8, $3); }
    | CURRENT_ROLE { $$ = N(@$, SystemParameter, 2, nullptr); }
    | CURRENT_USER { $$ = N(@$, SystemParameter, 6, nullptr); }
    | SESSION_USER { $$ = N(@$, SystemParameter, 9, nullptr); }
    | USER { $$ = N(@$, SystemParameter, 10, nullptr); }
    | CURRENT_CATALOG { $$ = N(@$, SystemParameter, 0, nullptr); }
    | CURRENT_SCHEMA { $$ = N(@$, SystemParameter, 3, nullptr); }
    | CAST '(' a_expr AS Typename ')' { $$ = N(@$, TypeCast, 0, $3, $5); }
    | CAST '(' a_expr AS Typename OR NULL ')' { $$ = N(@$, TypeCast, 1, $3, $5); }
    | EXTRACT '(' extract_list ')' { $$ = N(@$, SQLFunction, 1, $3); }
    | OVERLAY '(' overlay_list ')' { $$ = N(@$, SQLFunction, 4, $3); }
    | POSITION '(' position_list ')' { $$ = N(@$, SQLFunction, 5, $3); }
    | SUBSTRING '(' substr_list ')' { $$ = N(@$, SQLFunction, 6, $3); }
    | TREAT '(' a_expr AS Typename ')' { $$ = N(@$, TypeCast, 2, $3, $5); }
    | TRIM '(' BOTH trim_list ')' { $$ = N(@$, SQLFunction, 7, $4); }
    | TRIM '(' LEADING trim_list ')' { $$ = N(@$, SQLFunction, 8, $4); }
    | TRIM '(' TRAILING trim_list ')' { $$ = N(@$, SQLFunction, 9, $4); }
    | TRIM '(' trim_list ')' { $$ = N(@$, SQLFunction, 7, $3); }
    | NULLIF '(' a_expr ',' a_expr ')' { $$ = N(@$, BinaryExpression, 21, $3, $5, nullptr); }
    | COALESCE '(' expr_list ')' { $$ = N(@$, SQLFunction, 0, $3); }
    | GREATEST '(' expr_list ')' { $$ = N(@$, SQLFunction, 2, $3); }
    | LEAST '(' expr_list ')' { $$ = N(@$, SQLFunction, 3, $3); }
    | XMLCONCAT '(' expr_list ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLELEMENT '(' NAME ColLabel ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLELEMENT '(' NAME ColLabel ',' xml_attributes ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLELEMENT '(' NAME ColLabel ',' expr_list ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLELEMENT '(' NAME ColLabel ',' xml_attributes ',' expr_list ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLEXISTS '(' c_expr xmlexists_argument ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLFOREST '(' xml_attribute_list ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLPARSE '(' document_or_content a_expr xml_whitespace_option ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLPI '(' NAME ColLabel ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLPI '(' NAME ColLabel ',' a_expr ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLROOT '(' a_expr ',' xml_root_version opt_xml_root_standalone ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    | XMLSERIALIZE '(' document_or_content a_expr AS SimpleTypename ')' { $$ = N(@$, SQLFunction, 10, nullptr); }
    ;
xml_root_version:
      VERSION a_expr { $$ = $2; }
    | VERSION NO VALUE { $$ = nullptr; }
    ;
opt_xml_root_standalone:
      ',' STANDALONE YES { $$ = $3; }
    | ',' STANDALONE NO { $$ = $3; }
    | ',' STANDALONE NO VALUE { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
xml_attributes:
      XMLATTRIBUTES '(' xml_attribute_list ')' { $$ = $3; }
    ;
xml_attribute_list:
      xml_attribute_el { $$ = makeList(@$, $1); }
    | xml_attribute_list ',' xml_attribute_el { $$ = appendList(@$, $1, $3); }
    ;
xml_attribute_el:
      a_expr AS ColLabel { $$ = N(@$, Target, 0, $3, nullptr, $1); }
    | a_expr { $$ = N(@$, Target, 0, nullptr, nullptr, $1); }
    ;
document_or_content:
      DOCUMENT
    | CONTENT { $$ = nullptr; }
    ;
xml_whitespace_option:
      PRESERVE WHITESPACE { $$ = $2; }
    | STRIP WHITESPACE { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
xmlexists_argument:
      PASSING c_expr { $$ = $2; }
    | PASSING c_expr BY REF { $$ = $2; }
    | PASSING BY REF c_expr { $$ = $4; }
    | PASSING BY REF c_expr BY REF { $$ = $4; }
    ;
row:
      ROW '(' expr_list ')' { $$ = N(@$, RowExpression, 0, $3, nullptr); }
    | ROW '(' ')' { $$ = N(@$, RowExpression, 0, nullptr, nullptr); }
    | '(' expr_list ',' a_expr ')' { $$ = N(@$, RowExpression, 0, $2, $4); }
    ;
explicit_row:
      ROW '(' expr_list ')' { $$ = $3; }
    | ROW '(' ')' { $$ = nullptr; }
    ;
implicit_row:
      '(' expr_list ',' a_expr ')' { $$ = N(@$, RowExpression, 1, $2, $4); }
    ;
sub_type:
      ANY { $$ = nullptr; }
    | SOME { $$ = nullptr; }
    | ALL
    ;
all_Op:
      operator
    | MathOp
    ;
MathOp:
      '+' { $$ = N(@$, MathOp, 10); }
    | '-' { $$ = N(@$, MathOp, 6); }
    | '*' { $$ = N(@$, MathOp, 8); }
    | '/' { $$ = N(@$, MathOp, 0); }
    | '%' { $$ = N(@$, MathOp, 7); }
    | '^' { $$ = N(@$, MathOp, 11); }
    | '<' { $$ = N(@$, MathOp, 4); }
    | '>' { $$ = N(@$, MathOp, 2); }
    | '=' { $$ = N(@$, MathOp, 1); }
    | LESS_EQUALS { $$ = N(@$, MathOp, 5); }
    | GREATER_EQUALS { $$ = N(@$, MathOp, 3); }
    | NOT_EQUALS { $$ = N(@$, MathOp, 9); }
    ;
qual_Op:
      operator
    | OPERATOR '(' any_operator ')' { $$ = $3; }
    ;
qual_all_Op:
      all_Op
    | OPERATOR '(' any_operator ')' { $$ = $3; }
    ;
subquery_Op:
      all_Op
    | OPERATOR '(' any_operator ')' { $$ = $3; }
    | LIKE { $$ = N(@$, SubqueryOp, 1); }
    | NOT_LA LIKE { $$ = N(@$, SubqueryOp, 3); }
    | ILIKE { $$ = N(@$, SubqueryOp, 0); }
    | NOT_LA ILIKE { $$ = N(@$, SubqueryOp, 2); }
    ;
expr_list:
      a_expr { $$ = makeList(@$, $1); }
    | expr_list ',' a_expr { $$ = appendList(@$, $1, $3); }
    ;
func_arg_list:
      func_arg { $$ = makeList(@$, $1); }
    | func_arg_list ',' func_arg { $$ = appendList(@$, $1, $3); }
    ;
table_arg:
      TABLE '(' relation_expr ')' { $$ = N(@$, TableArg, 1, $3); }
    | TABLE select_with_parens { $$ = N(@$, TableArg, 0, $2); }
    ;
func_arg_expr:
      a_expr
    | table_arg
    ;
func_arg:
      func_arg_expr
    | param_name COLON_EQUALS func_arg_expr { $$ = N(@$, NamedArg, 0, $1, $3); }
    | param_name EQUALS_GREATER func_arg_expr { $$ = N(@$, NamedArg, 0, $1, $3); }
    ;
type_list:
      Typename { $$ = makeList(@$, $1); }
    | type_list ',' Typename { $$ = appendList(@$, $1, $3); }
    ;
array_expr:
      '[' expr_list ']' { $$ = $2; }
    | '[' array_expr_list ']' { $$ = $2; }
    | '[' ']' { $$ = nullptr; }
    ;
array_expr_list:
      array_expr { $$ = makeList(@$, $1); }
    | array_expr_list ',' array_expr { $$ = appendList(@$, $1, $3); }
    ;
extract_list:
      extract_arg FROM a_expr { $$ = N(@$, ExtractList, 0, $1, $3); }
    | %empty { $$ = nullptr; }
    ;
extract_arg:
      identifier { $$ = N(@$, ExtractArg, 1, $1); }
    | YEAR { $$ = N(@$, ExtractArg, 6, nullptr); }
    | MONTH { $$ = N(@$, ExtractArg, 4, nullptr); }
    | DAY { $$ = N(@$, ExtractArg, 0, nullptr); }
    | HOUR { $$ = N(@$, ExtractArg, 2, nullptr); }
    | MINUTE { $$ = N(@$, ExtractArg, 3, nullptr); }
    | SECOND { $$ = N(@$, ExtractArg, 5, nullptr); }
    | Sconst { $$ = N(@$, ExtractArg, 1, $1); }
    ;
overlay_list:
      a_expr overlay_placing substr_from substr_for { $$ = N(@$, OverlayList, 0, $1, $2, $3, $4); }
    | a_expr overlay_placing substr_from { $$ = N(@$, OverlayList, 0, $1, $2, $3, nullptr); }
    ;
overlay_placing:
      PLACING a_expr { $$ = $2; }
    ;
position_list:
      b_expr IN b_expr { $$ = N(@$, PositionList, 0, $1, $3); }
    | %empty { $$ = nullptr; }
    ;
substr_list:
      a_expr substr_from substr_for { $$ = N(@$, SubstringList, 0, $1, $2, $3); }
    | a_expr substr_for substr_from { $$ = N(@$, SubstringList, 0, $1, $3, $2); }
    | a_expr substr_from { $$ = N(@$, SubstringList, 0, $1, $2, nullptr); }
    | a_expr substr_for { $$ = N(@$, SubstringList, 0, $1, nullptr, $2); }
    | expr_list { $$ = N(@$, SubstringList, 0, $1, nullptr, nullptr); }
    | %empty { $$ = nullptr; }
    ;
substr_from:
      FROM a_expr { $$ = $2; }
    ;
substr_for:
      FOR a_expr { $$ = $2; }
    ;
trim_list:
      a_expr FROM expr_list { $$ = N(@$, TrimExpr, 0, $1, $3); }
    | FROM expr_list { $$ = N(@$, TrimExpr, 0, nullptr, $2); }
    | expr_list { $$ = N(@$, TrimExpr, 0, nullptr, $1); }
    ;
in_expr:
      select_with_parens { $$ = N(@$, InExpression, 0, $1, nullptr, nullptr); }
    | '(' expr_list ')' { $$ = N(@$, InExpression, 0, nullptr, $2, nullptr); }
    ;
case_expr:
      CASE case_arg when_clause_list case_default END { $$ = N(@$, Case, 0, $2, $3, $4); }
    ;
when_clause_list:
      when_clause { $$ = makeList(@$, $1); }
    | when_clause_list when_clause { $$ = appendList(@$, $1, $2); }
    ;
when_clause:
      WHEN a_expr THEN a_expr { $$ = N(@$, CaseCase, 0, $2, $4); }
    ;
case_default:
      ELSE a_expr { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
case_arg:
      a_expr
    | %empty { $$ = nullptr; }
    ;
columnref:
      ColId { $$ = N(@$, ColumnRef, 0, $1, nullptr); }
    | ColId indirection { $$ = N(@$, ColumnRef, 0, $1, $2); }
    ;
indirection_el:
      '.' attr_name { $$ = N(@$, IndirectionElement, 1, $2, nullptr); }
    | '.' '*' { $$ = N(@$, IndirectionElement, 2, nullptr, nullptr); }
    | '[' a_expr ']' { $$ = N(@$, IndirectionElement, 0, $2, nullptr); }
    | '[' opt_slice_bound ':' opt_slice_bound ']' { $$ = N(@$, IndirectionElement, 3, $2, $4); }
    ;
opt_slice_bound:
      a_expr
    | %empty { $$ = nullptr; }
    ;
indirection:
      indirection_el { $$ = makeList(@$, $1); }
    | indirection indirection_el { $$ = appendList(@$, $1, $2); }
    ;
opt_indirection:
      %empty { $$ = nullptr; }
    | opt_indirection indirection_el { $$ = appendList(@$, $1, $2); }
    ;
opt_asymmetric:
      ASYMMETRIC
    | %empty { $$ = nullptr; }
    ;
AexprConst:
      Iconst { $$ = N(@$, Literal, 8, nullptr, $1, nullptr, nullptr); }
    | floatliteral { $$ = N(@$, Literal, 5, nullptr, $1, nullptr, nullptr); }
    | Sconst { $$ = N(@$, Literal, 10, nullptr, $1, nullptr, nullptr); }
    | bitstringliteral { $$ = N(@$, Literal, 0, nullptr, $1, nullptr, nullptr); }
    | hexstringliteral { $$ = N(@$, Literal, 7, nullptr, $1, nullptr, nullptr); }
    | func_name Sconst { $$ = N(@$, Literal, 6, $1, $2, nullptr, nullptr); }
    | func_name '(' func_arg_list opt_sort_clause ')' Sconst { $$ = N(@$, Literal, 6, $1, $6, $3, $4); }
    | ConstTypename Sconst { $$ = N(@$, Literal, 2, $1, $2, nullptr, nullptr); }
    | ConstInterval Sconst opt_interval { $$ = N(@$, Literal, 1, $3, $2, nullptr, nullptr); }
    | ConstInterval '(' Iconst ')' Sconst { $$ = N(@$, Literal, 1, nullptr, $5, $3, nullptr); }
    | TRUE { $$ = N(@$, Literal, 11, nullptr, nullptr, nullptr, nullptr); }
    | FALSE { $$ = N(@$, Literal, 4, nullptr, nullptr, nullptr, nullptr); }
    | NULL { $$ = N(@$, Literal, 9, nullptr, nullptr, nullptr, nullptr); }
    ;
VariableSetStmt:
      SET set_rest { $$ = N(@$, SetVariable, 1, $2); }
    | SET LOCAL set_rest { $$ = N(@$, SetVariable, 0, $3); }
    | SET SESSION set_rest { $$ = N(@$, SetVariable, 1, $3); }
    ;
set_rest:
      TRANSACTION transaction_mode_list { $$ = N(@$, SetVariableAction, 11, nullptr, $2); }
    | SESSION CHARACTERISTICS AS TRANSACTION transaction_mode_list { $$ = N(@$, SetVariableAction, 5, nullptr, $5); }
    | set_rest_more
    ;
generic_set:
      var_name TO var_list { $$ = N(@$, SetVariableAction, 6, $1, $3); }
    | var_name '=' var_list { $$ = N(@$, SetVariableAction, 6, $1, $3); }
    | var_name TO DEFAULT { $$ = N(@$, SetVariableAction, 8, $1, nullptr); }
    | var_name '=' DEFAULT { $$ = N(@$, SetVariableAction, 8, $1, nullptr); }
    ;
set_rest_more:
      generic_set
    | var_name FROM CURRENT { $$ = N(@$, SetVariableAction, 7, $1, nullptr); }
    | TIME ZONE zone_value { $$ = N(@$, SetVariableAction, 10, nullptr, $3); }
    | CATALOG Sconst { $$ = N(@$, SetVariableAction, 1, nullptr, $2); }
    | SCHEMA Sconst { $$ = N(@$, SetVariableAction, 4, nullptr, $2); }
    | NAMES opt_encoding { $$ = N(@$, SetVariableAction, 2, nullptr, $2); }
    | ROLE NonReservedWord_or_Sconst { $$ = N(@$, SetVariableAction, 3, nullptr, $2); }
    | SESSION AUTHORIZATION NonReservedWord_or_Sconst { $$ = N(@$, SetVariableAction, 0, nullptr, $3); }
    | SESSION AUTHORIZATION DEFAULT { $$ = N(@$, SetVariableAction, 0, nullptr, nullptr); }
    | XML OPTION document_or_content { $$ = N(@$, SetVariableAction, 12, nullptr, $3); }
    | TRANSACTION SNAPSHOT Sconst { $$ = N(@$, SetVariableAction, 9, nullptr, $3); }
    ;
var_name:
      ColId { $$ = makeList(@$, $1); }
    | var_name '.' ColId { $$ = appendList(@$, $1, $3); }
    ;
var_list:
      var_value { $$ = makeList(@$, $1); }
    | var_list ',' var_value { $$ = appendList(@$, $1, $3); }
    ;
var_value:
      opt_boolean_or_string
    | NumericOnly
    ;
iso_level:
      READ UNCOMMITTED { $$ = N(@$, IsoLevel, 1); }
    | READ COMMITTED { $$ = N(@$, IsoLevel, 0); }
    | REPEATABLE READ { $$ = N(@$, IsoLevel, 2); }
    | SERIALIZABLE { $$ = N(@$, IsoLevel, 3); }
    ;
opt_boolean_or_string:
      TRUE { $$ = N(@$, Literal, 11, nullptr, nullptr, nullptr, nullptr); }
    | FALSE { $$ = N(@$, Literal, 4, nullptr, nullptr, nullptr, nullptr); }
    | ON { $$ = N(@$, Literal, 11, nullptr, nullptr, nullptr, nullptr); }
    | NonReservedWord_or_Sconst
    ;
zone_value:
      Sconst { $$ = N(@$, ZoneValue, 2, $1, nullptr, nullptr); }
    | identifier { $$ = N(@$, ZoneValue, 2, $1, nullptr, nullptr); }
    | ConstInterval Sconst opt_interval { $$ = N(@$, ZoneValue, 0, $1, $2, $3); }
    | ConstInterval '(' Iconst ')' Sconst { $$ = N(@$, ZoneValue, 0, $1, $5, $3); }
    | NumericOnly { $$ = N(@$, ZoneValue, 1, $1, nullptr, nullptr); }
    | DEFAULT { $$ = nullptr; }
    | LOCAL { $$ = nullptr; }
    ;
opt_encoding:
      Sconst
    | DEFAULT { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
NonReservedWord_or_Sconst:
      NonReservedWord
    | Sconst
    ;
VariableResetStmt:
      RESET reset_rest { $$ = $2; }
    ;
reset_rest:
      generic_reset
    | TIME ZONE { $$ = N(@$, ResetVariable, 2, nullptr); }
    | TRANSACTION ISOLATION LEVEL { $$ = N(@$, ResetVariable, 3, nullptr); }
    | SESSION AUTHORIZATION { $$ = N(@$, ResetVariable, 1, nullptr); }
    ;
generic_reset:
      var_name { $$ = N(@$, ResetVariable, 4, $1); }
    | ALL { $$ = N(@$, ResetVariable, 0, nullptr); }
    ;
SetResetClause:
      SET set_rest { $$ = N(@$, SetVariable, 1, $2); }
    | VariableResetStmt
    ;
FunctionSetResetClause:
      SET set_rest_more { $$ = N(@$, SetVariable, 1, $2); }
    | VariableResetStmt
    ;
VariableShowStmt:
      SHOW var_name { $$ = N(@$, ShowVariable, 4, $2); }
    | SHOW TIME ZONE { $$ = N(@$, ShowVariable, 2, nullptr); }
    | SHOW TRANSACTION ISOLATION LEVEL { $$ = N(@$, ShowVariable, 3, nullptr); }
    | SHOW SESSION AUTHORIZATION { $$ = N(@$, ShowVariable, 1, nullptr); }
    | SHOW ALL { $$ = N(@$, ShowVariable, 0, nullptr); }
    ;
ConstraintsSetStmt:
      SET CONSTRAINTS constraints_set_list constraints_set_mode { $$ = N(@$, SetConstraints, 0, $3, $4); }
    ;
constraints_set_list:
      ALL { $$ = nullptr; }
    | qualified_name_list
    ;
constraints_set_mode:
      DEFERRED
    | IMMEDIATE { $$ = nullptr; }
    ;
CheckPointStmt:
      CHECKPOINT { $$ = N(@$, Checkpoint, 0); }
    ;
DiscardStmt:
      DISCARD ALL { $$ = N(@$, Discard, 0); }
    | DISCARD TEMP { $$ = N(@$, Discard, 3); }
    | DISCARD TEMPORARY { $$ = N(@$, Discard, 3); }
    | DISCARD PLANS { $$ = N(@$, Discard, 1); }
    | DISCARD SEQUENCES { $$ = N(@$, Discard, 2); }
    ;
ClosePortalStmt:
      CLOSE cursor_name { $$ = N(@$, ClosePortal, 0, $2); }
    | CLOSE ALL { $$ = N(@$, ClosePortal, 0, nullptr); }
    ;
CopyStmt:
      COPY opt_binary qualified_name opt_column_list opt_oids copy_from opt_program copy_file_name copy_delimiter opt_with copy_options { $$ = N(@$, Copy, 0, $2, $3, $4, $5, $6, $7, $8, $9, $11, nullptr); }
    | COPY '(' PreparableStmt ')' TO opt_program copy_file_name opt_with copy_options { $$ = N(@$, Copy, 0, nullptr, nullptr, nullptr, nullptr, nullptr, $6, $7, nullptr, $9, $3); }
    ;
copy_from:
      FROM
    | TO { $$ = nullptr; }
    ;
opt_program:
      PROGRAM
    | %empty { $$ = nullptr; }
    ;
copy_file_name:
      Sconst
    | STDIN { $$ = nullptr; }
    | STDOUT { $$ = nullptr; }
    ;
copy_options:
      copy_opt_list
    | '(' copy_generic_opt_list ')' { $$ = $2; }
    ;
copy_opt_list:
      copy_opt_list copy_opt_item { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
copy_opt_item:
      BINARY { $$ = N(@$, CopyOption, 0, nullptr, nullptr); }
    | OIDS { $$ = N(@$, CopyOption, 12, nullptr, nullptr); }
    | FREEZE { $$ = N(@$, CopyOption, 8, nullptr, nullptr); }
    | DELIMITER opt_as Sconst { $$ = N(@$, CopyOption, 2, nullptr, $3); }
    | NULL opt_as Sconst { $$ = N(@$, CopyOption, 11, nullptr, $3); }
    | CSV { $$ = N(@$, CopyOption, 1, nullptr, nullptr); }
    | HEADER { $$ = N(@$, CopyOption, 10, nullptr, nullptr); }
    | QUOTE opt_as Sconst { $$ = N(@$, CopyOption, 13, nullptr, $3); }
    | ESCAPE opt_as Sconst { $$ = N(@$, CopyOption, 4, nullptr, $3); }
    | FORCE QUOTE columnList { $$ = N(@$, CopyOption, 7, nullptr, $3); }
    | FORCE QUOTE '*' { $$ = N(@$, CopyOption, 7, nullptr, nullptr); }
    | FORCE NOT NULL columnList { $$ = N(@$, CopyOption, 5, nullptr, $4); }
    | FORCE NULL columnList { $$ = N(@$, CopyOption, 6, nullptr, $3); }
    | ENCODING Sconst { $$ = N(@$, CopyOption, 3, nullptr, $2); }
    ;
opt_binary:
      BINARY
    | %empty { $$ = nullptr; }
    ;
opt_oids:
      WITH OIDS
    | %empty { $$ = nullptr; }
    ;
copy_delimiter:
      opt_using DELIMITERS Sconst { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
opt_using:
      USING
    | %empty { $$ = nullptr; }
    ;
copy_generic_opt_list:
      copy_generic_opt_elem { $$ = makeList(@$, $1); }
    | copy_generic_opt_list ',' copy_generic_opt_elem { $$ = appendList(@$, $1, $3); }
    ;
copy_generic_opt_elem:
      ColLabel copy_generic_opt_arg { $$ = N(@$, CopyOption, 9, $1, $2); }
    ;
copy_generic_opt_arg:
      opt_boolean_or_string
    | NumericOnly
    | '*'
    | '(' copy_generic_opt_arg_list ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
copy_generic_opt_arg_list:
      copy_generic_opt_arg_list_item { $$ = makeList(@$, $1); }
    | copy_generic_opt_arg_list ',' copy_generic_opt_arg_list_item { $$ = appendList(@$, $1, $3); }
    ;
copy_generic_opt_arg_list_item:
      opt_boolean_or_string
    ;
TruncateStmt:
      TRUNCATE opt_table relation_expr_list opt_restart_seqs opt_drop_behavior { $$ = N(@$, Truncate, 0, $3, $4, $5); }
    ;
opt_restart_seqs:
      CONTINUE IDENTITY { $$ = nullptr; }
    | RESTART IDENTITY
    | %empty { $$ = nullptr; }
    ;
FetchStmt:
      FETCH fetch_args { $$ = N(@$, Fetch, 0, $2); }
    | MOVE fetch_args { $$ = N(@$, Fetch, 1, $2); }
    ;
fetch_args:
      cursor_name { $$ = N(@$, FetchArg, 5, $1, nullptr); }
    | from_in cursor_name { $$ = N(@$, FetchArg, 5, $2, nullptr); }
    | NEXT opt_from_in cursor_name { $$ = N(@$, FetchArg, 5, $3, nullptr); }
    | PRIOR opt_from_in cursor_name { $$ = N(@$, FetchArg, 2, $3, nullptr); }
    | FIRST opt_from_in cursor_name { $$ = N(@$, FetchArg, 4, $3, nullptr); }
    | LAST opt_from_in cursor_name { $$ = N(@$, FetchArg, 7, $3, nullptr); }
    | ABSOLUTE SignedIconst opt_from_in cursor_name { $$ = N(@$, FetchArg, 0, $4, $2); }
    | RELATIVE SignedIconst opt_from_in cursor_name { $$ = N(@$, FetchArg, 8, $4, $2); }
    | SignedIconst opt_from_in cursor_name { $$ = N(@$, FetchArg, 5, $3, $1); }
    | ALL opt_from_in cursor_name { $$ = N(@$, FetchArg, 1, $3, nullptr); }
    | FORWARD opt_from_in cursor_name { $$ = N(@$, FetchArg, 5, $3, nullptr); }
    | FORWARD SignedIconst opt_from_in cursor_name { $$ = N(@$, FetchArg, 5, $4, $2); }
    | FORWARD ALL opt_from_in cursor_name { $$ = N(@$, FetchArg, 6, $4, nullptr); }
    | BACKWARD opt_from_in cursor_name { $$ = N(@$, FetchArg, 2, $3, nullptr); }
    | BACKWARD SignedIconst opt_from_in cursor_name { $$ = N(@$, FetchArg, 2, $4, $2); }
    | BACKWARD ALL opt_from_in cursor_name { $$ = N(@$, FetchArg, 3, $4, nullptr); }
    ;
from_in:
      FROM
    | IN
    ;
opt_from_in:
      from_in
    | %empty { $$ = nullptr; }
    ;
DoStmt:
      DO dostmt_opt_list { $$ = N(@$, Do, 0, $2); }
    ;
dostmt_opt_list:
      dostmt_opt_item { $$ = makeList(@$, $1); }
    | dostmt_opt_list dostmt_opt_item { $$ = appendList(@$, $1, $2); }
    ;
dostmt_opt_item:
      Sconst { $$ = N(@$, DoItem, 0, $1); }
    | LANGUAGE NonReservedWord_or_Sconst { $$ = N(@$, DoItem, 1, $2); }
    ;
ReindexStmt:
      REINDEX reindex_target_type qualified_name { $$ = N(@$, Reindex, 0, $2, nullptr, $3, nullptr); }
    | REINDEX reindex_target_multitable name { $$ = N(@$, Reindex, 0, $2, $3, nullptr, nullptr); }
    | REINDEX '(' reindex_option_list ')' reindex_target_type qualified_name { $$ = N(@$, Reindex, 0, $5, nullptr, $6, $3); }
    | REINDEX '(' reindex_option_list ')' reindex_target_multitable name { $$ = N(@$, Reindex, 0, $5, $6, nullptr, $3); }
    ;
reindex_target_type:
      INDEX { $$ = N(@$, ReindexTarget, 1); }
    | TABLE { $$ = N(@$, ReindexTarget, 4); }
    ;
reindex_target_multitable:
      SCHEMA { $$ = N(@$, ReindexTarget, 2); }
    | SYSTEM { $$ = N(@$, ReindexTarget, 3); }
    | DATABASE { $$ = N(@$, ReindexTarget, 0); }
    ;
reindex_option_list:
      reindex_option_elem { $$ = makeList(@$, $1); }
    | reindex_option_list ',' reindex_option_elem { $$ = appendList(@$, $1, $3); }
    ;
reindex_option_elem:
      VERBOSE
    ;
NotifyStmt:
      NOTIFY ColId notify_payload { $$ = N(@$, Notify, 0, $2, $3); }
    ;
notify_payload:
      ',' Sconst { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
ListenStmt:
      LISTEN ColId { $$ = N(@$, Listen, 0, $2); }
    ;
UnlistenStmt:
      UNLISTEN ColId { $$ = N(@$, Unlisten, 0, $2); }
    | UNLISTEN '*' { $$ = N(@$, Unlisten, 0, nullptr); }
    ;
TransactionStmt:
      ABORT opt_transaction { $$ = N(@$, Transaction, 5, nullptr); }
    | BEGIN opt_transaction transaction_mode_list_or_empty { $$ = N(@$, Transaction, 0, $3); }
    | START TRANSACTION transaction_mode_list_or_empty { $$ = N(@$, Transaction, 0, $3); }
    | COMMIT opt_transaction { $$ = N(@$, Transaction, 1, nullptr); }
    | END opt_transaction { $$ = N(@$, Transaction, 1, nullptr); }
    | ROLLBACK opt_transaction { $$ = N(@$, Transaction, 5, nullptr); }
    | SAVEPOINT ColId { $$ = N(@$, Transaction, 8, $2); }
    | RELEASE SAVEPOINT ColId { $$ = N(@$, Transaction, 4, $3); }
    | RELEASE ColId { $$ = N(@$, Transaction, 4, $2); }
    | ROLLBACK opt_transaction TO SAVEPOINT ColId { $$ = N(@$, Transaction, 7, $5); }
    | ROLLBACK opt_transaction TO ColId { $$ = N(@$, Transaction, 7, $4); }
    | PREPARE TRANSACTION Sconst { $$ = N(@$, Transaction, 3, nullptr); }
    | COMMIT PREPARED Sconst { $$ = N(@$, Transaction, 2, nullptr); }
    | ROLLBACK PREPARED Sconst { $$ = N(@$, Transaction, 6, nullptr); }
    ;
opt_transaction:
      WORK
    | TRANSACTION
    | %empty { $$ = nullptr; }
    ;
transaction_mode_item:
      ISOLATION LEVEL iso_level { $$ = N(@$, TransactionMode, 1, $3); }
    | READ ONLY { $$ = N(@$, TransactionMode, 3, nullptr); }
    | READ WRITE { $$ = N(@$, TransactionMode, 4, nullptr); }
    | DEFERRABLE { $$ = N(@$, TransactionMode, 0, nullptr); }
    | NOT DEFERRABLE { $$ = N(@$, TransactionMode, 2, nullptr); }
    ;
transaction_mode_list:
      transaction_mode_item { $$ = makeList(@$, $1); }
    | transaction_mode_list ',' transaction_mode_item { $$ = appendList(@$, $1, $3); }
    | transaction_mode_list transaction_mode_item { $$ = appendList(@$, $1, $2); }
    ;
transaction_mode_list_or_empty:
      transaction_mode_list
    | %empty { $$ = nullptr; }
    ;
LoadStmt:
      LOAD file_name { $$ = N(@$, Load, 0, $2); }
    ;
ClusterStmt:
      CLUSTER opt_verbose qualified_name cluster_index_specification { $$ = N(@$, Cluster, 0, $3, $4, $2); }
    | CLUSTER opt_verbose { $$ = N(@$, Cluster, 0, nullptr, nullptr, $2); }
    | CLUSTER opt_verbose index_name ON qualified_name { $$ = N(@$, Cluster, 0, $5, $3, $2); }
    ;
cluster_index_specification:
      USING index_name { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
VacuumStmt:
      VACUUM opt_full opt_freeze opt_verbose { $$ = N(@$, Vacuum, 0, $2, $3, $4, nullptr, nullptr, nullptr, nullptr); }
    | VACUUM opt_full opt_freeze opt_verbose qualified_name { $$ = N(@$, Vacuum, 0, $2, $3, $4, $5, nullptr, nullptr, nullptr); }
    | VACUUM opt_full opt_freeze opt_verbose AnalyzeStmt { $$ = N(@$, Vacuum, 0, $2, $3, $4, nullptr, nullptr, $5, nullptr); }
    | VACUUM '(' vacuum_option_list ')' { $$ = N(@$, Vacuum, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, $3); }
    | VACUUM '(' vacuum_option_list ')' qualified_name opt_name_list { $$ = N(@$, Vacuum, 0, nullptr, nullptr, nullptr, $5, $6, nullptr, $3); }
    ;
vacuum_option_list:
      vacuum_option_elem { $$ = makeList(@$, $1); }
    | vacuum_option_list ',' vacuum_option_elem { $$ = appendList(@$, $1, $3); }
    ;
vacuum_option_elem:
      analyze_keyword
    | VERBOSE
    | FREEZE
    | FULL
    | identifier
    ;
AnalyzeStmt:
      analyze_keyword opt_verbose { $$ = N(@$, Analyze, 0, $2, nullptr, nullptr); }
    | analyze_keyword opt_verbose qualified_name opt_name_list { $$ = N(@$, Analyze, 0, $2, $3, $4); }
    ;
analyze_keyword:
      ANALYZE
    | ANALYSE
    ;
opt_verbose:
      VERBOSE
    | %empty { $$ = nullptr; }
    ;
opt_full:
      FULL
    | %empty { $$ = nullptr; }
    ;
opt_freeze:
      FREEZE
    | %empty { $$ = nullptr; }
    ;
opt_name_list:
      '(' name_list ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
ExplainStmt:
      EXPLAIN ExplainableStmt { $$ = N(@$, Explain, 0, $2, nullptr, nullptr, nullptr); }
    | EXPLAIN analyze_keyword opt_verbose ExplainableStmt { $$ = N(@$, Explain, 0, $4, $2, $3, nullptr); }
    | EXPLAIN VERBOSE ExplainableStmt { $$ = N(@$, Explain, 0, $3, nullptr, $2, nullptr); }
    | EXPLAIN '(' explain_option_list ')' ExplainableStmt { $$ = N(@$, Explain, 0, $5, nullptr, nullptr, $3); }
    ;
ExplainableStmt:
      SelectStmt
    | InsertStmt
    | UpdateStmt
    | DeleteStmt
    | DeclareCursorStmt
    | CreateAsStmt
    | CreateMatViewStmt
    | RefreshMatViewStmt
    | ExecuteStmt
    ;
explain_option_list:
      explain_option_elem { $$ = makeList(@$, $1); }
    | explain_option_list ',' explain_option_elem { $$ = appendList(@$, $1, $3); }
    ;
explain_option_elem:
      explain_option_name explain_option_arg { $$ = N(@$, ExplainOption, 0, $1, $2); }
    ;
explain_option_name:
      NonReservedWord
    | analyze_keyword
    ;
explain_option_arg:
      opt_boolean_or_string
    | NumericOnly
    | %empty { $$ = nullptr; }
    ;
PrepareStmt:
      PREPARE name prep_type_clause AS PreparableStmt { $$ = N(@$, Prepare, 0, $2, $3, $5); }
    ;
prep_type_clause:
      '(' type_list ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
PreparableStmt:
      SelectStmt
    | InsertStmt
    | UpdateStmt
    | DeleteStmt
    ;
ExecuteStmt:
      EXECUTE name execute_param_clause { $$ = N(@$, Execute, 0, $2, $3); }
    | CREATE OptTemp TABLE create_as_target AS EXECUTE name execute_param_clause opt_with_data { $$ = N(@$, CreateTableAs, 0, $2, nullptr, $4, $7, $9, $8); }
    ;
execute_param_clause:
      '(' expr_list ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
DeallocateStmt:
      DEALLOCATE name { $$ = N(@$, Deallocate, 0, $2); }
    | DEALLOCATE PREPARE name { $$ = N(@$, Deallocate, 0, $3); }
    | DEALLOCATE ALL { $$ = N(@$, Deallocate, 0, nullptr); }
    | DEALLOCATE PREPARE ALL { $$ = N(@$, Deallocate, 0, nullptr); }
    ;
InsertStmt:
      opt_with_clause INSERT INTO insert_target insert_rest opt_on_conflict returning_clause { $$ = N(@$, Insert, 0, $4, $6, $7, $1, $5); }
    ;
insert_target:
      qualified_name { $$ = N(@$, InsertTarget, 0, $1, nullptr); }
    | qualified_name AS ColId { $$ = N(@$, InsertTarget, 0, $1, $3); }
    ;
insert_rest:
      SelectStmt { $$ = N(@$, InsertRest, 0, nullptr, $1); }
    | '(' insert_column_list ')' SelectStmt { $$ = N(@$, InsertRest, 0, $2, $4); }
    | DEFAULT VALUES { $$ = N(@$, InsertRest, 0, nullptr, nullptr); }
    ;
insert_column_list:
      insert_column_item { $$ = makeList(@$, $1); }
    | insert_column_list ',' insert_column_item { $$ = appendList(@$, $1, $3); }
    ;
insert_column_item:
      ColId opt_indirection { $$ = N(@$, Target, 0, $1, $2, nullptr); }
    ;
opt_on_conflict:
      ON CONFLICT opt_conf_expr DO UPDATE SET set_clause_list where_clause { $$ = N(@$, OnConflict, 1, $3, $7, $8); }
    | ON CONFLICT opt_conf_expr DO NOTHING { $$ = N(@$, OnConflict, 0, $3, nullptr, nullptr); }
    | %empty { $$ = nullptr; }
    ;
opt_conf_expr:
      '(' index_params ')' where_clause { $$ = N(@$, InferClause, 0, $2, $4, nullptr); }
    | ON CONSTRAINT name { $$ = N(@$, InferClause, 0, nullptr, nullptr, $3); }
    | %empty { $$ = nullptr; }
    ;
returning_clause:
      RETURNING target_list { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
DeleteStmt:
      opt_with_clause DELETE FROM relation_expr_opt_alias using_clause where_or_current_clause returning_clause { $$ = N(@$, Delete, 0, $4, $5, $6, $7, $1); }
    ;
using_clause:
      USING from_list { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
LockStmt:
      LOCK opt_table relation_expr_list opt_lock opt_nowait { $$ = N(@$, Lock, 0, $3, $4, $5); }
    ;
opt_lock:
      IN lock_type MODE { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
lock_type:
      ACCESS SHARE { $$ = N(@$, LockType, 1); }
    | ROW SHARE { $$ = N(@$, LockType, 4); }
    | ROW EXCLUSIVE { $$ = N(@$, LockType, 3); }
    | SHARE UPDATE EXCLUSIVE { $$ = N(@$, LockType, 7); }
    | SHARE { $$ = N(@$, LockType, 5); }
    | SHARE ROW EXCLUSIVE { $$ = N(@$, LockType, 6); }
    | EXCLUSIVE { $$ = N(@$, LockType, 2); }
    | ACCESS EXCLUSIVE { $$ = N(@$, LockType, 0); }
    ;
opt_nowait:
      NOWAIT
    | %empty { $$ = nullptr; }
    ;
opt_nowait_or_skip:
      NOWAIT { $$ = N(@$, LockWait, 1); }
    | SKIP LOCKED { $$ = N(@$, LockWait, 2); }
    | %empty { $$ = N(@$, LockWait, 0); }
    ;
UpdateStmt:
      opt_with_clause UPDATE relation_expr_opt_alias SET set_clause_list from_clause where_or_current_clause returning_clause { $$ = N(@$, Update, 0, $3, $5, $6, $7, $8, $1); }
    ;
set_clause_list:
      set_clause { $$ = makeList(@$, $1); }
    | set_clause_list ',' set_clause { $$ = appendList(@$, $1, $3); }
    ;
set_clause:
      set_target '=' a_expr { $$ = N(@$, SetClause, 1, $1, $3); }
    | '(' set_target_list ')' '=' a_expr { $$ = N(@$, SetClause, 0, $2, $5); }
    ;
set_target:
      ColId opt_indirection { $$ = N(@$, SetTarget, 0, $1, $2); }
    ;
set_target_list:
      set_target { $$ = makeList(@$, $1); }
    | set_target_list ',' set_target { $$ = appendList(@$, $1, $3); }
    ;
DeclareCursorStmt:
      DECLARE cursor_name cursor_options CURSOR opt_hold FOR SelectStmt { $$ = N(@$, DeclareCursor, 0, $2, $3, $5, $7); }
    ;
cursor_name:
      name
    ;
cursor_options:
      %empty { $$ = nullptr; }
    | cursor_options NO SCROLL { $$ = N(@$, CursorOption, 2, $1); }
    | cursor_options SCROLL { $$ = N(@$, CursorOption, 3, $1); }
    | cursor_options BINARY { $$ = N(@$, CursorOption, 0, $1); }
    | cursor_options INSENSITIVE { $$ = N(@$, CursorOption, 1, $1); }
    ;
opt_hold:
      %empty { $$ = nullptr; }
    | WITH HOLD { $$ = $2; }
    | WITHOUT HOLD { $$ = nullptr; }
    ;
CreateRoleStmt:
      CREATE ROLE RoleId opt_with OptRoleList { $$ = N(@$, CreateRole, 1, $3, $5); }
    ;
opt_with:
      WITH
    | WITH_LA
    | %empty { $$ = nullptr; }
    ;
OptRoleList:
      OptRoleList CreateOptRoleElem { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
AlterOptRoleList:
      AlterOptRoleList AlterOptRoleElem { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
AlterOptRoleElem:
      PASSWORD Sconst { $$ = N(@$, AlterRoleOption, 7, $2); }
    | PASSWORD NULL { $$ = N(@$, AlterRoleOption, 7, nullptr); }
    | ENCRYPTED PASSWORD Sconst { $$ = N(@$, AlterRoleOption, 2, $3); }
    | UNENCRYPTED PASSWORD Sconst { $$ = N(@$, AlterRoleOption, 9, $3); }
    | INHERIT { $$ = N(@$, AlterRoleOption, 5, nullptr); }
    | CONNECTION LIMIT SignedIconst { $$ = N(@$, AlterRoleOption, 1, $3); }
    | VALID UNTIL Sconst { $$ = N(@$, AlterRoleOption, 10, $3); }
    | USER role_list { $$ = N(@$, AlterRoleOption, 6, $2); }
    | identifier { $$ = N(@$, AlterRoleOption, 3, $1); }
    ;
CreateOptRoleElem:
      AlterOptRoleElem
    | SYSID Iconst { $$ = N(@$, AlterRoleOption, 8, $2); }
    | ADMIN role_list { $$ = N(@$, AlterRoleOption, 0, $2); }
    | ROLE role_list { $$ = N(@$, AlterRoleOption, 6, $2); }
    | IN ROLE role_list { $$ = N(@$, AlterRoleOption, 4, $3); }
    | IN GROUP role_list { $$ = N(@$, AlterRoleOption, 4, $3); }
    ;
CreateUserStmt:
      CREATE USER RoleId opt_with OptRoleList { $$ = N(@$, CreateRole, 1, $3, $5); }
    ;
AlterRoleStmt:
      ALTER ROLE RoleSpec opt_with AlterOptRoleList { $$ = N(@$, AlterRole, 0, $3, $5); }
    ;
opt_in_database:
      %empty { $$ = nullptr; }
    | IN DATABASE database_name { $$ = $3; }
    ;
AlterRoleSetStmt:
      ALTER ROLE RoleSpec opt_in_database SetResetClause { $$ = N(@$, AlterRoleSet, 0, $3, $4, $5); }
    | ALTER ROLE ALL opt_in_database SetResetClause { $$ = N(@$, AlterRoleSet, 0, nullptr, $4, $5); }
    ;
AlterUserStmt:
      ALTER USER RoleSpec opt_with AlterOptRoleList { $$ = N(@$, AlterRole, 1, $3, $5); }
    ;
AlterUserSetStmt:
      ALTER USER RoleSpec SetResetClause { $$ = N(@$, AlterRoleSet, 0, $3, nullptr, $4); }
    ;
DropRoleStmt:
      DROP ROLE role_list { $$ = N(@$, DropRole, 0, $3, nullptr); }
    | DROP ROLE IF EXISTS role_list { $$ = N(@$, DropRole, 0, $5, $3); }
    ;
DropUserStmt:
      DROP USER role_list { $$ = N(@$, DropRole, 0, $3, nullptr); }
    | DROP USER IF EXISTS role_list { $$ = N(@$, DropRole, 0, $5, $3); }
    ;
CreateGroupStmt:
      CREATE GROUP RoleId opt_with OptRoleList { $$ = N(@$, CreateRole, 0, $3, $5); }
    ;
AlterGroupStmt:
      ALTER GROUP RoleSpec add_drop USER role_list { $$ = N(@$, AlterGroup, 0, $3, $4, $6); }
    ;
add_drop:
      ADD
    | DROP { $$ = nullptr; }
    ;
DropGroupStmt:
      DROP GROUP role_list { $$ = N(@$, DropGroup, 0, $3, nullptr); }
    | DROP GROUP IF EXISTS role_list { $$ = N(@$, DropGroup, 0, $5, $3); }
    ;
CreateSchemaStmt:
      CREATE SCHEMA OptSchemaName AUTHORIZATION RoleSpec OptSchemaEltList { $$ = N(@$, CreateSchema, 0, $3, $5, $6, nullptr); }
    | CREATE SCHEMA ColId OptSchemaEltList { $$ = N(@$, CreateSchema, 0, $3, nullptr, $4, nullptr); }
    | CREATE SCHEMA IF NOT EXISTS OptSchemaName AUTHORIZATION RoleSpec OptSchemaEltList { $$ = N(@$, CreateSchema, 0, $6, $8, $9, $3); }
    | CREATE SCHEMA IF NOT EXISTS ColId OptSchemaEltList { $$ = N(@$, CreateSchema, 0, $6, nullptr, $7, $3); }
    ;
OptSchemaName:
      ColId
    | %empty { $$ = nullptr; }
    ;
OptSchemaEltList:
      OptSchemaEltList schema_stmt { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
schema_stmt:
      CreateStmt
    | IndexStmt
    | CreateSeqStmt
    | CreateTrigStmt
    | GrantStmt
    | ViewStmt
    ;
opt_drop_behavior:
      CASCADE
    | RESTRICT { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
opt_collate_clause:
      COLLATE any_name { $$ = N(@$, CollateClause, 0, $2); }
    | %empty { $$ = nullptr; }
    ;
reloptions:
      '(' reloption_list ')' { $$ = $2; }
    ;
opt_reloptions:
      WITH reloptions { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
reloption_list:
      reloption_elem { $$ = makeList(@$, $1); }
    | reloption_list ',' reloption_elem { $$ = appendList(@$, $1, $3); }
    ;
reloption_elem:
      ColLabel '=' def_arg { $$ = N(@$, RelOption, 0, nullptr, $1, $3); }
    | ColLabel { $$ = N(@$, RelOption, 0, nullptr, $1, nullptr); }
    | ColLabel '.' ColLabel '=' def_arg { $$ = N(@$, RelOption, 0, $1, $3, $5); }
    | ColLabel '.' ColLabel { $$ = N(@$, RelOption, 0, $1, $3, nullptr); }
    ;
CreateStmt:
      CREATE OptTemp TABLE qualified_name '(' OptTableElementList ')' OptInherit OptPartitionSpec OptWith OnCommitOption OptTableSpace { $$ = N(@$, CreateTable, 0, $2, $4, nullptr, $8, $6, nullptr, $9, $10, $11, $12, nullptr); }
    | CREATE OptTemp TABLE IF NOT EXISTS qualified_name '(' OptTableElementList ')' OptInherit OptPartitionSpec OptWith OnCommitOption OptTableSpace { $$ = N(@$, CreateTable, 0, $2, $7, nullptr, $11, $9, nullptr, $12, $13, $14, $15, $4); }
    | CREATE OptTemp TABLE qualified_name OF any_name OptTypedTableElementList OptPartitionSpec OptWith OnCommitOption OptTableSpace { $$ = N(@$, CreateTable, 0, $2, $4, $6, nullptr, $7, nullptr, $8, $9, $10, $11, nullptr); }
    | CREATE OptTemp TABLE IF NOT EXISTS qualified_name OF any_name OptTypedTableElementList OptPartitionSpec OptWith OnCommitOption OptTableSpace { $$ = N(@$, CreateTable, 0, $2, $7, $9, nullptr, $10, nullptr, $11, $12, $13, $14, $4); }
    | CREATE OptTemp TABLE qualified_name PARTITION OF qualified_name OptPartitionElementList ForValues OptPartitionSpec OptWith OnCommitOption OptTableSpace { $$ = N(@$, CreateTable, 0, $2, $4, nullptr, $7, $8, $9, $10, $11, $12, $13, nullptr); }
    | CREATE OptTemp TABLE IF NOT EXISTS qualified_name PARTITION OF qualified_name OptPartitionElementList ForValues OptPartitionSpec OptWith OnCommitOption OptTableSpace { $$ = N(@$, CreateTable, 0, $2, $7, nullptr, $10, $11, $12, $13, $14, $15, $16, $4); }
    ;
OptTemp:
      TEMPORARY { $$ = N(@$, Persistence, 0); }
    | TEMP { $$ = N(@$, Persistence, 0); }
    | LOCAL TEMPORARY { $$ = N(@$, Persistence, 0); }
    | LOCAL TEMP { $$ = N(@$, Persistence, 0); }
    | GLOBAL TEMPORARY { $$ = N(@$, Persistence, 0); }
    | GLOBAL TEMP { $$ = N(@$, Persistence, 0); }
    | UNLOGGED { $$ = N(@$, Persistence, 1); }
    | %empty { $$ = nullptr; }
    ;
OptTableElementList:
      TableElementList
    | %empty { $$ = nullptr; }
    ;
OptTypedTableElementList:
      '(' TypedTableElementList ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
OptPartitionElementList:
      '(' PartitionElementList ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
TableElementList:
      TableElement { $$ = makeList(@$, $1); }
    | TableElementList ',' TableElement { $$ = appendList(@$, $1, $3); }
    ;
TypedTableElementList:
      TypedTableElement { $$ = makeList(@$, $1); }
    | TypedTableElementList ',' TypedTableElement { $$ = appendList(@$, $1, $3); }
    ;
PartitionElementList:
      PartitionElement { $$ = makeList(@$, $1); }
    | PartitionElementList ',' PartitionElement { $$ = appendList(@$, $1, $3); }
    ;
TableElement:
      columnDef
    | TableLikeClause
    | TableConstraint
    ;
TypedTableElement:
      columnOptions
    | TableConstraint
    ;
PartitionElement:
      TableConstraint { $$ = N(@$, PartitionElement, 1, $1, nullptr); }
    | ColId ColQualList { $$ = N(@$, PartitionElement, 0, $1, $2); }
    ;
columnDef:
      ColId Typename create_generic_options ColQualList { $$ = N(@$, ColumnDef, 0, $1, nullptr, $2, $3, $4); }
    ;
columnOptions:
      ColId WITH OPTIONS ColQualList { $$ = N(@$, ColumnOptions, 0, $1, $4); }
    ;
ColQualList:
      ColQualList ColConstraint { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
ColConstraint:
      CONSTRAINT name ColConstraintElem { $$ = N(@$, Constraint, 7, $2, $3, nullptr, nullptr, nullptr, nullptr); }
    | ColConstraintElem
    | ConstraintAttr
    | COLLATE any_name { $$ = N(@$, Constraint, 1, nullptr, $2, nullptr, nullptr, nullptr, nullptr); }
    ;
ColConstraintElem:
      NOT NULL { $$ = N(@$, Constraint, 10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | NULL { $$ = N(@$, Constraint, 12, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | UNIQUE opt_definition OptConsTableSpace { $$ = N(@$, Constraint, 16, $2, $3, nullptr, nullptr, nullptr, nullptr); }
    | PRIMARY KEY opt_definition OptConsTableSpace { $$ = N(@$, Constraint, 13, $3, $4, nullptr, nullptr, nullptr, nullptr); }
    | CHECK '(' a_expr ')' opt_no_inherit { $$ = N(@$, Constraint, 0, $3, $5, nullptr, nullptr, nullptr, nullptr); }
    | DEFAULT b_expr { $$ = N(@$, Constraint, 2, nullptr, $2, nullptr, nullptr, nullptr, nullptr); }
    | REFERENCES qualified_name opt_column_list key_match key_actions { $$ = N(@$, Constraint, 15, $2, $3, $4, $5, nullptr, nullptr); }
    ;
ConstraintAttr:
      DEFERRABLE { $$ = N(@$, Constraint, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | NOT DEFERRABLE { $$ = N(@$, Constraint, 9, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | INITIALLY DEFERRED { $$ = N(@$, Constraint, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | INITIALLY IMMEDIATE { $$ = N(@$, Constraint, 6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    ;
TableLikeClause:
      LIKE qualified_name TableLikeOptionList { $$ = N(@$, TableLike, 0, $2, $3); }
    ;
TableLikeOptionList:
      TableLikeOptionList INCLUDING TableLikeOption { $$ = N(@$, TableLikeOptionList, 1, $1, $3); }
    | TableLikeOptionList EXCLUDING TableLikeOption { $$ = N(@$, TableLikeOptionList, 0, $1, $3); }
    | %empty { $$ = nullptr; }
    ;
TableLikeOption:
      DEFAULTS { $$ = N(@$, TableLikeOption, 3); }
    | CONSTRAINTS { $$ = N(@$, TableLikeOption, 2); }
    | INDEXES { $$ = N(@$, TableLikeOption, 4); }
    | STORAGE { $$ = N(@$, TableLikeOption, 5); }
    | COMMENTS { $$ = N(@$, TableLikeOption, 1); }
    | ALL { $$ = N(@$, TableLikeOption, 0); }
    ;
TableConstraint:
      CONSTRAINT name ConstraintElem { $$ = N(@$, Constraint, 7, $2, $3, nullptr, nullptr, nullptr, nullptr); }
    | ConstraintElem
    ;
ConstraintElem:
      CHECK '(' a_expr ')' ConstraintAttributeSpec { $$ = N(@$, Constraint, 0, $3, $5, nullptr, nullptr, nullptr, nullptr); }
    | UNIQUE '(' columnList ')' opt_definition OptConsTableSpace ConstraintAttributeSpec { $$ = N(@$, Constraint, 16, $3, $5, $6, $7, nullptr, nullptr); }
    | UNIQUE ExistingIndex ConstraintAttributeSpec { $$ = N(@$, Constraint, 17, $2, $3, nullptr, nullptr, nullptr, nullptr); }
    | PRIMARY KEY '(' columnList ')' opt_definition OptConsTableSpace ConstraintAttributeSpec { $$ = N(@$, Constraint, 13, $4, $6, $7, $8, nullptr, nullptr); }
    | PRIMARY KEY ExistingIndex ConstraintAttributeSpec { $$ = N(@$, Constraint, 14, $3, $4, nullptr, nullptr, nullptr, nullptr); }
    | EXCLUDE access_method_clause '(' ExclusionConstraintList ')' opt_definition OptConsTableSpace ExclusionWhereClause ConstraintAttributeSpec { $$ = N(@$, Constraint, 4, $2, $4, $6, $7, $8, $9); }
    | FOREIGN KEY '(' columnList ')' REFERENCES qualified_name opt_column_list key_match key_actions ConstraintAttributeSpec { $$ = N(@$, Constraint, 15, nullptr, $4, $7, $8, $9, $10); }
    ;
opt_no_inherit:
      NO INHERIT
    | %empty { $$ = nullptr; }
    ;
opt_column_list:
      '(' columnList ')' { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
columnList:
      columnElem { $$ = makeList(@$, $1); }
    | columnList ',' columnElem { $$ = appendList(@$, $1, $3); }
    ;
columnElem:
      ColId
    ;
key_match:
      MATCH FULL { $$ = N(@$, KeyMatch, 0); }
    | MATCH PARTIAL { $$ = N(@$, KeyMatch, 1); }
    | MATCH SIMPLE { $$ = N(@$, KeyMatch, 2); }
    | %empty { $$ = N(@$, KeyMatch, 2); }
    ;
ExclusionConstraintList:
      ExclusionConstraintElem { $$ = makeList(@$, $1); }
    | ExclusionConstraintList ',' ExclusionConstraintElem { $$ = appendList(@$, $1, $3); }
    ;
ExclusionConstraintElem:
      index_elem WITH any_operator { $$ = N(@$, ExclusionConstraintElement, 0, $1, $3); }
    | index_elem WITH OPERATOR '(' any_operator ')' { $$ = N(@$, ExclusionConstraintElement, 0, $1, $5); }
    ;
ExclusionWhereClause:
      WHERE '(' a_expr ')' { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
key_actions:
      key_update { $$ = N(@$, KeyActions, 0, $1, nullptr); }
    | key_delete { $$ = N(@$, KeyActions, 0, nullptr, $1); }
    | key_update key_delete { $$ = N(@$, KeyActions, 0, $1, $2); }
    | key_delete key_update { $$ = N(@$, KeyActions, 0, $2, $1); }
    | %empty { $$ = nullptr; }
    ;
key_update:
      ON UPDATE key_action { $$ = $3; }
    ;
key_delete:
      ON DELETE key_action { $$ = $3; }
    ;
key_action:
      NO ACTION { $$ = nullptr; }
    | RESTRICT { $$ = N(@$, KeyAction, 1); }
    | CASCADE { $$ = N(@$, KeyAction, 0); }
    | SET NULL { $$ = N(@$, KeyAction, 3); }
    | SET DEFAULT { $$ = N(@$, KeyAction, 2); }
    ;
OptInherit:
      INHERITS '(' qualified_name_list ')' { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
OptPartitionSpec:
      PartitionSpec
    | %empty { $$ = nullptr; }
    ;
PartitionSpec:
      PARTITION BY part_strategy '(' part_params ')' { $$ = N(@$, PartitionSpec, 0, $3, $5); }
    ;
part_strategy:
      identifier
    | unreserved_keyword
    ;
part_params:
      part_elem { $$ = makeList(@$, $1); }
    | part_params ',' part_elem { $$ = appendList(@$, $1, $3); }
    ;
part_elem:
      ColId opt_collate opt_class { $$ = N(@$, PartitionElem, 0, $1, nullptr, $2, $3); }
    | func_expr_windowless opt_collate opt_class { $$ = N(@$, PartitionElem, 0, nullptr, $1, $2, $3); }
    | '(' a_expr ')' opt_collate opt_class { $$ = N(@$, PartitionElem, 0, nullptr, $2, $4, $5); }
    ;
OptWith:
      WITH reloptions { $$ = $2; }
    | WITH OIDS { $$ = $2; }
    | WITHOUT OIDS { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
OnCommitOption:
      ON COMMIT DROP { $$ = N(@$, OnCommitOption, 1); }
    | ON COMMIT DELETE ROWS { $$ = N(@$, OnCommitOption, 0); }
    | ON COMMIT PRESERVE ROWS { $$ = N(@$, OnCommitOption, 2); }
    | %empty { $$ = nullptr; }
    ;
OptTableSpace:
      TABLESPACE name { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
OptConsTableSpace:
      USING INDEX TABLESPACE name { $$ = $4; }
    | %empty { $$ = nullptr; }
    ;
ExistingIndex:
      USING INDEX index_name { $$ = $3; }
    ;
CreateAsStmt:
      CREATE OptTemp TABLE create_as_target AS SelectStmt opt_with_data { $$ = N(@$, CreateTableAs, 0, $2, nullptr, $4, $6, $7, nullptr); }
    | CREATE OptTemp TABLE IF NOT EXISTS create_as_target AS SelectStmt opt_with_data { $$ = N(@$, CreateTableAs, 0, $2, $4, $7, $9, $10, nullptr); }
    ;
create_as_target:
      qualified_name opt_column_list OptWith OnCommitOption OptTableSpace { $$ = N(@$, CreateTableAsTarget, 0, $1, $2, $3, $4, $5); }
    ;
opt_with_data:
      WITH DATA { $$ = nullptr; }
    | WITH NO DATA
    | %empty { $$ = nullptr; }
    ;
CreateMatViewStmt:
      CREATE OptNoLog MATERIALIZED VIEW create_mv_target AS SelectStmt opt_with_data { $$ = N(@$, CreateMaterializedView, 0, $2, $5, $7, $8, nullptr); }
    | CREATE OptNoLog MATERIALIZED VIEW IF NOT EXISTS create_mv_target AS SelectStmt opt_with_data { $$ = N(@$, CreateMaterializedView, 0, $2, $8, $10, $11, $5); }
    ;
create_mv_target:
      qualified_name opt_column_list opt_reloptions OptTableSpace { $$ = N(@$, CreateTableAsTarget, 0, $1, $2, $3, nullptr, $4); }
    ;
OptNoLog:
      UNLOGGED
    | %empty { $$ = nullptr; }
    ;
RefreshMatViewStmt:
      REFRESH MATERIALIZED VIEW opt_concurrently qualified_name opt_with_data { $$ = N(@$, RefreshMaterializedView, 0, $4, $5, $6); }
    ;
CreateSeqStmt:
      CREATE OptTemp SEQUENCE qualified_name OptSeqOptList { $$ = N(@$, CreateSequence, 0, $2, $4, $5, nullptr); }
    | CREATE OptTemp SEQUENCE IF NOT EXISTS qualified_name OptSeqOptList { $$ = N(@$, CreateSequence, 0, $2, $7, $8, $4); }
    ;
AlterSeqStmt:
      ALTER SEQUENCE qualified_name SeqOptList { $$ = N(@$, AlterSequence, 0, $3, $4, nullptr); }
    | ALTER SEQUENCE IF EXISTS qualified_name SeqOptList { $$ = N(@$, AlterSequence, 0, $5, $6, $3); }
    ;
OptSeqOptList:
      SeqOptList
    | %empty { $$ = nullptr; }
    ;
SeqOptList:
      SeqOptElem { $$ = makeList(@$, $1); }
    | SeqOptList SeqOptElem { $$ = appendList(@$, $1, $2); }
    ;
SeqOptElem:
      AS SimpleTypename { $$ = N(@$, SequenceOption, 0, $2); }
    | CACHE NumericOnly { $$ = N(@$, SequenceOption, 1, $2); }
    | CYCLE { $$ = N(@$, SequenceOption, 2, nullptr); }
    | NO CYCLE { $$ = N(@$, SequenceOption, 6, nullptr); }
    | INCREMENT opt_by NumericOnly { $$ = N(@$, SequenceOption, 3, $3); }
    | MAXVALUE NumericOnly { $$ = N(@$, SequenceOption, 4, $2); }
    | MINVALUE NumericOnly { $$ = N(@$, SequenceOption, 5, $2); }
    | NO MAXVALUE { $$ = N(@$, SequenceOption, 4, nullptr); }
    | NO MINVALUE { $$ = N(@$, SequenceOption, 5, nullptr); }
    | OWNED BY any_name { $$ = N(@$, SequenceOption, 7, $3); }
    | START opt_with NumericOnly { $$ = N(@$, SequenceOption, 9, $3); }
    | RESTART { $$ = N(@$, SequenceOption, 8, nullptr); }
    | RESTART opt_with NumericOnly { $$ = N(@$, SequenceOption, 8, $3); }
    ;
opt_by:
      BY
    | %empty { $$ = nullptr; }
    ;
create_generic_options:
      OPTIONS '(' generic_option_list ')' { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
generic_option_list:
      generic_option_elem { $$ = makeList(@$, $1); }
    | generic_option_list ',' generic_option_elem { $$ = appendList(@$, $1, $3); }
    ;
alter_generic_options:
      OPTIONS '(' alter_generic_option_list ')' { $$ = $3; }
    ;
alter_generic_option_list:
      alter_generic_option_elem { $$ = makeList(@$, $1); }
    | alter_generic_option_list ',' alter_generic_option_elem { $$ = appendList(@$, $1, $3); }
    ;
alter_generic_option_elem:
      generic_option_elem { $$ = N(@$, AlterGenericOptionElem, 2, $1); }
    | SET generic_option_elem { $$ = N(@$, AlterGenericOptionElem, 3, $2); }
    | ADD generic_option_elem { $$ = N(@$, AlterGenericOptionElem, 0, $2); }
    | DROP generic_option_name { $$ = N(@$, AlterGenericOptionElem, 1, $2); }
    ;
generic_option_elem:
      generic_option_name generic_option_arg { $$ = N(@$, GenericOptionElem, 0, $1, $2); }
    ;
generic_option_name:
      ColLabel
    ;
generic_option_arg:
      Sconst
    ;
CreateForeignTableStmt:
      CREATE FOREIGN TABLE qualified_name '(' OptTableElementList ')' OptInherit SERVER name create_generic_options { $$ = N(@$, CreateForeignTable, 0, $4, $6, $8, nullptr, $10, $11, nullptr); }
    | CREATE FOREIGN TABLE IF NOT EXISTS qualified_name '(' OptTableElementList ')' OptInherit SERVER name create_generic_options { $$ = N(@$, CreateForeignTable, 0, $7, $9, $11, nullptr, $13, $14, $4); }
    | CREATE FOREIGN TABLE qualified_name PARTITION OF qualified_name OptPartitionElementList ForValues SERVER name create_generic_options { $$ = N(@$, CreateForeignTable, 0, $4, $8, $7, $9, $11, $12, nullptr); }
    | CREATE FOREIGN TABLE IF NOT EXISTS qualified_name PARTITION OF qualified_name OptPartitionElementList ForValues SERVER name create_generic_options { $$ = N(@$, CreateForeignTable, 0, $7, $11, $10, $12, $14, $15, $4); }
    ;
definition:
      '(' def_list ')' { $$ = $2; }
    ;
def_list:
      def_elem { $$ = makeList(@$, $1); }
    | def_list ',' def_elem { $$ = appendList(@$, $1, $3); }
    ;
def_elem:
      def_key '=' def_arg { $$ = N(@$, DefElem, 0, $1, $3); }
    | def_key { $$ = N(@$, DefElem, 0, $1, nullptr); }
    ;
def_key:
      ColLabel { $$ = N(@$, DefKey, 0, $1, nullptr); }
    | ColLabel ColLabel { $$ = N(@$, DefKey, 0, $1, $2); }
    ;
def_arg:
      func_type
    | qual_all_Op
    | NumericOnly
    | Sconst
    ;
opt_if_not_exists:
      IF NOT EXISTS
    | %empty { $$ = nullptr; }
    ;
DropStmt:
      DROP drop_type_any_name IF EXISTS any_name_list opt_drop_behavior { $$ = N(@$, Drop, 5, $2, $5, nullptr, $6, $3); }
    | DROP drop_type_any_name any_name_list opt_drop_behavior { $$ = N(@$, Drop, 5, $2, $3, nullptr, $4, nullptr); }
    | DROP drop_type_name IF EXISTS name_list opt_drop_behavior { $$ = N(@$, Drop, 5, $2, $5, nullptr, $6, $3); }
    | DROP drop_type_name name_list opt_drop_behavior { $$ = N(@$, Drop, 5, $2, $3, nullptr, $4, nullptr); }
    | DROP drop_type_name_on_any_name name ON any_name opt_drop_behavior { $$ = N(@$, Drop, 5, $2, $3, $5, $6, nullptr); }
    | DROP drop_type_name_on_any_name IF EXISTS name ON any_name opt_drop_behavior { $$ = N(@$, Drop, 5, $2, $5, $7, $8, $3); }
    | DROP TYPE type_name_list opt_drop_behavior { $$ = N(@$, Drop, 11, nullptr, $3, nullptr, $4, nullptr); }
    | DROP TYPE IF EXISTS type_name_list opt_drop_behavior { $$ = N(@$, Drop, 11, nullptr, $5, nullptr, $6, $3); }
    | DROP DOMAIN type_name_list opt_drop_behavior { $$ = N(@$, Drop, 3, nullptr, $3, nullptr, $4, nullptr); }
    | DROP DOMAIN IF EXISTS type_name_list opt_drop_behavior { $$ = N(@$, Drop, 3, nullptr, $5, nullptr, $6, $3); }
    | DROP INDEX CONCURRENTLY any_name_list opt_drop_behavior { $$ = N(@$, Drop, 6, nullptr, $4, nullptr, $5, nullptr); }
    | DROP INDEX CONCURRENTLY IF EXISTS any_name_list opt_drop_behavior { $$ = N(@$, Drop, 6, nullptr, $6, nullptr, $7, $4); }
    ;
drop_type_any_name:
      TABLE { $$ = N(@$, DropType, 19); }
    | SEQUENCE { $$ = N(@$, DropType, 13); }
    | VIEW { $$ = N(@$, DropType, 21); }
    | MATERIALIZED VIEW { $$ = N(@$, DropType, 8); }
    | INDEX { $$ = N(@$, DropType, 7); }
    | FOREIGN TABLE { $$ = N(@$, DropType, 6); }
    | COLLATION { $$ = N(@$, DropType, 1); }
    | CONVERSION { $$ = N(@$, DropType, 2); }
    | TEXT SEARCH PARSER { $$ = N(@$, DropType, 17); }
    | TEXT SEARCH DICTIONARY { $$ = N(@$, DropType, 16); }
    | TEXT SEARCH TEMPLATE { $$ = N(@$, DropType, 18); }
    | TEXT SEARCH CONFIGURATION { $$ = N(@$, DropType, 15); }
    ;
drop_type_name:
      ACCESS METHOD { $$ = N(@$, DropType, 0); }
    | EVENT TRIGGER { $$ = N(@$, DropType, 3); }
    | EXTENSION { $$ = N(@$, DropType, 4); }
    | FOREIGN DATA WRAPPER { $$ = N(@$, DropType, 5); }
    | PUBLICATION { $$ = N(@$, DropType, 10); }
    | SCHEMA { $$ = N(@$, DropType, 12); }
    | SERVER { $$ = N(@$, DropType, 14); }
    ;
drop_type_name_on_any_name:
      POLICY { $$ = N(@$, DropType, 9); }
    | RULE { $$ = N(@$, DropType, 11); }
    | TRIGGER { $$ = N(@$, DropType, 20); }
    ;
IndexStmt:
      CREATE opt_unique INDEX opt_concurrently opt_index_name ON qualified_name access_method_clause '(' index_params ')' opt_reloptions OptTableSpace where_clause { $$ = N(@$, CreateIndex, 0, nullptr, $2, $4, $5, $7, $8, $10, $12, $13, $14); }
    | CREATE opt_unique INDEX opt_concurrently IF NOT EXISTS index_name ON qualified_name access_method_clause '(' index_params ')' opt_reloptions OptTableSpace where_clause { $$ = N(@$, CreateIndex, 0, $5, $2, $4, $8, $10, $11, $13, $15, $16, $17); }
    ;
opt_unique:
      UNIQUE
    | %empty { $$ = nullptr; }
    ;
opt_concurrently:
      CONCURRENTLY
    | %empty { $$ = nullptr; }
    ;
opt_index_name:
      index_name
    | %empty { $$ = nullptr; }
    ;
access_method_clause:
      USING access_method { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
index_params:
      index_elem { $$ = makeList(@$, $1); }
    | index_params ',' index_elem { $$ = appendList(@$, $1, $3); }
    ;
index_elem:
      ColId opt_collate opt_class opt_asc_desc opt_nulls_order { $$ = N(@$, IndexElem, 0, $1, $2, $3, $4, $5); }
    | func_expr_windowless opt_collate opt_class opt_asc_desc opt_nulls_order { $$ = N(@$, IndexElem, 1, $1, $2, $3, $4, $5); }
    | '(' a_expr ')' opt_collate opt_class opt_asc_desc opt_nulls_order { $$ = N(@$, IndexElem, 1, $2, $4, $5, $6, $7); }
    ;
opt_collate:
      COLLATE any_name { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
opt_class:
      any_name
    | %empty { $$ = nullptr; }
    ;
opt_or_replace:
      OR REPLACE { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
opt_definition:
      WITH definition { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
opt_if_exists:
      IF EXISTS
    | %empty { $$ = nullptr; }
    ;
ViewStmt:
      CREATE OptTemp VIEW qualified_name opt_column_list opt_reloptions AS SelectStmt opt_check_option { $$ = N(@$, CreateView, 0, $4, $2, nullptr, $5, $8, $6, $9, nullptr); }
    | CREATE OR REPLACE OptTemp VIEW qualified_name opt_column_list opt_reloptions AS SelectStmt opt_check_option { $$ = N(@$, CreateView, 0, $6, $4, nullptr, $7, $10, $8, $11, $3); }
    | CREATE OptTemp RECURSIVE VIEW qualified_name '(' columnList ')' opt_reloptions AS SelectStmt opt_check_option { $$ = N(@$, CreateView, 0, $5, $2, $3, $7, $11, $9, $12, nullptr); }
    | CREATE OR REPLACE OptTemp RECURSIVE VIEW qualified_name '(' columnList ')' opt_reloptions AS SelectStmt opt_check_option { $$ = N(@$, CreateView, 0, $7, $4, $5, $9, $13, $11, $14, $3); }
    ;
opt_check_option:
      WITH CHECK OPTION { $$ = N(@$, CreateViewCheck, 0); }
    | WITH CASCADED CHECK OPTION { $$ = N(@$, CreateViewCheck, 0); }
    | WITH LOCAL CHECK OPTION { $$ = N(@$, CreateViewCheck, 1); }
    | %empty { $$ = nullptr; }
    ;
AlterTableStmt:
      ALTER TABLE relation_expr alter_table_cmds { $$ = N(@$, AlterTable, 0, $3, $4, nullptr); }
    | ALTER TABLE IF EXISTS relation_expr alter_table_cmds { $$ = N(@$, AlterTable, 0, $5, $6, $3); }
    | ALTER TABLE relation_expr partition_cmd { $$ = N(@$, AlterTable, 0, $3, $4, nullptr); }
    | ALTER TABLE IF EXISTS relation_expr partition_cmd { $$ = N(@$, AlterTable, 0, $5, $6, $3); }
    | ALTER TABLE ALL IN TABLESPACE name SET TABLESPACE name opt_nowait { $$ = N(@$, AlterInTablespace, 2, $6, $9, nullptr, $10); }
    | ALTER TABLE ALL IN TABLESPACE name OWNED BY role_list SET TABLESPACE name opt_nowait { $$ = N(@$, AlterInTablespace, 2, $6, $12, $9, $13); }
    | ALTER INDEX qualified_name alter_table_cmds { $$ = N(@$, AlterIndex, 0, $3, $4, nullptr); }
    | ALTER INDEX IF EXISTS qualified_name alter_table_cmds { $$ = N(@$, AlterIndex, 0, $5, $6, $3); }
    | ALTER INDEX ALL IN TABLESPACE name SET TABLESPACE name opt_nowait { $$ = N(@$, AlterInTablespace, 0, $6, $9, nullptr, $10); }
    | ALTER INDEX ALL IN TABLESPACE name OWNED BY role_list SET TABLESPACE name opt_nowait { $$ = N(@$, AlterInTablespace, 0, $6, $12, $9, $13); }
    | ALTER SEQUENCE qualified_name alter_table_cmds { $$ = N(@$, AlterSequence, 0, $3, $4, nullptr); }
    | ALTER SEQUENCE IF EXISTS qualified_name alter_table_cmds { $$ = N(@$, AlterSequence, 0, $5, $6, $3); }
    | ALTER VIEW qualified_name alter_table_cmds { $$ = N(@$, AlterView, 0, $3, $4, nullptr); }
    | ALTER VIEW IF EXISTS qualified_name alter_table_cmds { $$ = N(@$, AlterView, 0, $5, $6, $3); }
    | ALTER MATERIALIZED VIEW qualified_name alter_table_cmds { $$ = N(@$, AlterMaterializedView, 0, $4, $5, nullptr); }
    | ALTER MATERIALIZED VIEW IF EXISTS qualified_name alter_table_cmds { $$ = N(@$, AlterMaterializedView, 0, $6, $7, $4); }
    | ALTER MATERIALIZED VIEW ALL IN TABLESPACE name SET TABLESPACE name opt_nowait { $$ = N(@$, AlterInTablespace, 1, $7, $10, nullptr, $11); }
    | ALTER MATERIALIZED VIEW ALL IN TABLESPACE name OWNED BY role_list SET TABLESPACE name opt_nowait { $$ = N(@$, AlterInTablespace, 1, $7, $13, $10, $14); }
    ;
alter_table_cmds:
      alter_table_cmd { $$ = makeList(@$, $1); }
    | alter_table_cmds ',' alter_table_cmd { $$ = appendList(@$, $1, $3); }
    ;
partition_cmd:
      ATTACH PARTITION qualified_name ForValues { $$ = N(@$, AlterTableCommand, 8, $3, $4, nullptr, nullptr); }
    | DETACH PARTITION qualified_name { $$ = N(@$, AlterTableCommand, 12, $3, nullptr, nullptr, nullptr); }
    ;
alter_table_cmd:
      ADD columnDef { $$ = N(@$, AlterTableCommand, 0, $2, nullptr, nullptr, nullptr); }
    | ADD IF NOT EXISTS columnDef { $$ = N(@$, AlterTableCommand, 1, $5, nullptr, nullptr, nullptr); }
    | ADD COLUMN columnDef { $$ = N(@$, AlterTableCommand, 0, $3, nullptr, nullptr, nullptr); }
    | ADD COLUMN IF NOT EXISTS columnDef { $$ = N(@$, AlterTableCommand, 1, $6, nullptr, nullptr, nullptr); }
    | ALTER opt_column ColId alter_column_default { $$ = N(@$, AlterTableCommand, 11, $3, $4, nullptr, nullptr); }
    | ALTER opt_column ColId DROP NOT NULL { $$ = N(@$, AlterTableCommand, 24, $3, nullptr, nullptr, nullptr); }
    | ALTER opt_column ColId SET NOT NULL { $$ = N(@$, AlterTableCommand, 43, $3, nullptr, nullptr, nullptr); }
    | ALTER opt_column ColId SET STATISTICS SignedIconst { $$ = N(@$, AlterTableCommand, 45, $3, $6, nullptr, nullptr); }
    | ALTER opt_column ColId SET reloptions { $$ = N(@$, AlterTableCommand, 44, $3, $5, nullptr, nullptr); }
    | ALTER opt_column ColId RESET reloptions { $$ = N(@$, AlterTableCommand, 40, $3, $5, nullptr, nullptr); }
    | ALTER opt_column ColId SET STORAGE ColId { $$ = N(@$, AlterTableCommand, 46, $3, $6, nullptr, nullptr); }
    | DROP opt_column IF EXISTS ColId opt_drop_behavior { $$ = N(@$, AlterTableCommand, 20, $5, $6, nullptr, nullptr); }
    | DROP opt_column ColId opt_drop_behavior { $$ = N(@$, AlterTableCommand, 19, $3, $4, nullptr, nullptr); }
    | ALTER opt_column ColId opt_set_data TYPE Typename opt_collate_clause alter_using { $$ = N(@$, AlterTableCommand, 6, $3, $6, $7, $8); }
    | ALTER opt_column ColId alter_generic_options { $$ = N(@$, AlterTableCommand, 37, $3, $4, nullptr, nullptr); }
    | ADD TableConstraint { $$ = N(@$, AlterTableCommand, 2, $2, nullptr, nullptr, nullptr); }
    | ALTER CONSTRAINT name ConstraintAttributeSpec { $$ = N(@$, AlterTableCommand, 7, $3, $4, nullptr, nullptr); }
    | VALIDATE CONSTRAINT name { $$ = N(@$, AlterTableCommand, 50, $3, nullptr, nullptr, nullptr); }
    | DROP CONSTRAINT IF EXISTS name opt_drop_behavior { $$ = N(@$, AlterTableCommand, 22, $5, $6, nullptr, nullptr); }
    | DROP CONSTRAINT name opt_drop_behavior { $$ = N(@$, AlterTableCommand, 21, $3, $4, nullptr, nullptr); }
    | SET WITH OIDS { $$ = N(@$, AlterTableCommand, 5, nullptr, nullptr, nullptr, nullptr); }
    | SET WITHOUT OIDS { $$ = N(@$, AlterTableCommand, 26, nullptr, nullptr, nullptr, nullptr); }
    | CLUSTER ON name { $$ = N(@$, AlterTableCommand, 10, $3, nullptr, nullptr, nullptr); }
    | SET WITHOUT CLUSTER { $$ = N(@$, AlterTableCommand, 18, nullptr, nullptr, nullptr, nullptr); }
    | SET LOGGED { $$ = N(@$, AlterTableCommand, 42, nullptr, nullptr, nullptr, nullptr); }
    | SET UNLOGGED { $$ = N(@$, AlterTableCommand, 49, nullptr, nullptr, nullptr, nullptr); }
    | ENABLE TRIGGER name { $$ = N(@$, AlterTableCommand, 33, $3, nullptr, nullptr, nullptr); }
    | ENABLE ALWAYS TRIGGER name { $$ = N(@$, AlterTableCommand, 28, $4, nullptr, nullptr, nullptr); }
    | ENABLE REPLICA TRIGGER name { $$ = N(@$, AlterTableCommand, 30, $4, nullptr, nullptr, nullptr); }
    | ENABLE TRIGGER ALL { $$ = N(@$, AlterTableCommand, 34, nullptr, nullptr, nullptr, nullptr); }
    | ENABLE TRIGGER USER { $$ = N(@$, AlterTableCommand, 35, nullptr, nullptr, nullptr, nullptr); }
    | DISABLE TRIGGER name { $$ = N(@$, AlterTableCommand, 15, $3, nullptr, nullptr, nullptr); }
    | DISABLE TRIGGER ALL { $$ = N(@$, AlterTableCommand, 16, nullptr, nullptr, nullptr, nullptr); }
    | DISABLE TRIGGER USER { $$ = N(@$, AlterTableCommand, 17, nullptr, nullptr, nullptr, nullptr); }
    | ENABLE RULE name { $$ = N(@$, AlterTableCommand, 32, $3, nullptr, nullptr, nullptr); }
    | ENABLE ALWAYS RULE name { $$ = N(@$, AlterTableCommand, 27, $4, nullptr, nullptr, nullptr); }
    | ENABLE REPLICA RULE name { $$ = N(@$, AlterTableCommand, 29, $4, nullptr, nullptr, nullptr); }
    | DISABLE RULE name { $$ = N(@$, AlterTableCommand, 14, $3, nullptr, nullptr, nullptr); }
    | INHERIT qualified_name { $$ = N(@$, AlterTableCommand, 3, $2, nullptr, nullptr, nullptr); }
    | NO INHERIT qualified_name { $$ = N(@$, AlterTableCommand, 23, $3, nullptr, nullptr, nullptr); }
    | OF any_name { $$ = N(@$, AlterTableCommand, 4, $2, nullptr, nullptr, nullptr); }
    | NOT OF { $$ = N(@$, AlterTableCommand, 25, nullptr, nullptr, nullptr, nullptr); }
    | OWNER TO RoleSpec { $$ = N(@$, AlterTableCommand, 9, $3, nullptr, nullptr, nullptr); }
    | SET TABLESPACE name { $$ = N(@$, AlterTableCommand, 48, $3, nullptr, nullptr, nullptr); }
    | SET reloptions { $$ = N(@$, AlterTableCommand, 47, $2, nullptr, nullptr, nullptr); }
    | RESET reloptions { $$ = N(@$, AlterTableCommand, 41, $2, nullptr, nullptr, nullptr); }
    | REPLICA IDENTITY replica_identity { $$ = N(@$, AlterTableCommand, 39, $3, nullptr, nullptr, nullptr); }
    | ENABLE ROW LEVEL SECURITY { $$ = N(@$, AlterTableCommand, 31, nullptr, nullptr, nullptr, nullptr); }
    | DISABLE ROW LEVEL SECURITY { $$ = N(@$, AlterTableCommand, 13, nullptr, nullptr, nullptr, nullptr); }
    | FORCE ROW LEVEL SECURITY { $$ = N(@$, AlterTableCommand, 36, nullptr, nullptr, nullptr, nullptr); }
    | NO FORCE ROW LEVEL SECURITY { $$ = N(@$, AlterTableCommand, 38, nullptr, nullptr, nullptr, nullptr); }
    | alter_generic_options { $$ = N(@$, AlterTableCommand, 37, nullptr, $1, nullptr, nullptr); }
    ;
alter_column_default:
      SET DEFAULT a_expr { $$ = $3; }
    | DROP DEFAULT { $$ = nullptr; }
    ;
alter_using:
      USING a_expr { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
replica_identity:
      NOTHING { $$ = N(@$, ReplicaIdentity, 3, nullptr); }
    | FULL { $$ = N(@$, ReplicaIdentity, 1, nullptr); }
    | DEFAULT { $$ = N(@$, ReplicaIdentity, 0, nullptr); }
    | USING INDEX name { $$ = N(@$, ReplicaIdentity, 2, $3); }
    ;
ForValues:
      FOR VALUES IN '(' partbound_datum_list ')' { $$ = N(@$, PartitionBounds, 0, $5, nullptr); }
    | FOR VALUES FROM '(' range_datum_list ')' TO '(' range_datum_list ')' { $$ = N(@$, PartitionBounds, 1, $5, $9); }
    ;
partbound_datum:
      Sconst
    | NumericOnly
    | NULL { $$ = N(@$, Literal, 9, nullptr, nullptr, nullptr, nullptr); }
    ;
partbound_datum_list:
      partbound_datum { $$ = makeList(@$, $1); }
    | partbound_datum_list ',' partbound_datum { $$ = appendList(@$, $1, $3); }
    ;
range_datum_list:
      PartitionRangeDatum { $$ = makeList(@$, $1); }
    | range_datum_list ',' PartitionRangeDatum { $$ = appendList(@$, $1, $3); }
    ;
PartitionRangeDatum:
      UNBOUNDED { $$ = nullptr; }
    | partbound_datum
    ;
AlterCompositeTypeStmt:
      ALTER TYPE any_name alter_type_cmds { $$ = N(@$, AlterType, 0, $3, $4); }
    ;
alter_type_cmds:
      alter_type_cmd { $$ = makeList(@$, $1); }
    | alter_type_cmds ',' alter_type_cmd { $$ = appendList(@$, $1, $3); }
    ;
alter_type_cmd:
      ADD ATTRIBUTE TableFuncElement opt_drop_behavior { $$ = N(@$, AlterTableCommand, 0, $3, $4, nullptr, nullptr); }
    | DROP ATTRIBUTE IF EXISTS ColId opt_drop_behavior { $$ = N(@$, AlterTableCommand, 20, $5, $6, nullptr, nullptr); }
    | DROP ATTRIBUTE ColId opt_drop_behavior { $$ = N(@$, AlterTableCommand, 19, $3, $4, nullptr, nullptr); }
    | ALTER ATTRIBUTE ColId opt_set_data TYPE Typename opt_collate_clause opt_drop_behavior { $$ = N(@$, AlterTableCommand, 6, $3, $6, $7, $8); }
    ;
AlterTblSpcStmt:
      ALTER TABLESPACE name SET reloptions { $$ = N(@$, AlterTablespace, 1, $3, $5); }
    | ALTER TABLESPACE name RESET reloptions { $$ = N(@$, AlterTablespace, 0, $3, $5); }
    ;
RenameStmt:
      ALTER AGGREGATE aggregate_with_argtypes RENAME TO name { $$ = N(@$, Rename, 0, $3, nullptr, $6, nullptr); }
    | ALTER COLLATION any_name RENAME TO name { $$ = N(@$, Rename, 1, $3, nullptr, $6, nullptr); }
    | ALTER CONVERSION any_name RENAME TO name { $$ = N(@$, Rename, 3, $3, nullptr, $6, nullptr); }
    | ALTER DATABASE database_name RENAME TO database_name { $$ = N(@$, Rename, 4, $3, nullptr, $6, nullptr); }
    | ALTER DOMAIN any_name RENAME TO name { $$ = N(@$, Rename, 5, $3, nullptr, $6, nullptr); }
    | ALTER DOMAIN any_name RENAME CONSTRAINT name TO name { $$ = N(@$, Rename, 6, $3, $6, $8, nullptr); }
    | ALTER FOREIGN DATA WRAPPER name RENAME TO name { $$ = N(@$, Rename, 8, $5, nullptr, $8, nullptr); }
    | ALTER FUNCTION function_with_argtypes RENAME TO name { $$ = N(@$, Rename, 11, $3, nullptr, $6, nullptr); }
    | ALTER GROUP RoleId RENAME TO RoleId { $$ = N(@$, Rename, 20, $3, nullptr, $6, nullptr); }
    | ALTER opt_procedural LANGUAGE name RENAME TO name { $$ = N(@$, Rename, 13, $4, nullptr, $7, nullptr); }
    | ALTER OPERATOR CLASS any_name USING access_method RENAME TO name { $$ = N(@$, Rename, 16, $4, $6, $9, nullptr); }
    | ALTER OPERATOR FAMILY any_name USING access_method RENAME TO name { $$ = N(@$, Rename, 17, $4, $6, $9, nullptr); }
    | ALTER POLICY name ON qualified_name RENAME TO name { $$ = N(@$, Rename, 18, $5, $3, $8, nullptr); }
    | ALTER POLICY IF EXISTS name ON qualified_name RENAME TO name { $$ = N(@$, Rename, 18, $7, $5, $10, $3); }
    | ALTER PUBLICATION name RENAME TO name { $$ = N(@$, Rename, 19, $3, nullptr, $6, nullptr); }
    | ALTER SCHEMA name RENAME TO name { $$ = N(@$, Rename, 22, $3, nullptr, $6, nullptr); }
    | ALTER SERVER name RENAME TO name { $$ = N(@$, Rename, 24, $3, nullptr, $6, nullptr); }
    | ALTER SUBSCRIPTION name RENAME TO name { $$ = N(@$, Rename, 25, $3, nullptr, $6, nullptr); }
    | ALTER TABLE relation_expr RENAME TO name { $$ = N(@$, Rename, 30, $3, nullptr, $6, nullptr); }
    | ALTER TABLE IF EXISTS relation_expr RENAME TO name { $$ = N(@$, Rename, 30, $5, nullptr, $8, $3); }
    | ALTER SEQUENCE qualified_name RENAME TO name { $$ = N(@$, Rename, 23, $3, nullptr, $6, nullptr); }
    | ALTER SEQUENCE IF EXISTS qualified_name RENAME TO name { $$ = N(@$, Rename, 23, $5, nullptr, $8, $3); }
    | ALTER VIEW qualified_name RENAME TO name { $$ = N(@$, Rename, 36, $3, nullptr, $6, nullptr); }
    | ALTER VIEW IF EXISTS qualified_name RENAME TO name { $$ = N(@$, Rename, 36, $5, nullptr, $8, $3); }
    | ALTER MATERIALIZED VIEW qualified_name RENAME TO name { $$ = N(@$, Rename, 14, $4, nullptr, $7, nullptr); }
    | ALTER MATERIALIZED VIEW IF EXISTS qualified_name RENAME TO name { $$ = N(@$, Rename, 14, $6, nullptr, $9, $4); }
    | ALTER INDEX qualified_name RENAME TO name { $$ = N(@$, Rename, 12, $3, nullptr, $6, nullptr); }
    | ALTER INDEX IF EXISTS qualified_name RENAME TO name { $$ = N(@$, Rename, 12, $5, nullptr, $8, $3); }
    | ALTER FOREIGN TABLE relation_expr RENAME TO name { $$ = N(@$, Rename, 9, $4, nullptr, $7, nullptr); }
    | ALTER FOREIGN TABLE IF EXISTS relation_expr RENAME TO name { $$ = N(@$, Rename, 9, $6, nullptr, $9, $4); }
    | ALTER TABLE relation_expr RENAME opt_column name TO name { $$ = N(@$, Rename, 2, $3, $6, $8, nullptr); }
    | ALTER TABLE IF EXISTS relation_expr RENAME opt_column name TO name { $$ = N(@$, Rename, 2, $5, $8, $10, $3); }
    | ALTER MATERIALIZED VIEW qualified_name RENAME opt_column name TO name { $$ = N(@$, Rename, 15, $4, $7, $9, nullptr); }
    | ALTER MATERIALIZED VIEW IF EXISTS qualified_name RENAME opt_column name TO name { $$ = N(@$, Rename, 15, $6, $9, $11, $4); }
    | ALTER TABLE relation_expr RENAME CONSTRAINT name TO name { $$ = N(@$, Rename, 31, $3, $6, $8, nullptr); }
    | ALTER TABLE IF EXISTS relation_expr RENAME CONSTRAINT name TO name { $$ = N(@$, Rename, 31, $5, $8, $10, $3); }
    | ALTER FOREIGN TABLE relation_expr RENAME opt_column name TO name { $$ = N(@$, Rename, 10, $4, $7, $9, nullptr); }
    | ALTER FOREIGN TABLE IF EXISTS relation_expr RENAME opt_column name TO name { $$ = N(@$, Rename, 10, $6, $9, $11, $4); }
    | ALTER RULE name ON qualified_name RENAME TO name { $$ = N(@$, Rename, 21, $5, $3, $8, nullptr); }
    | ALTER TRIGGER name ON qualified_name RENAME TO name { $$ = N(@$, Rename, 33, $5, $3, $8, nullptr); }
    | ALTER EVENT TRIGGER name RENAME TO name { $$ = N(@$, Rename, 7, $4, nullptr, $7, nullptr); }
    | ALTER ROLE RoleId RENAME TO RoleId { $$ = N(@$, Rename, 20, $3, nullptr, $6, nullptr); }
    | ALTER USER RoleId RENAME TO RoleId { $$ = N(@$, Rename, 20, $3, nullptr, $6, nullptr); }
    | ALTER TABLESPACE name RENAME TO name { $$ = N(@$, Rename, 32, $3, nullptr, $6, nullptr); }
    | ALTER TEXT SEARCH PARSER any_name RENAME TO name { $$ = N(@$, Rename, 28, $5, nullptr, $8, nullptr); }
    | ALTER TEXT SEARCH DICTIONARY any_name RENAME TO name { $$ = N(@$, Rename, 27, $5, nullptr, $8, nullptr); }
    | ALTER TEXT SEARCH TEMPLATE any_name RENAME TO name { $$ = N(@$, Rename, 29, $5, nullptr, $8, nullptr); }
    | ALTER TEXT SEARCH CONFIGURATION any_name RENAME TO name { $$ = N(@$, Rename, 26, $5, nullptr, $8, nullptr); }
    | ALTER TYPE any_name RENAME TO name { $$ = N(@$, Rename, 34, $3, nullptr, $6, nullptr); }
    | ALTER TYPE any_name RENAME ATTRIBUTE name TO name opt_drop_behavior { $$ = N(@$, Rename, 35, $3, $6, $8, $9); }
    ;
opt_column:
      COLUMN
    | %empty { $$ = nullptr; }
    ;
opt_set_data:
      SET DATA
    | %empty { $$ = nullptr; }
    ;
AlterObjectDependsStmt:
      ALTER FUNCTION function_with_argtypes DEPENDS ON EXTENSION name { $$ = N(@$, AlterDependsOn, 0, $3, nullptr, $7); }
    | ALTER TRIGGER name ON qualified_name DEPENDS ON EXTENSION name { $$ = N(@$, AlterDependsOn, 3, $3, $5, $9); }
    | ALTER MATERIALIZED VIEW qualified_name DEPENDS ON EXTENSION name { $$ = N(@$, AlterDependsOn, 2, $4, nullptr, $8); }
    | ALTER INDEX qualified_name DEPENDS ON EXTENSION name { $$ = N(@$, AlterDependsOn, 1, $3, nullptr, $7); }
    ;
AlterObjectSchemaStmt:
      ALTER AGGREGATE aggregate_with_argtypes SET SCHEMA name { $$ = N(@$, AlterSetSchema, 0, $3, nullptr, $6, nullptr); }
    | ALTER COLLATION any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 1, $3, nullptr, $6, nullptr); }
    | ALTER CONVERSION any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 2, $3, nullptr, $6, nullptr); }
    | ALTER DOMAIN any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 3, $3, nullptr, $6, nullptr); }
    | ALTER EXTENSION name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 4, $3, nullptr, $6, nullptr); }
    | ALTER FUNCTION function_with_argtypes SET SCHEMA name { $$ = N(@$, AlterSetSchema, 6, $3, nullptr, $6, nullptr); }
    | ALTER OPERATOR operator_with_argtypes SET SCHEMA name { $$ = N(@$, AlterSetSchema, 10, $3, nullptr, $6, nullptr); }
    | ALTER OPERATOR CLASS any_name USING access_method SET SCHEMA name { $$ = N(@$, AlterSetSchema, 8, $4, $6, $9, nullptr); }
    | ALTER OPERATOR FAMILY any_name USING access_method SET SCHEMA name { $$ = N(@$, AlterSetSchema, 9, $4, $6, $9, nullptr); }
    | ALTER TABLE relation_expr SET SCHEMA name { $$ = N(@$, AlterSetSchema, 16, $3, nullptr, $6, nullptr); }
    | ALTER TABLE IF EXISTS relation_expr SET SCHEMA name { $$ = N(@$, AlterSetSchema, 16, $5, nullptr, $8, $3); }
    | ALTER TEXT SEARCH PARSER any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 14, $5, nullptr, $8, nullptr); }
    | ALTER TEXT SEARCH DICTIONARY any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 13, $5, nullptr, $8, nullptr); }
    | ALTER TEXT SEARCH TEMPLATE any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 15, $5, nullptr, $8, nullptr); }
    | ALTER TEXT SEARCH CONFIGURATION any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 12, $5, nullptr, $8, nullptr); }
    | ALTER SEQUENCE qualified_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 11, $3, nullptr, $6, nullptr); }
    | ALTER SEQUENCE IF EXISTS qualified_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 11, $5, nullptr, $8, $3); }
    | ALTER VIEW qualified_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 18, $3, nullptr, $6, nullptr); }
    | ALTER VIEW IF EXISTS qualified_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 18, $5, nullptr, $8, $3); }
    | ALTER MATERIALIZED VIEW qualified_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 7, $4, nullptr, $7, nullptr); }
    | ALTER MATERIALIZED VIEW IF EXISTS qualified_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 7, $6, nullptr, $9, $4); }
    | ALTER FOREIGN TABLE relation_expr SET SCHEMA name { $$ = N(@$, AlterSetSchema, 5, $4, nullptr, $7, nullptr); }
    | ALTER FOREIGN TABLE IF EXISTS relation_expr SET SCHEMA name { $$ = N(@$, AlterSetSchema, 5, $6, nullptr, $9, $4); }
    | ALTER TYPE any_name SET SCHEMA name { $$ = N(@$, AlterSetSchema, 17, $3, nullptr, $6, nullptr); }
    ;
AlterOperatorStmt:
      ALTER OPERATOR operator_with_argtypes SET '(' operator_def_list ')' { $$ = N(@$, AlterOperator, 0, $3, $6); }
    ;
operator_def_list:
      operator_def_elem { $$ = makeList(@$, $1); }
    | operator_def_list ',' operator_def_elem { $$ = appendList(@$, $1, $3); }
    ;
operator_def_elem:
      ColLabel '=' NONE { $$ = N(@$, AlterOperatorElem, 0, $1, nullptr); }
    | ColLabel '=' def_arg { $$ = N(@$, AlterOperatorElem, 0, $1, $3); }
    ;
AlterOwnerStmt:
      ALTER AGGREGATE aggregate_with_argtypes OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 0, $3, nullptr, $6); }
    | ALTER COLLATION any_name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 1, $3, nullptr, $6); }
    | ALTER CONVERSION any_name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 2, $3, nullptr, $6); }
    | ALTER DATABASE database_name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 3, $3, nullptr, $6); }
    | ALTER DOMAIN any_name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 4, $3, nullptr, $6); }
    | ALTER FUNCTION function_with_argtypes OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 7, $3, nullptr, $6); }
    | ALTER opt_procedural LANGUAGE name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 8, $4, nullptr, $7); }
    | ALTER LARGE OBJECT NumericOnly OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 9, $4, nullptr, $7); }
    | ALTER OPERATOR operator_with_argtypes OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 12, $3, nullptr, $6); }
    | ALTER OPERATOR CLASS any_name USING access_method OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 10, $4, $6, $9); }
    | ALTER OPERATOR FAMILY any_name USING access_method OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 11, $4, $6, $9); }
    | ALTER SCHEMA name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 14, $3, nullptr, $6); }
    | ALTER TYPE any_name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 20, $3, nullptr, $6); }
    | ALTER TABLESPACE name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 19, $3, nullptr, $6); }
    | ALTER TEXT SEARCH DICTIONARY any_name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 18, $5, nullptr, $8); }
    | ALTER TEXT SEARCH CONFIGURATION any_name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 17, $5, nullptr, $8); }
    | ALTER FOREIGN DATA WRAPPER name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 6, $5, nullptr, $8); }
    | ALTER SERVER name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 15, $3, nullptr, $6); }
    | ALTER EVENT TRIGGER name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 5, $4, nullptr, $7); }
    | ALTER PUBLICATION name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 13, $3, nullptr, $6); }
    | ALTER SUBSCRIPTION name OWNER TO RoleSpec { $$ = N(@$, AlterOwner, 16, $3, nullptr, $6); }
    ;
CreateFunctionStmt:
      CREATE opt_or_replace FUNCTION func_name func_params_with_defaults RETURNS func_return createfunc_opt_list opt_definition { $$ = N(@$, CreateFunction, 0, $2, $4, $5, $7, $8, $9); }
    | CREATE opt_or_replace FUNCTION func_name func_params_with_defaults createfunc_opt_list opt_definition { $$ = N(@$, CreateFunction, 0, $2, $4, $5, nullptr, $6, $7); }
    ;
func_params:
      '(' func_params_list ')' { $$ = $2; }
    | '(' ')' { $$ = nullptr; }
    ;
func_params_list:
      func_param { $$ = makeList(@$, $1); }
    | func_params_list ',' func_param { $$ = appendList(@$, $1, $3); }
    ;
function_with_argtypes_list:
      function_with_argtypes { $$ = makeList(@$, $1); }
    | function_with_argtypes_list ',' function_with_argtypes { $$ = appendList(@$, $1, $3); }
    ;
function_with_argtypes:
      func_name func_params { $$ = N(@$, FunctionWithArgs, 0, $1, $2); }
    | type_func_name_keyword { $$ = N(@$, FunctionWithArgs, 1, $1, nullptr); }
    | ColId { $$ = N(@$, FunctionWithArgs, 1, $1, nullptr); }
    | ColId indirection { $$ = N(@$, FunctionWithArgs, 1, $1, $2); }
    ;
func_params_with_defaults:
      '(' func_params_with_defaults_list ')' { $$ = $2; }
    | '(' ')' { $$ = nullptr; }
    ;
func_params_with_defaults_list:
      func_param_with_default { $$ = makeList(@$, $1); }
    | func_params_with_defaults_list ',' func_param_with_default { $$ = appendList(@$, $1, $3); }
    ;
func_param:
      arg_class param_name func_type { $$ = N(@$, FunctionParameter, 0, $2, $3, $1); }
    | param_name arg_class func_type { $$ = N(@$, FunctionParameter, 0, $1, $3, $2); }
    | param_name func_type { $$ = N(@$, FunctionParameter, 0, $1, $2, nullptr); }
    | arg_class func_type { $$ = N(@$, FunctionParameter, 0, nullptr, $2, $1); }
    | func_type { $$ = N(@$, FunctionParameter, 0, nullptr, $1, nullptr); }
    ;
arg_class:
      IN { $$ = N(@$, FunctionParameterMode, 0); }
    | OUT { $$ = N(@$, FunctionParameterMode, 2); }
    | INOUT { $$ = N(@$, FunctionParameterMode, 1); }
    | IN OUT { $$ = N(@$, FunctionParameterMode, 1); }
    | VARIADIC { $$ = N(@$, FunctionParameterMode, 3); }
    ;
param_name:
      type_function_name
    ;
func_table_type_opt:
      PASS THROUGH { $$ = N(@$, FuncTableTypeOption, 2); }
    | NO PASS THROUGH { $$ = N(@$, FuncTableTypeOption, 1); }
    | WITH ROW SEMANTICS { $$ = N(@$, FuncTableTypeOption, 4); }
    | WITH SET SEMANTICS { $$ = N(@$, FuncTableTypeOption, 5); }
    | PRUNE ON EMPTY { $$ = N(@$, FuncTableTypeOption, 3); }
    | KEEP ON EMPTY { $$ = N(@$, FuncTableTypeOption, 0); }
    ;
func_table_type_opt_list:
      func_table_type_opt { $$ = makeList(@$, $1); }
    | func_table_type_opt_list func_table_type_opt { $$ = appendList(@$, $1, $2); }
    ;
func_table_type:
      TABLE func_table_type_opt_list { $$ = N(@$, FuncTableType, 0, $2); }
    | TABLE { $$ = N(@$, FuncTableType, 0, nullptr); }
    ;
func_scalar_type:
      Typename
    | type_function_name attrs '%' TYPE { $$ = N(@$, FuncType, 0, $1, $2); }
    ;
func_type:
      func_scalar_type
    | func_table_type
    ;
func_param_with_default:
      func_param
    | func_param DEFAULT a_expr { $$ = N(@$, FuncArgDefault, 0, $1, $3); }
    | func_param '=' a_expr { $$ = N(@$, FuncArgDefault, 0, $1, $3); }
    ;
aggr_arg:
      func_param
    ;
aggr_args:
      '(' '*' ')' { $$ = N(@$, AggrArgs, 2, nullptr, nullptr); }
    | '(' aggr_args_list ')' { $$ = N(@$, AggrArgs, 0, $2, nullptr); }
    | '(' ORDER BY aggr_args_list ')' { $$ = N(@$, AggrArgs, 1, nullptr, $4); }
    | '(' aggr_args_list ORDER BY aggr_args_list ')' { $$ = N(@$, AggrArgs, 1, $2, $5); }
    ;
aggr_args_list:
      aggr_arg { $$ = makeList(@$, $1); }
    | aggr_args_list ',' aggr_arg { $$ = appendList(@$, $1, $3); }
    ;
aggregate_with_argtypes:
      func_name aggr_args { $$ = N(@$, FunctionWithArgs, 0, $1, $2); }
    ;
aggregate_with_argtypes_list:
      aggregate_with_argtypes { $$ = makeList(@$, $1); }
    | aggregate_with_argtypes_list ',' aggregate_with_argtypes { $$ = appendList(@$, $1, $3); }
    ;
func_return:
      func_scalar_type
    | TABLE '(' table_func_column_list ')' { $$ = N(@$, TableReturn, 0, $3); }
    | TABLE { $$ = N(@$, TableReturn, 0, nullptr); }
    ;
createfunc_opt_list:
      createfunc_opt_item { $$ = makeList(@$, $1); }
    | createfunc_opt_list createfunc_opt_item { $$ = appendList(@$, $1, $2); }
    ;
common_func_opt_item:
      CALLED ON NULL INPUT { $$ = N(@$, FunctionOption, 1, nullptr); }
    | RETURNS NULL ON NULL INPUT { $$ = N(@$, FunctionOption, 15, nullptr); }
    | STRICT { $$ = N(@$, FunctionOption, 15, nullptr); }
    | NOT NULL { $$ = N(@$, FunctionOption, 7, nullptr); }
    | IMMUTABLE { $$ = N(@$, FunctionOption, 3, nullptr); }
    | STABLE { $$ = N(@$, FunctionOption, 14, nullptr); }
    | VOLATILE { $$ = N(@$, FunctionOption, 17, nullptr); }
    | EXTERNAL SECURITY DEFINER { $$ = N(@$, FunctionOption, 11, nullptr); }
    | EXTERNAL SECURITY INVOKER { $$ = N(@$, FunctionOption, 12, nullptr); }
    | SECURITY DEFINER { $$ = N(@$, FunctionOption, 11, nullptr); }
    | SECURITY INVOKER { $$ = N(@$, FunctionOption, 12, nullptr); }
    | LEAKPROOF { $$ = N(@$, FunctionOption, 5, nullptr); }
    | NOT LEAKPROOF { $$ = N(@$, FunctionOption, 6, nullptr); }
    | COST NumericOnly { $$ = N(@$, FunctionOption, 2, $2); }
    | ROWS NumericOnly { $$ = N(@$, FunctionOption, 10, $2); }
    | FunctionSetResetClause { $$ = N(@$, FunctionOption, 13, $1); }
    | PARALLEL ColId { $$ = N(@$, FunctionOption, 9, $2); }
    ;
createfunc_opt_item:
      AS func_as { $$ = N(@$, FunctionOption, 0, $2); }
    | ptf_component { $$ = N(@$, FunctionOption, 8, $1); }
    | LANGUAGE NonReservedWord_or_Sconst { $$ = N(@$, FunctionOption, 4, $2); }
    | TRANSFORM transform_type_list { $$ = N(@$, FunctionOption, 16, $2); }
    | WINDOW { $$ = N(@$, FunctionOption, 18, nullptr); }
    | common_func_opt_item
    ;
func_as:
      Sconst { $$ = N(@$, FunctionOptionCode, 0, nullptr, $1); }
    | Sconst ',' Sconst { $$ = N(@$, FunctionOptionCode, 0, $1, $3); }
    ;
ptf_component_procedure:
      FUNCTION ColId { $$ = $2; }
    ;
ptf_component:
      DESCRIBE WITH ptf_component_procedure { $$ = N(@$, PTFComponent, 0, $3); }
    | START WITH ptf_component_procedure { $$ = N(@$, PTFComponent, 3, $3); }
    | FULFILL WITH ptf_component_procedure { $$ = N(@$, PTFComponent, 2, $3); }
    | FINISH WITH ptf_component_procedure { $$ = N(@$, PTFComponent, 1, $3); }
    ;
transform_type_list:
      FOR TYPE Typename { $$ = makeList(@$, $3); }
    | transform_type_list ',' FOR TYPE Typename { $$ = appendList(@$, $1, $5); }
    ;
table_func_column:
      param_name func_type { $$ = N(@$, FunctionParameter, 0, $1, $2, nullptr); }
    ;
table_func_column_list:
      table_func_column { $$ = makeList(@$, $1); }
    | table_func_column_list ',' table_func_column { $$ = appendList(@$, $1, $3); }
    ;
VisualizeStmt:
      VISUALIZE SelectStmt WITH ColLabel VisualizePropertyList { $$ = N(@$, Visualize, 0, $2, $4, $5); }
    ;
VisualizePropertyList:
      ',' VisualizePropertyListElement { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
VisualizePropertyListElement:
      VisualizeProperty { $$ = makeList(@$, $1); }
    | VisualizePropertyListElement ',' VisualizeProperty { $$ = appendList(@$, $1, $3); }
    ;
VisualizeProperty:
      ColLabel '=' VisualizePropertyValue { $$ = N(@$, VisualizeProperty, 0, $1, $3); }
    ;
VisualizePropertyValue:
      ColLabel { $$ = N(@$, VisualizePropertyValue, 4, $1); }
    | Sconst { $$ = N(@$, VisualizePropertyValue, 4, $1); }
    | intliteral { $$ = N(@$, VisualizePropertyValue, 3, $1); }
    | floatliteral { $$ = N(@$, VisualizePropertyValue, 3, $1); }
    | '-' intliteral { $$ = N(@$, VisualizePropertyValue, 2, $2); }
    | '-' floatliteral { $$ = N(@$, VisualizePropertyValue, 2, $2); }
    | '(' VisualizePropertyListElement ')' { $$ = N(@$, VisualizePropertyValue, 1, $2); }
    | '[' ']' { $$ = N(@$, VisualizePropertyValue, 0, nullptr); }
    | '[' VisualizePropertyValueList ']' { $$ = N(@$, VisualizePropertyValue, 0, $2); }
    ;
VisualizePropertyValueList:
      VisualizePropertyValue { $$ = makeList(@$, $1); }
    | VisualizePropertyValueList ',' VisualizePropertyValue { $$ = appendList(@$, $1, $3); }
    ;
CreatePolicyStmt:
      CREATE POLICY name ON qualified_name RowSecurityDefaultPermissive RowSecurityDefaultForCmd RowSecurityDefaultToRole RowSecurityOptionalExpr RowSecurityOptionalWithCheck { $$ = N(@$, CreatePolicy, 0, $3, $5, $6, $7, $8, $9, $10); }
    ;
AlterPolicyStmt:
      ALTER POLICY name ON qualified_name RowSecurityOptionalToRole RowSecurityOptionalExpr RowSecurityOptionalWithCheck { $$ = N(@$, AlterPolicy, 0, $3, $5, $6, $7, $8); }
    ;
RowSecurityOptionalExpr:
      USING '(' a_expr ')' { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
RowSecurityOptionalWithCheck:
      WITH CHECK '(' a_expr ')' { $$ = $4; }
    | %empty { $$ = nullptr; }
    ;
RowSecurityDefaultToRole:
      TO role_list { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
RowSecurityOptionalToRole:
      TO role_list { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
RowSecurityDefaultPermissive:
      AS identifier { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
RowSecurityDefaultForCmd:
      FOR row_security_cmd { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
row_security_cmd:
      ALL { $$ = N(@$, RowSecurityCommand, 0); }
    | SELECT { $$ = N(@$, RowSecurityCommand, 3); }
    | INSERT { $$ = N(@$, RowSecurityCommand, 2); }
    | UPDATE { $$ = N(@$, RowSecurityCommand, 4); }
    | DELETE { $$ = N(@$, RowSecurityCommand, 1); }
    ;
CreateTrigStmt:
      CREATE TRIGGER name TriggerActionTime TriggerEvents ON qualified_name TriggerReferencing TriggerForSpec TriggerWhen EXECUTE PROCEDURE func_name '(' TriggerFuncArgs ')' { $$ = N(@$, CreateTrigger, 0, $3, $7, $13, $15, $9, $4, $5, $10, $8, nullptr, nullptr); }
    | CREATE CONSTRAINT TRIGGER name AFTER TriggerEvents ON qualified_name OptConstrFromTable ConstraintAttributeSpec FOR EACH ROW TriggerWhen EXECUTE PROCEDURE func_name '(' TriggerFuncArgs ')' { $$ = N(@$, CreateTrigger, 0, $4, $8, $17, $19, nullptr, nullptr, $6, $14, nullptr, $9, $10); }
    ;
TriggerActionTime:
      BEFORE { $$ = N(@$, TriggerActionTime, 1); }
    | AFTER { $$ = N(@$, TriggerActionTime, 0); }
    | INSTEAD OF { $$ = N(@$, TriggerActionTime, 2); }
    ;
TriggerEvents:
      TriggerOneEvent { $$ = makeList(@$, $1); }
    | TriggerEvents OR TriggerOneEvent { $$ = appendList(@$, $1, $3); }
    ;
TriggerOneEvent:
      INSERT { $$ = N(@$, TriggerEvent, 1, nullptr); }
    | DELETE { $$ = N(@$, TriggerEvent, 0, nullptr); }
    | UPDATE { $$ = N(@$, TriggerEvent, 3, nullptr); }
    | UPDATE OF columnList { $$ = N(@$, TriggerEvent, 3, $3); }
    | TRUNCATE { $$ = N(@$, TriggerEvent, 2, nullptr); }
    ;
TriggerReferencing:
      REFERENCING TriggerTransitions { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
TriggerTransitions:
      TriggerTransition { $$ = makeList(@$, $1); }
    | TriggerTransitions TriggerTransition { $$ = appendList(@$, $1, $2); }
    ;
TriggerTransition:
      TransitionOldOrNew TransitionRowOrTable opt_as TransitionRelName { $$ = N(@$, TriggerTransition, 0, $1, $2, $4); }
    ;
TransitionOldOrNew:
      NEW
    | OLD { $$ = nullptr; }
    ;
TransitionRowOrTable:
      TABLE
    | ROW { $$ = nullptr; }
    ;
TransitionRelName:
      ColId
    ;
TriggerForSpec:
      FOR TriggerForOptEach TriggerForType { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
TriggerForOptEach:
      EACH
    | %empty { $$ = nullptr; }
    ;
TriggerForType:
      ROW
    | STATEMENT { $$ = nullptr; }
    ;
TriggerWhen:
      WHEN '(' a_expr ')' { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
TriggerFuncArgs:
      TriggerFuncArg { $$ = makeList(@$, $1); }
    | TriggerFuncArgs ',' TriggerFuncArg { $$ = appendList(@$, $1, $3); }
    | %empty { $$ = nullptr; }
    ;
TriggerFuncArg:
      Iconst
    | floatliteral
    | Sconst
    | ColLabel
    ;
OptConstrFromTable:
      FROM qualified_name { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
ConstraintAttributeSpec:
      %empty { $$ = nullptr; }
    | ConstraintAttributeSpec ConstraintAttributeElem { $$ = appendList(@$, $1, $2); }
    ;
ConstraintAttributeElem:
      NOT DEFERRABLE { $$ = N(@$, Constraint, 9, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | DEFERRABLE { $$ = N(@$, Constraint, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | INITIALLY IMMEDIATE { $$ = N(@$, Constraint, 6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | INITIALLY DEFERRED { $$ = N(@$, Constraint, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | NOT VALID { $$ = N(@$, Constraint, 11, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    | NO INHERIT { $$ = N(@$, Constraint, 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    ;
CreateEventTrigStmt:
      CREATE EVENT TRIGGER name ON ColLabel EXECUTE PROCEDURE func_name '(' ')' { $$ = N(@$, CreateEventTrigger, 0, $4, $6, nullptr, $9); }
    | CREATE EVENT TRIGGER name ON ColLabel WHEN event_trigger_when_list EXECUTE PROCEDURE func_name '(' ')' { $$ = N(@$, CreateEventTrigger, 0, $4, $6, $8, $11); }
    ;
event_trigger_when_list:
      event_trigger_when_item { $$ = makeList(@$, $1); }
    | event_trigger_when_list AND event_trigger_when_item { $$ = appendList(@$, $1, $3); }
    ;
event_trigger_when_item:
      ColId IN '(' event_trigger_value_list ')' { $$ = N(@$, EventTriggerWhenItem, 0, $1, $4); }
    ;
event_trigger_value_list:
      stringliteral { $$ = makeList(@$, $1); }
    | event_trigger_value_list ',' stringliteral { $$ = appendList(@$, $1, $3); }
    ;
AlterEventTrigStmt:
      ALTER EVENT TRIGGER name enable_trigger { $$ = N(@$, AlterEventTrigger, 0, $4, $5); }
    ;
enable_trigger:
      ENABLE { $$ = N(@$, EventTrigger, 2); }
    | ENABLE REPLICA { $$ = N(@$, EventTrigger, 3); }
    | ENABLE ALWAYS { $$ = N(@$, EventTrigger, 0); }
    | DISABLE { $$ = N(@$, EventTrigger, 1); }
    ;
DropOwnedStmt:
      DROP OWNED BY role_list opt_drop_behavior { $$ = N(@$, DropOwned, 0, $4, $5); }
    ;
ReassignOwnedStmt:
      REASSIGN OWNED BY role_list TO RoleSpec { $$ = N(@$, ReassignOwned, 0, $4, $6); }
    ;
CommentStmt:
      COMMENT ON comment_type_any_name any_name IS comment_text { $$ = N(@$, Comment, 6, $3, $4, nullptr, $6); }
    | COMMENT ON comment_type_name name IS comment_text { $$ = N(@$, Comment, 6, $3, $4, nullptr, $6); }
    | COMMENT ON TYPE Typename IS comment_text { $$ = N(@$, Comment, 15, nullptr, $4, nullptr, $6); }
    | COMMENT ON DOMAIN Typename IS comment_text { $$ = N(@$, Comment, 3, nullptr, $4, nullptr, $6); }
    | COMMENT ON AGGREGATE aggregate_with_argtypes IS comment_text { $$ = N(@$, Comment, 0, nullptr, $4, nullptr, $6); }
    | COMMENT ON FUNCTION function_with_argtypes IS comment_text { $$ = N(@$, Comment, 5, nullptr, $4, nullptr, $6); }
    | COMMENT ON OPERATOR operator_with_argtypes IS comment_text { $$ = N(@$, Comment, 10, nullptr, $4, nullptr, $6); }
    | COMMENT ON CONSTRAINT name ON any_name IS comment_text { $$ = N(@$, Comment, 2, nullptr, $4, $6, $8); }
    | COMMENT ON CONSTRAINT name ON DOMAIN any_name IS comment_text { $$ = N(@$, Comment, 4, nullptr, $4, $7, $9); }
    | COMMENT ON POLICY name ON any_name IS comment_text { $$ = N(@$, Comment, 11, nullptr, $4, $6, $8); }
    | COMMENT ON RULE name ON any_name IS comment_text { $$ = N(@$, Comment, 12, nullptr, $4, $6, $8); }
    | COMMENT ON TRANSFORM FOR Typename LANGUAGE name IS comment_text { $$ = N(@$, Comment, 13, nullptr, $5, $7, $9); }
    | COMMENT ON TRIGGER name ON any_name IS comment_text { $$ = N(@$, Comment, 14, nullptr, $4, $6, $8); }
    | COMMENT ON OPERATOR CLASS any_name USING access_method IS comment_text { $$ = N(@$, Comment, 8, nullptr, $5, $7, $9); }
    | COMMENT ON OPERATOR FAMILY any_name USING access_method IS comment_text { $$ = N(@$, Comment, 9, nullptr, $5, $7, $9); }
    | COMMENT ON LARGE OBJECT NumericOnly IS comment_text { $$ = N(@$, Comment, 7, nullptr, $5, nullptr, $7); }
    | COMMENT ON CAST '(' Typename AS Typename ')' IS comment_text { $$ = N(@$, Comment, 1, nullptr, $5, $7, $10); }
    ;
comment_type_any_name:
      COLUMN { $$ = N(@$, CommentType, 2); }
    | INDEX { $$ = N(@$, CommentType, 9); }
    | SEQUENCE { $$ = N(@$, CommentType, 14); }
    | TABLE { $$ = N(@$, CommentType, 20); }
    | VIEW { $$ = N(@$, CommentType, 22); }
    | MATERIALIZED VIEW { $$ = N(@$, CommentType, 11); }
    | COLLATION { $$ = N(@$, CommentType, 1); }
    | CONVERSION { $$ = N(@$, CommentType, 3); }
    | FOREIGN TABLE { $$ = N(@$, CommentType, 8); }
    | TEXT SEARCH CONFIGURATION { $$ = N(@$, CommentType, 16); }
    | TEXT SEARCH DICTIONARY { $$ = N(@$, CommentType, 17); }
    | TEXT SEARCH PARSER { $$ = N(@$, CommentType, 18); }
    | TEXT SEARCH TEMPLATE { $$ = N(@$, CommentType, 19); }
    ;
comment_type_name:
      ACCESS METHOD { $$ = N(@$, CommentType, 0); }
    | DATABASE { $$ = N(@$, CommentType, 4); }
    | EVENT TRIGGER { $$ = N(@$, CommentType, 5); }
    | EXTENSION { $$ = N(@$, CommentType, 6); }
    | FOREIGN DATA WRAPPER { $$ = N(@$, CommentType, 7); }
    | opt_procedural LANGUAGE { $$ = N(@$, CommentType, 10); }
    | ROLE { $$ = N(@$, CommentType, 12); }
    | SCHEMA { $$ = N(@$, CommentType, 13); }
    | SERVER { $$ = N(@$, CommentType, 15); }
    | TABLESPACE { $$ = N(@$, CommentType, 21); }
    ;
comment_text:
      Sconst
    | NULL { $$ = nullptr; }
    ;
SecLabelStmt:
      SECURITY LABEL opt_provider ON security_label_type_any_name any_name IS security_label { $$ = N(@$, SecurityLabel, 2, $3, $5, $6, $8); }
    | SECURITY LABEL opt_provider ON security_label_type_name name IS security_label { $$ = N(@$, SecurityLabel, 2, $3, $5, $6, $8); }
    | SECURITY LABEL opt_provider ON TYPE Typename IS security_label { $$ = N(@$, SecurityLabel, 4, $3, nullptr, $6, $8); }
    | SECURITY LABEL opt_provider ON DOMAIN Typename IS security_label { $$ = N(@$, SecurityLabel, 4, $3, nullptr, $6, $8); }
    | SECURITY LABEL opt_provider ON AGGREGATE aggregate_with_argtypes IS security_label { $$ = N(@$, SecurityLabel, 0, $3, nullptr, $6, $8); }
    | SECURITY LABEL opt_provider ON FUNCTION function_with_argtypes IS security_label { $$ = N(@$, SecurityLabel, 1, $3, nullptr, $6, $8); }
    | SECURITY LABEL opt_provider ON LARGE OBJECT NumericOnly IS security_label { $$ = N(@$, SecurityLabel, 3, $3, nullptr, $7, $9); }
    ;
opt_provider:
      FOR NonReservedWord_or_Sconst { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
security_label_type_any_name:
      COLUMN { $$ = N(@$, CommentType, 2); }
    | FOREIGN TABLE { $$ = N(@$, CommentType, 8); }
    | SEQUENCE { $$ = N(@$, CommentType, 14); }
    | TABLE { $$ = N(@$, CommentType, 20); }
    | VIEW { $$ = N(@$, CommentType, 22); }
    | MATERIALIZED VIEW { $$ = N(@$, CommentType, 11); }
    ;
security_label_type_name:
      DATABASE { $$ = N(@$, CommentType, 4); }
    | EVENT TRIGGER { $$ = N(@$, CommentType, 5); }
    | opt_procedural LANGUAGE { $$ = N(@$, CommentType, 10); }
    | ROLE { $$ = N(@$, CommentType, 12); }
    | SCHEMA { $$ = N(@$, CommentType, 13); }
    | TABLESPACE { $$ = N(@$, CommentType, 21); }
    ;
security_label:
      Sconst
    | NULL { $$ = nullptr; }
    ;
GrantStmt:
      GRANT privileges ON privilege_target TO grantee_list opt_grant_grant_option { $$ = N(@$, Grant, 0, $2, $4, $6, $7); }
    ;
RevokeStmt:
      REVOKE privileges ON privilege_target FROM grantee_list opt_drop_behavior { $$ = N(@$, Grant, 1, $2, $4, $6, $7); }
    | REVOKE GRANT OPTION FOR privileges ON privilege_target FROM grantee_list opt_drop_behavior { $$ = N(@$, Grant, 3, $5, $7, $9, $10); }
    ;
privileges:
      privilege_list
    | ALL { $$ = N(@$, AccessPriv, 0, nullptr, nullptr); }
    | ALL PRIVILEGES { $$ = N(@$, AccessPriv, 0, nullptr, nullptr); }
    | ALL '(' columnList ')' { $$ = N(@$, AccessPriv, 1, nullptr, $3); }
    | ALL PRIVILEGES '(' columnList ')' { $$ = N(@$, AccessPriv, 1, nullptr, $4); }
    ;
privilege_list:
      privilege { $$ = makeList(@$, $1); }
    | privilege_list ',' privilege { $$ = appendList(@$, $1, $3); }
    ;
privilege:
      SELECT opt_column_list { $$ = N(@$, AccessPriv, 5, nullptr, $2); }
    | REFERENCES opt_column_list { $$ = N(@$, AccessPriv, 4, nullptr, $2); }
    | CREATE opt_column_list { $$ = N(@$, AccessPriv, 2, nullptr, $2); }
    | ColId opt_column_list { $$ = N(@$, AccessPriv, 3, $1, $2); }
    ;
privilege_target:
      qualified_name_list { $$ = N(@$, PrivTarget, 12, $1); }
    | TABLE qualified_name_list { $$ = N(@$, PrivTarget, 12, $2); }
    | SEQUENCE qualified_name_list { $$ = N(@$, PrivTarget, 11, $2); }
    | FOREIGN DATA WRAPPER name_list { $$ = N(@$, PrivTarget, 5, $4); }
    | FOREIGN SERVER name_list { $$ = N(@$, PrivTarget, 6, $3); }
    | FUNCTION function_with_argtypes_list { $$ = N(@$, PrivTarget, 7, $2); }
    | DATABASE name_list { $$ = N(@$, PrivTarget, 3, $2); }
    | DOMAIN any_name_list { $$ = N(@$, PrivTarget, 4, $2); }
    | LANGUAGE name_list { $$ = N(@$, PrivTarget, 8, $2); }
    | LARGE OBJECT NumericOnly_list { $$ = N(@$, PrivTarget, 9, $3); }
    | SCHEMA name_list { $$ = N(@$, PrivTarget, 10, $2); }
    | TABLESPACE name_list { $$ = N(@$, PrivTarget, 13, $2); }
    | TYPE any_name_list { $$ = N(@$, PrivTarget, 14, $2); }
    | ALL TABLES IN SCHEMA name_list { $$ = N(@$, PrivTarget, 2, $5); }
    | ALL SEQUENCES IN SCHEMA name_list { $$ = N(@$, PrivTarget, 1, $5); }
    | ALL FUNCTIONS IN SCHEMA name_list { $$ = N(@$, PrivTarget, 0, $5); }
    ;
grantee_list:
      grantee { $$ = makeList(@$, $1); }
    | grantee_list ',' grantee { $$ = appendList(@$, $1, $3); }
    ;
grantee:
      RoleSpec
    | GROUP RoleSpec { $$ = $2; }
    ;
opt_grant_grant_option:
      WITH GRANT OPTION
    | %empty { $$ = nullptr; }
    ;
GrantRoleStmt:
      GRANT privilege_list TO role_list opt_grant_admin_option opt_granted_by { $$ = N(@$, GrantRole, 0, $2, $4, $5, $6, nullptr); }
    ;
RevokeRoleStmt:
      REVOKE privilege_list FROM role_list opt_granted_by opt_drop_behavior { $$ = N(@$, GrantRole, 1, $2, $4, nullptr, nullptr, $6); }
    | REVOKE ADMIN OPTION FOR privilege_list FROM role_list opt_granted_by opt_drop_behavior { $$ = N(@$, GrantRole, 2, $5, $7, nullptr, nullptr, $9); }
    ;
opt_grant_admin_option:
      WITH ADMIN OPTION
    | %empty { $$ = nullptr; }
    ;
opt_granted_by:
      GRANTED BY RoleSpec { $$ = $3; }
    | %empty { $$ = nullptr; }
    ;
AlterDefaultPrivilegesStmt:
      ALTER DEFAULT PRIVILEGES DefACLOptionList DefACLAction { $$ = N(@$, AlterDefaultPrivileges, 0, $4, $5); }
    ;
DefACLOptionList:
      DefACLOptionList DefACLOption { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
DefACLOption:
      IN SCHEMA name_list { $$ = N(@$, DefAclOption, 1, $3); }
    | FOR ROLE role_list { $$ = N(@$, DefAclOption, 0, $3); }
    | FOR USER role_list { $$ = N(@$, DefAclOption, 0, $3); }
    ;
DefACLAction:
      GRANT privileges ON defacl_privilege_target TO grantee_list opt_grant_grant_option { $$ = N(@$, Grant, 0, $2, $4, $6, $7); }
    | REVOKE privileges ON defacl_privilege_target FROM grantee_list opt_drop_behavior { $$ = N(@$, Grant, 1, $2, $4, $6, $7); }
    | REVOKE GRANT OPTION FOR privileges ON defacl_privilege_target FROM grantee_list opt_drop_behavior { $$ = N(@$, Grant, 2, $5, $7, $9, $10); }
    ;
defacl_privilege_target:
      TABLES { $$ = N(@$, DefAclTarget, 1); }
    | FUNCTIONS { $$ = N(@$, DefAclTarget, 0); }
    | SEQUENCES { $$ = N(@$, DefAclTarget, 2); }
    | TYPES { $$ = N(@$, DefAclTarget, 3); }
    ;
RuleStmt:
      CREATE opt_or_replace RULE name AS ON event TO qualified_name where_clause DO opt_instead RuleActionList { $$ = N(@$, CreateRule, 0, $2, $9, $4, $10, $7, $12, $13); }
    ;
RuleActionList:
      NOTHING { $$ = nullptr; }
    | RuleActionStmt { $$ = makeList(@$, $1); }
    | '(' RuleActionMulti ')' { $$ = $2; }
    ;
RuleActionMulti:
      RuleActionMulti ';' RuleActionStmtOrEmpty { $$ = appendList(@$, $1, $3); }
    | RuleActionStmtOrEmpty { $$ = makeList(@$, $1); }
    ;
RuleActionStmt:
      SelectStmt
    | InsertStmt
    | UpdateStmt
    | DeleteStmt
    | NotifyStmt
    ;
RuleActionStmtOrEmpty:
      RuleActionStmt
    | %empty { $$ = nullptr; }
    ;
event:
      SELECT { $$ = N(@$, CreateRuleEvent, 2); }
    | UPDATE { $$ = N(@$, CreateRuleEvent, 3); }
    | DELETE { $$ = N(@$, CreateRuleEvent, 0); }
    | INSERT { $$ = N(@$, CreateRuleEvent, 1); }
    ;
opt_instead:
      INSTEAD
    | ALSO { $$ = nullptr; }
    | %empty { $$ = nullptr; }
    ;
CreatePLangStmt:
      CREATE opt_or_replace opt_trusted opt_procedural LANGUAGE NonReservedWord_or_Sconst { $$ = N(@$, CreateLanguage, 0, $2, $6, nullptr, nullptr, nullptr, nullptr); }
    | CREATE opt_or_replace opt_trusted opt_procedural LANGUAGE NonReservedWord_or_Sconst HANDLER handler_name opt_inline_handler opt_validator { $$ = N(@$, CreateLanguage, 0, $2, $6, $8, $9, $10, $3); }
    ;
opt_trusted:
      TRUSTED
    | %empty { $$ = nullptr; }
    ;
handler_name:
      name { $$ = makeList(@$, $1); }
    | name attrs { $$ = prependList(@$, $1, $2); }
    ;
opt_inline_handler:
      INLINE handler_name { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
validator_clause:
      VALIDATOR handler_name { $$ = $2; }
    | NO VALIDATOR { $$ = nullptr; }
    ;
opt_validator:
      validator_clause
    | %empty { $$ = nullptr; }
    ;
DropPLangStmt:
      DROP opt_procedural LANGUAGE NonReservedWord_or_Sconst opt_drop_behavior { $$ = N(@$, DropLanguage, 0, $4, $5, nullptr); }
    | DROP opt_procedural LANGUAGE IF EXISTS NonReservedWord_or_Sconst opt_drop_behavior { $$ = N(@$, DropLanguage, 0, $6, $7, $4); }
    ;
opt_procedural:
      PROCEDURAL
    | %empty { $$ = nullptr; }
    ;
CreateTableSpaceStmt:
      CREATE TABLESPACE name OptTableSpaceOwner LOCATION Sconst opt_reloptions { $$ = N(@$, CreateTablespace, 0, $3, $4, $6, $7); }
    ;
OptTableSpaceOwner:
      OWNER RoleSpec { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
DropTableSpaceStmt:
      DROP TABLESPACE name { $$ = N(@$, DropTablespace, 0, $3, nullptr); }
    | DROP TABLESPACE IF EXISTS name { $$ = N(@$, DropTablespace, 0, $5, $3); }
    ;
CreateExtensionStmt:
      CREATE EXTENSION name opt_with create_extension_opt_list { $$ = N(@$, CreateExtension, 0, $3, $5, nullptr); }
    | CREATE EXTENSION IF NOT EXISTS name opt_with create_extension_opt_list { $$ = N(@$, CreateExtension, 0, $6, $8, $3); }
    ;
create_extension_opt_list:
      create_extension_opt_list create_extension_opt_item { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
create_extension_opt_item:
      SCHEMA name { $$ = N(@$, CreateExtensionOption, 2, $2); }
    | VERSION NonReservedWord_or_Sconst { $$ = N(@$, CreateExtensionOption, 3, $2); }
    | FROM NonReservedWord_or_Sconst { $$ = N(@$, CreateExtensionOption, 1, $2); }
    | CASCADE { $$ = N(@$, CreateExtensionOption, 0, nullptr); }
    ;
AlterExtensionStmt:
      ALTER EXTENSION name UPDATE alter_extension_opt_list { $$ = N(@$, AlterExtension, 0, $3, $5); }
    ;
alter_extension_opt_list:
      alter_extension_opt_list alter_extension_opt_item { $$ = appendList(@$, $1, $2); }
    | %empty { $$ = nullptr; }
    ;
alter_extension_opt_item:
      TO NonReservedWord_or_Sconst { $$ = $2; }
    ;
AlterExtensionContentsStmt:
      ALTER EXTENSION name add_drop ACCESS METHOD name { $$ = N(@$, AlterExtensionContent, 0, $3, $4, $7, nullptr); }
    | ALTER EXTENSION name add_drop AGGREGATE aggregate_with_argtypes { $$ = N(@$, AlterExtensionContent, 1, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop CAST '(' Typename AS Typename ')' { $$ = N(@$, AlterExtensionContent, 2, $3, $4, $7, $9); }
    | ALTER EXTENSION name add_drop COLLATION any_name { $$ = N(@$, AlterExtensionContent, 3, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop CONVERSION any_name { $$ = N(@$, AlterExtensionContent, 4, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop DOMAIN Typename { $$ = N(@$, AlterExtensionContent, 5, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop FUNCTION function_with_argtypes { $$ = N(@$, AlterExtensionContent, 9, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop opt_procedural LANGUAGE name { $$ = N(@$, AlterExtensionContent, 10, $3, $4, $7, nullptr); }
    | ALTER EXTENSION name add_drop OPERATOR operator_with_argtypes { $$ = N(@$, AlterExtensionContent, 13, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop OPERATOR CLASS any_name USING access_method { $$ = N(@$, AlterExtensionContent, 12, $3, $4, $7, $9); }
    | ALTER EXTENSION name add_drop OPERATOR FAMILY any_name USING access_method { $$ = N(@$, AlterExtensionContent, 14, $3, $4, $7, $9); }
    | ALTER EXTENSION name add_drop SCHEMA name { $$ = N(@$, AlterExtensionContent, 15, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop EVENT TRIGGER name { $$ = N(@$, AlterExtensionContent, 6, $3, $4, $7, nullptr); }
    | ALTER EXTENSION name add_drop TABLE any_name { $$ = N(@$, AlterExtensionContent, 22, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop TEXT SEARCH PARSER any_name { $$ = N(@$, AlterExtensionContent, 20, $3, $4, $8, nullptr); }
    | ALTER EXTENSION name add_drop TEXT SEARCH DICTIONARY any_name { $$ = N(@$, AlterExtensionContent, 19, $3, $4, $8, nullptr); }
    | ALTER EXTENSION name add_drop TEXT SEARCH TEMPLATE any_name { $$ = N(@$, AlterExtensionContent, 21, $3, $4, $8, nullptr); }
    | ALTER EXTENSION name add_drop TEXT SEARCH CONFIGURATION any_name { $$ = N(@$, AlterExtensionContent, 18, $3, $4, $8, nullptr); }
    | ALTER EXTENSION name add_drop SEQUENCE any_name { $$ = N(@$, AlterExtensionContent, 16, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop VIEW any_name { $$ = N(@$, AlterExtensionContent, 25, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop MATERIALIZED VIEW any_name { $$ = N(@$, AlterExtensionContent, 11, $3, $4, $7, nullptr); }
    | ALTER EXTENSION name add_drop FOREIGN TABLE any_name { $$ = N(@$, AlterExtensionContent, 8, $3, $4, $7, nullptr); }
    | ALTER EXTENSION name add_drop FOREIGN DATA WRAPPER name { $$ = N(@$, AlterExtensionContent, 7, $3, $4, $8, nullptr); }
    | ALTER EXTENSION name add_drop SERVER name { $$ = N(@$, AlterExtensionContent, 17, $3, $4, $6, nullptr); }
    | ALTER EXTENSION name add_drop TRANSFORM FOR Typename LANGUAGE name { $$ = N(@$, AlterExtensionContent, 23, $3, $4, $7, $9); }
    | ALTER EXTENSION name add_drop TYPE Typename { $$ = N(@$, AlterExtensionContent, 24, $3, $4, $6, nullptr); }
    ;
CreateFdwStmt:
      CREATE FOREIGN DATA WRAPPER name opt_fdw_options create_generic_options { $$ = N(@$, CreateFdw, 0, $5, $6, $7); }
    ;
fdw_option:
      HANDLER handler_name { $$ = N(@$, FdwOption, 0, $2); }
    | NO HANDLER { $$ = N(@$, FdwOption, 0, nullptr); }
    | VALIDATOR handler_name { $$ = N(@$, FdwOption, 1, $2); }
    | NO VALIDATOR { $$ = N(@$, FdwOption, 1, nullptr); }
    ;
fdw_options:
      fdw_option { $$ = makeList(@$, $1); }
    | fdw_options fdw_option { $$ = appendList(@$, $1, $2); }
    ;
opt_fdw_options:
      fdw_options
    | %empty { $$ = nullptr; }
    ;
AlterFdwStmt:
      ALTER FOREIGN DATA WRAPPER name opt_fdw_options alter_generic_options { $$ = N(@$, AlterFdw, 0, $5, $7, $6); }
    | ALTER FOREIGN DATA WRAPPER name fdw_options { $$ = N(@$, AlterFdw, 0, $5, nullptr, $6); }
    ;
CreateForeignServerStmt:
      CREATE SERVER name opt_type opt_foreign_server_version FOREIGN DATA WRAPPER name create_generic_options { $$ = N(@$, CreateServer, 0, $3, $4, $5, $9, $10, nullptr); }
    | CREATE SERVER IF NOT EXISTS name opt_type opt_foreign_server_version FOREIGN DATA WRAPPER name create_generic_options { $$ = N(@$, CreateServer, 0, $6, $7, $8, $12, $13, $3); }
    ;
opt_type:
      TYPE Sconst { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
foreign_server_version:
      VERSION Sconst { $$ = $2; }
    | VERSION NULL { $$ = nullptr; }
    ;
opt_foreign_server_version:
      foreign_server_version
    | %empty { $$ = nullptr; }
    ;
AlterForeignServerStmt:
      ALTER SERVER name foreign_server_version alter_generic_options { $$ = N(@$, AlterServer, 0, $3, $4, $5); }
    | ALTER SERVER name foreign_server_version { $$ = N(@$, AlterServer, 0, $3, $4, nullptr); }
    | ALTER SERVER name alter_generic_options { $$ = N(@$, AlterServer, 1, $3, nullptr, $4); }
    ;
AlterForeignTableStmt:
      ALTER FOREIGN TABLE relation_expr alter_table_cmds { $$ = N(@$, AlterForeignTable, 0, $4, $5, nullptr); }
    | ALTER FOREIGN TABLE IF EXISTS relation_expr alter_table_cmds { $$ = N(@$, AlterForeignTable, 0, $6, $7, $4); }
    ;
ImportForeignSchemaStmt:
      IMPORT FOREIGN SCHEMA name import_qualification FROM SERVER name INTO name create_generic_options { $$ = N(@$, ImportForeignSchema, 0, $4, $5, $8, $10, $11); }
    ;
import_qualification_type:
      LIMIT TO { $$ = N(@$, ImportQualificationType, 1); }
    | EXCEPT { $$ = N(@$, ImportQualificationType, 0); }
    ;
import_qualification:
      import_qualification_type '(' relation_expr_list ')' { $$ = N(@$, ImportQualification, 0, $1, $3); }
    | %empty { $$ = nullptr; }
    ;
CreateUserMappingStmt:
      CREATE USER MAPPING FOR auth_ident SERVER name create_generic_options { $$ = N(@$, CreateUserMapping, 0, $5, $7, $8, nullptr); }
    | CREATE USER MAPPING IF NOT EXISTS FOR auth_ident SERVER name create_generic_options { $$ = N(@$, CreateUserMapping, 0, $8, $10, $11, $4); }
    ;
auth_ident:
      RoleSpec
    | USER { $$ = nullptr; }
    ;
DropUserMappingStmt:
      DROP USER MAPPING FOR auth_ident SERVER name { $$ = N(@$, DropUserMapping, 0, $5, $7, nullptr); }
    | DROP USER MAPPING IF EXISTS FOR auth_ident SERVER name { $$ = N(@$, DropUserMapping, 0, $7, $9, $4); }
    ;
AlterUserMappingStmt:
      ALTER USER MAPPING FOR auth_ident SERVER name alter_generic_options { $$ = N(@$, AlterUserMapping, 0, $5, $7, $8); }
    ;
CreateAmStmt:
      CREATE ACCESS METHOD name TYPE INDEX HANDLER handler_name { $$ = N(@$, CreateAccessMethod, 0, $4, $8); }
    ;
CreateAssertStmt:
      CREATE ASSERTION name CHECK '(' a_expr ')' ConstraintAttributeSpec { $$ = N(@$, CreateAssertion, 0, $3, $6, $8); }
    ;
DropAssertStmt:
      DROP ASSERTION name opt_drop_behavior { $$ = N(@$, DropAssertion, 0, $3, $4); }
    ;
DefineStmt:
      CREATE AGGREGATE func_name aggr_args definition { $$ = N(@$, Define, 0, $3, $5, $4, nullptr); }
    | CREATE AGGREGATE func_name old_aggr_definition { $$ = N(@$, Define, 0, $3, $4, nullptr, nullptr); }
    | CREATE OPERATOR any_operator definition { $$ = N(@$, Define, 5, $3, $4, nullptr, nullptr); }
    | CREATE TYPE any_name definition { $$ = N(@$, Define, 11, $3, $4, nullptr, nullptr); }
    | CREATE TYPE any_name { $$ = N(@$, Define, 11, $3, nullptr, nullptr, nullptr); }
    | CREATE TYPE any_name AS '(' OptTableFuncElementList ')' { $$ = N(@$, Define, 3, $3, $6, nullptr, nullptr); }
    | CREATE TYPE any_name AS ENUM '(' opt_enum_val_list ')' { $$ = N(@$, Define, 4, $3, $7, nullptr, nullptr); }
    | CREATE TYPE any_name AS RANGE definition { $$ = N(@$, Define, 6, $3, $6, nullptr, nullptr); }
    | CREATE TEXT SEARCH PARSER any_name definition { $$ = N(@$, Define, 9, $5, $6, nullptr, nullptr); }
    | CREATE TEXT SEARCH DICTIONARY any_name definition { $$ = N(@$, Define, 8, $5, $6, nullptr, nullptr); }
    | CREATE TEXT SEARCH TEMPLATE any_name definition { $$ = N(@$, Define, 10, $5, $6, nullptr, nullptr); }
    | CREATE TEXT SEARCH CONFIGURATION any_name definition { $$ = N(@$, Define, 7, $5, $6, nullptr, nullptr); }
    | CREATE COLLATION any_name definition { $$ = N(@$, Define, 1, $3, $4, nullptr, nullptr); }
    | CREATE COLLATION IF NOT EXISTS any_name definition { $$ = N(@$, Define, 1, $6, $7, nullptr, $3); }
    | CREATE COLLATION any_name FROM any_name { $$ = N(@$, Define, 2, $3, $5, nullptr, nullptr); }
    | CREATE COLLATION IF NOT EXISTS any_name FROM any_name { $$ = N(@$, Define, 2, $6, $8, nullptr, $3); }
    ;
old_aggr_definition:
      '(' old_aggr_list ')' { $$ = $2; }
    ;
old_aggr_list:
      old_aggr_elem { $$ = makeList(@$, $1); }
    | old_aggr_list ',' old_aggr_elem { $$ = appendList(@$, $1, $3); }
    ;
old_aggr_elem:
      identifier '=' def_arg { $$ = N(@$, DefElem, 0, $1, $3); }
    ;
opt_enum_val_list:
      enum_val_list
    | %empty { $$ = nullptr; }
    ;
enum_val_list:
      Sconst { $$ = makeList(@$, $1); }
    | enum_val_list ',' Sconst { $$ = appendList(@$, $1, $3); }
    ;
AlterEnumStmt:
      ALTER TYPE any_name ADD VALUE opt_if_not_exists Sconst { $$ = N(@$, AlterEnum, 0, $3, nullptr, $7, nullptr, nullptr, $6); }
    | ALTER TYPE any_name ADD VALUE opt_if_not_exists Sconst BEFORE Sconst { $$ = N(@$, AlterEnum, 0, $3, nullptr, $7, $8, $9, $6); }
    | ALTER TYPE any_name ADD VALUE opt_if_not_exists Sconst AFTER Sconst { $$ = N(@$, AlterEnum, 0, $3, nullptr, $7, nullptr, $9, $6); }
    | ALTER TYPE any_name RENAME VALUE Sconst TO Sconst { $$ = N(@$, AlterEnum, 0, $3, $6, $8, nullptr, nullptr, nullptr); }
    ;
CreateOpClassStmt:
      CREATE OPERATOR CLASS any_name opt_default FOR TYPE Typename USING access_method opt_opfamily AS opclass_item_list { $$ = N(@$, CreateOperatorClass, 0, $4, $5, $8, $10, $11, $13); }
    ;
opclass_item_list:
      opclass_item { $$ = makeList(@$, $1); }
    | opclass_item_list ',' opclass_item { $$ = appendList(@$, $1, $3); }
    ;
opclass_item:
      OPERATOR Iconst any_operator opclass_purpose opt_recheck { $$ = N(@$, CreateOperatorClassItem, 1, $3, $2, $4); }
    | OPERATOR Iconst operator_with_argtypes opclass_purpose opt_recheck { $$ = N(@$, CreateOperatorClassItem, 1, $3, $2, $4); }
    | FUNCTION Iconst function_with_argtypes { $$ = N(@$, CreateOperatorClassItem, 0, $3, $2, nullptr); }
    | FUNCTION Iconst '(' type_list ')' function_with_argtypes { $$ = N(@$, CreateOperatorClassItem, 0, $6, $2, $4); }
    | STORAGE Typename { $$ = N(@$, CreateOperatorClassItem, 2, $2, nullptr, nullptr); }
    ;
opt_default:
      DEFAULT
    | %empty { $$ = nullptr; }
    ;
opt_opfamily:
      FAMILY any_name { $$ = $2; }
    | %empty { $$ = nullptr; }
    ;
opclass_purpose:
      FOR SEARCH { $$ = nullptr; }
    | FOR ORDER BY any_name { $$ = $4; }
    | %empty { $$ = nullptr; }
    ;
opt_recheck:
      RECHECK
    | %empty { $$ = nullptr; }
    ;
CreateOpFamilyStmt:
      CREATE OPERATOR FAMILY any_name USING access_method { $$ = N(@$, CreateOperatorFamily, 0, $4, $6); }
    ;
AlterOpFamilyStmt:
      ALTER OPERATOR FAMILY any_name USING access_method ADD opclass_item_list { $$ = N(@$, AlterOperatorFamily, 0, $4, $6, nullptr, $8); }
    | ALTER OPERATOR FAMILY any_name USING access_method DROP opclass_drop_list { $$ = N(@$, AlterOperatorFamily, 0, $4, $6, $7, $8); }
    ;
opclass_drop_list:
      opclass_drop { $$ = makeList(@$, $1); }
    | opclass_drop_list ',' opclass_drop { $$ = appendList(@$, $1, $3); }
    ;
opclass_drop:
      OPERATOR Iconst '(' type_list ')' { $$ = N(@$, CreateOperatorClassItem, 1, nullptr, $2, $4); }
    | FUNCTION Iconst '(' type_list ')' { $$ = N(@$, CreateOperatorClassItem, 0, nullptr, $2, $4); }
    ;
DropOpClassStmt:
      DROP OPERATOR CLASS any_name USING access_method opt_drop_behavior { $$ = N(@$, Drop, 7, nullptr, $4, $6, $7, nullptr); }
    | DROP OPERATOR CLASS IF EXISTS any_name USING access_method opt_drop_behavior { $$ = N(@$, Drop, 7, nullptr, $6, $8, $9, $4); }
    ;
DropOpFamilyStmt:
      DROP OPERATOR FAMILY any_name USING access_method opt_drop_behavior { $$ = N(@$, Drop, 8, nullptr, $4, $6, $7, nullptr); }
    | DROP OPERATOR FAMILY IF EXISTS any_name USING access_method opt_drop_behavior { $$ = N(@$, Drop, 8, nullptr, $6, $8, $9, $4); }
    ;
AlterFunctionStmt:
      ALTER FUNCTION function_with_argtypes alterfunc_opt_list opt_restrict { $$ = N(@$, AlterFunction, 0, $3, $4); }
    ;
alterfunc_opt_list:
      common_func_opt_item { $$ = makeList(@$, $1); }
    | alterfunc_opt_list common_func_opt_item { $$ = appendList(@$, $1, $2); }
    ;
opt_restrict:
      RESTRICT
    | %empty { $$ = nullptr; }
    ;
RemoveFuncStmt:
      DROP FUNCTION function_with_argtypes_list opt_drop_behavior { $$ = N(@$, Drop, 4, nullptr, $3, nullptr, $4, nullptr); }
    | DROP FUNCTION IF EXISTS function_with_argtypes_list opt_drop_behavior { $$ = N(@$, Drop, 4, nullptr, $5, nullptr, $6, $3); }
    ;
RemoveAggrStmt:
      DROP AGGREGATE aggregate_with_argtypes_list opt_drop_behavior { $$ = N(@$, Drop, 0, nullptr, $3, nullptr, $4, nullptr); }
    | DROP AGGREGATE IF EXISTS aggregate_with_argtypes_list opt_drop_behavior { $$ = N(@$, Drop, 0, nullptr, $5, nullptr, $6, $3); }
    ;
RemoveOperStmt:
      DROP OPERATOR operator_with_argtypes_list opt_drop_behavior { $$ = N(@$, Drop, 9, nullptr, $3, nullptr, $4, nullptr); }
    | DROP OPERATOR IF EXISTS operator_with_argtypes_list opt_drop_behavior { $$ = N(@$, Drop, 9, nullptr, $5, nullptr, $6, $3); }
    ;
oper_argtypes:
      '(' Typename ')' { $$ = N(@$, OperArgTypes, 0, nullptr, nullptr); }
    | '(' Typename ',' Typename ')' { $$ = N(@$, OperArgTypes, 0, $2, $4); }
    | '(' NONE ',' Typename ')' { $$ = N(@$, OperArgTypes, 0, nullptr, $4); }
    | '(' Typename ',' NONE ')' { $$ = N(@$, OperArgTypes, 0, $2, nullptr); }
    ;
any_operator:
      all_Op { $$ = N(@$, AnyOperator, 0, $1, nullptr); }
    | ColId '.' any_operator { $$ = N(@$, AnyOperator, 0, $3, $1); }
    ;
operator_with_argtypes_list:
      operator_with_argtypes { $$ = makeList(@$, $1); }
    | operator_with_argtypes_list ',' operator_with_argtypes { $$ = appendList(@$, $1, $3); }
    ;
operator_with_argtypes:
      any_operator oper_argtypes { $$ = N(@$, FunctionWithArgs, 0, $1, $2); }
    ;
CreateCastStmt:
      CREATE CAST '(' Typename AS Typename ')' WITH FUNCTION function_with_argtypes cast_context { $$ = N(@$, CreateCast, 0, $4, $6, $10, $11, nullptr); }
    | CREATE CAST '(' Typename AS Typename ')' WITHOUT FUNCTION cast_context { $$ = N(@$, CreateCast, 0, $4, $6, nullptr, $10, nullptr); }
    | CREATE CAST '(' Typename AS Typename ')' WITH INOUT cast_context { $$ = N(@$, CreateCast, 0, $4, $6, nullptr, $10, $9); }
    ;
cast_context:
      AS IMPLICIT { $$ = N(@$, CreateCastContext, 2); }
    | AS ASSIGNMENT { $$ = N(@$, CreateCastContext, 0); }
    | %empty { $$ = N(@$, CreateCastContext, 1); }
    ;
DropCastStmt:
      DROP CAST opt_if_exists '(' Typename AS Typename ')' opt_drop_behavior { $$ = N(@$, Drop, 1, nullptr, $5, $7, $9, $3); }
    ;
CreateTransformStmt:
      CREATE opt_or_replace TRANSFORM FOR Typename LANGUAGE name '(' transform_element_list ')' { $$ = N(@$, CreateTransform, 0, $2, $5, $7, $9); }
    ;
transform_element_list:
      FROM SQL WITH FUNCTION function_with_argtypes ',' TO SQL WITH FUNCTION function_with_argtypes { $$ = N(@$, CreateTransformElement, 0, $5, $11); }
    | TO SQL WITH FUNCTION function_with_argtypes ',' FROM SQL WITH FUNCTION function_with_argtypes { $$ = N(@$, CreateTransformElement, 0, $11, $5); }
    | FROM SQL WITH FUNCTION function_with_argtypes { $$ = N(@$, CreateTransformElement, 0, $5, nullptr); }
    | TO SQL WITH FUNCTION function_with_argtypes { $$ = N(@$, CreateTransformElement, 0, nullptr, $5); }
    ;
DropTransformStmt:
      DROP TRANSFORM opt_if_exists FOR Typename LANGUAGE name opt_drop_behavior { $$ = N(@$, Drop, 10, nullptr, $5, $7, $8, $3); }
    ;
CreatePublicationStmt:
      CREATE PUBLICATION name opt_publication_for_tables opt_definition { $$ = N(@$, CreatePublication, 0, $3, $4, $5); }
    ;
opt_publication_for_tables:
      publication_for_tables
    | %empty { $$ = nullptr; }
    ;
publication_for_tables:
      FOR TABLE relation_expr_list { $$ = $3; }
    | FOR ALL TABLES { $$ = nullptr; }
    ;
AlterPublicationStmt:
      ALTER PUBLICATION name WITH definition { $$ = N(@$, AlterPublication, 1, $3, nullptr, $5); }
    | ALTER PUBLICATION name ADD TABLE relation_expr_list { $$ = N(@$, AlterPublication, 0, $3, $6, nullptr); }
    | ALTER PUBLICATION name SET TABLE relation_expr_list { $$ = N(@$, AlterPublication, 3, $3, $6, nullptr); }
    | ALTER PUBLICATION name DROP TABLE relation_expr_list { $$ = N(@$, AlterPublication, 2, $3, $6, nullptr); }
    ;
CreateSubscriptionStmt:
      CREATE SUBSCRIPTION name CONNECTION Sconst PUBLICATION publication_name_list opt_definition { $$ = N(@$, CreateSubscription, 0, $3, $5, $7, $8); }
    ;
publication_name_list:
      publication_name_item { $$ = makeList(@$, $1); }
    | publication_name_list ',' publication_name_item { $$ = appendList(@$, $1, $3); }
    ;
publication_name_item:
      ColLabel
    ;
AlterSubscriptionStmt:
      ALTER SUBSCRIPTION name WITH definition { $$ = N(@$, AlterSubscription, 1, $3, $5); }
    | ALTER SUBSCRIPTION name CONNECTION Sconst { $$ = N(@$, AlterSubscription, 0, $3, $5); }
    | ALTER SUBSCRIPTION name SET PUBLICATION publication_name_list { $$ = N(@$, AlterSubscription, 4, $3, $6); }
    | ALTER SUBSCRIPTION name ENABLE { $$ = N(@$, AlterSubscription, 3, $3, nullptr); }
    | ALTER SUBSCRIPTION name DISABLE { $$ = N(@$, AlterSubscription, 2, $3, nullptr); }
    ;
DropSubscriptionStmt:
      DROP SUBSCRIPTION name opt_drop_slot { $$ = N(@$, DropSubscription, 0, $3, $4, nullptr); }
    | DROP SUBSCRIPTION IF EXISTS name opt_drop_slot { $$ = N(@$, DropSubscription, 0, $5, $6, $3); }
    ;
opt_drop_slot:
      DROP SLOT { $$ = nullptr; }
    | identifier SLOT
    | %empty { $$ = nullptr; }
    ;
CreatedbStmt:
      CREATE DATABASE database_name opt_with createdb_opt_list { $$ = N(@$, CreateDatabase, 0, $3, $5); }
    ;
createdb_opt_list:
      createdb_opt_items
    | %empty { $$ = nullptr; }
    ;
createdb_opt_items:
      createdb_opt_item { $$ = makeList(@$, $1); }
    | createdb_opt_items createdb_opt_item { $$ = appendList(@$, $1, $2); }
    ;
createdb_opt_item:
      createdb_opt_name opt_equal SignedIconst { $$ = N(@$, CreateDatabaseOption, 0, $1, $3); }
    | createdb_opt_name opt_equal opt_boolean_or_string { $$ = N(@$, CreateDatabaseOption, 0, $1, $3); }
    | createdb_opt_name opt_equal DEFAULT { $$ = N(@$, CreateDatabaseOption, 0, $1, nullptr); }
    ;
createdb_opt_name:
      identifier
    | CONNECTION LIMIT
    | ENCODING
    | LOCATION
    | OWNER
    | TABLESPACE
    | TEMPLATE
    ;
opt_equal:
      '='
    | %empty { $$ = nullptr; }
    ;
AlterDatabaseStmt:
      ALTER DATABASE database_name WITH createdb_opt_list { $$ = N(@$, AlterDatabase, 2, $3, $5); }
    | ALTER DATABASE database_name createdb_opt_list { $$ = N(@$, AlterDatabase, 2, $3, $4); }
    | ALTER DATABASE database_name SET TABLESPACE name { $$ = N(@$, AlterDatabase, 1, $3, $6); }
    ;
AlterDatabaseSetStmt:
      ALTER DATABASE database_name SetResetClause { $$ = N(@$, AlterDatabase, 0, $3, $4); }
    ;
DropdbStmt:
      DROP DATABASE database_name { $$ = N(@$, Drop, 2, nullptr, $3, nullptr, nullptr, nullptr); }
    | DROP DATABASE IF EXISTS database_name { $$ = N(@$, Drop, 2, nullptr, $5, nullptr, nullptr, $3); }
    ;
AlterSystemStmt:
      ALTER SYSTEM SET generic_set { $$ = N(@$, AlterSystem, 0, $4); }
    | ALTER SYSTEM RESET generic_reset { $$ = N(@$, AlterSystem, 0, $4); }
    ;
CreateDomainStmt:
      CREATE DOMAIN any_name opt_as Typename ColQualList { $$ = N(@$, CreateDomain, 0, $3, $5, $6); }
    ;
AlterDomainStmt:
      ALTER DOMAIN any_name alter_column_default { $$ = N(@$, AlterDomain, 3, $3, $4, nullptr, nullptr); }
    | ALTER DOMAIN any_name DROP NOT NULL { $$ = N(@$, AlterDomain, 2, $3, nullptr, nullptr, nullptr); }
    | ALTER DOMAIN any_name SET NOT NULL { $$ = N(@$, AlterDomain, 4, $3, nullptr, nullptr, nullptr); }
    | ALTER DOMAIN any_name ADD TableConstraint { $$ = N(@$, AlterDomain, 0, $3, $5, nullptr, nullptr); }
    | ALTER DOMAIN any_name DROP CONSTRAINT name opt_drop_behavior { $$ = N(@$, AlterDomain, 1, $3, $6, $7, nullptr); }
    | ALTER DOMAIN any_name DROP CONSTRAINT IF EXISTS name opt_drop_behavior { $$ = N(@$, AlterDomain, 1, $3, $8, $9, $6); }
    | ALTER DOMAIN any_name VALIDATE CONSTRAINT name { $$ = N(@$, AlterDomain, 5, $3, $6, nullptr, nullptr); }
    ;
opt_as:
      AS
    | %empty { $$ = nullptr; }
    ;
AlterTSDictionaryStmt:
      ALTER TEXT SEARCH DICTIONARY any_name definition { $$ = N(@$, AlterTSDictionary, 0, $5, $6); }
    ;
AlterTSConfigurationStmt:
      ALTER TEXT SEARCH CONFIGURATION any_name ADD MAPPING FOR name_list any_with any_name_list { $$ = N(@$, AlterTSConfiguration, 0, $5, $9, $11, nullptr, nullptr); }
    | ALTER TEXT SEARCH CONFIGURATION any_name ALTER MAPPING FOR name_list any_with any_name_list { $$ = N(@$, AlterTSConfiguration, 1, $5, $9, $11, nullptr, nullptr); }
    | ALTER TEXT SEARCH CONFIGURATION any_name ALTER MAPPING REPLACE any_name any_with any_name { $$ = N(@$, AlterTSConfiguration, 3, $5, nullptr, $9, $11, nullptr); }
    | ALTER TEXT SEARCH CONFIGURATION any_name ALTER MAPPING FOR name_list REPLACE any_name any_with any_name { $$ = N(@$, AlterTSConfiguration, 4, $5, $9, $11, $13, nullptr); }
    | ALTER TEXT SEARCH CONFIGURATION any_name DROP MAPPING FOR name_list { $$ = N(@$, AlterTSConfiguration, 2, $5, $9, nullptr, nullptr, nullptr); }
    | ALTER TEXT SEARCH CONFIGURATION any_name DROP MAPPING IF EXISTS FOR name_list { $$ = N(@$, AlterTSConfiguration, 2, $5, $11, nullptr, nullptr, $8); }
    ;
any_with:
      WITH
    | WITH_LA
    ;
CreateConversionStmt:
      CREATE opt_default CONVERSION any_name FOR Sconst TO Sconst FROM any_name { $$ = N(@$, CreateConversion, 0, $4, $6, $8, $10, $2); }
    ;
