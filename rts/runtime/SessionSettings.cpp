/*
 * Keeps the configuration parameters of one session and answers SET, RESET and SHOW for them by
 * name. A constant table gives each name a code, and the switches in set, reset and show turn that
 * code into an access to a member, a fixed text or a process-wide setting. Names are looked up
 * ignoring ASCII case, and the table's own spelling is used from then on. A new parameter needs a
 * table row at its sorted place, and a new code needs a branch in each of the three switches. Part
 * of the state can also be written to JSON and read back.
 */
#include "rts/runtime/SessionSettings.hpp"
#include "infra/util/AsciiCase.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <charconv>
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char sessionSettingsSource[] = "rts/runtime/SessionSettings";
//---------------------------------------------------------------------------
/// What a configuration parameter maps to
enum class PgSettingCode : uint64_t {
    /// byteaEscape
    ByteaOutput = 0,
    /// Reports its value text and cannot be changed
    Fixed = 1,
    /// dateOrder
    DateStyle = 2,
    /// intervalStyle
    IntervalStyle = 3,
    /// Reports readOnly; cannot be changed by SET
    TransactionReadOnly = 4,
    /// searchPath
    SearchPath = 5,
    /// timeZone
    TimeZone = 6,
    /// debugBreak; superusers only
    DebugBreak = 7,
    /// A value of the client's own, kept per session and reported back;
    /// nothing in the server reads it
    ClientReported = 8,
    /// Reports the process-wide setting of the same name (environment or
    /// default), its value text when none is registered; cannot be changed by SET
    ProcessSetting = 9,
    /// defaultTransactionReadOnly
    DefaultTransactionReadOnly = 10,
    /// extraFloatDigits
    ExtraFloatDigits = 11
};
//---------------------------------------------------------------------------
/// A configuration parameter
struct PgSetting {
    /// What it maps to
    PgSettingCode code;
    /// The name
    std::string_view name;
    /// The text of a fixed parameter; empty for the others
    std::string_view value;
    /// One sentence describing the parameter
    std::string_view description;
};
//---------------------------------------------------------------------------
namespace pgsettings {
using enum PgSettingCode;
/// The parameters, sorted by name under ASCII case folding
constexpr PgSetting table[] = {
    {Fixed, "allow_system_table_mods", "off", "Permits changes to the structure of the system catalogs."},
    {ClientReported, "application_name", "psql", "Names the application that opened the session, for statistics and logs."},
    {Fixed, "archive_command", "(disabled)", "The shell command that copies a finished log segment to the archive."},
    {Fixed, "archive_mode", "off", "Hands finished log segments to the archive command."},
    {Fixed, "archive_timeout", "0", "Forces a switch to a new log segment after this many seconds."},
    {Fixed, "array_nulls", "on", "Reads NULL in array input as a null element."},
    {ProcessSetting, "authentication_timeout", "1min", "The longest time a client may take to authenticate."},
    {Fixed, "autovacuum", "on", "Runs the background vacuum and analyze launcher."},
    {Fixed, "autovacuum_analyze_scale_factor", "0.1", "The fraction of a table's tuples changed before an automatic analyze."},
    {Fixed, "autovacuum_analyze_threshold", "50", "The number of changed tuples before an automatic analyze."},
    {Fixed, "autovacuum_freeze_max_age", "200000000", "The transaction age at which a table is vacuumed to prevent id wraparound."},
    {Fixed, "autovacuum_max_workers", "3", "The largest number of background vacuum workers running at once."},
    {Fixed, "autovacuum_multixact_freeze_max_age", "400000000", "The multixact age at which a table is vacuumed to prevent wraparound."},
    {Fixed, "autovacuum_naptime", "1min", "The pause between two background vacuum rounds."},
    {Fixed, "autovacuum_vacuum_cost_delay", "20ms", "The cost delay of background vacuum, in milliseconds."},
    {Fixed, "autovacuum_vacuum_cost_limit", "-1", "The cost limit of background vacuum before it pauses."},
    {Fixed, "autovacuum_vacuum_scale_factor", "0.2", "The fraction of a table's tuples changed or deleted before an automatic vacuum."},
    {Fixed, "autovacuum_vacuum_threshold", "50", "The number of changed or deleted tuples before an automatic vacuum."},
    {Fixed, "autovacuum_work_mem", "-1", "The memory each background vacuum worker may use."},
    {Fixed, "backend_flush_after", "0", "The number of written pages after which a backend asks for a flush."},
    {Fixed, "backslash_quote", "safe_encoding", "Whether a backslash may quote a quote character in string literals."},
    {Fixed, "bgwriter_delay", "200ms", "The pause of the background writer between two rounds."},
    {Fixed, "bgwriter_flush_after", "512kB", "The amount the background writer writes before it asks for a flush."},
    {Fixed, "bgwriter_lru_maxpages", "100", "The most buffers the background writer writes per round."},
    {Fixed, "bgwriter_lru_multiplier", "2", "The multiple of recent buffer demand the background writer frees per round."},
    {Fixed, "block_size", "8192", "The size of a disk block."},
    {Fixed, "bonjour", "off", "Announces the server through Bonjour."},
    {Fixed, "bonjour_name", "", "The Bonjour service name."},
    {ByteaOutput, "bytea_output", "", "Sets the output format for bytea."},
    {Fixed, "check_function_bodies", "on", "Checks the bodies of functions when they are created."},
    {Fixed, "checkpoint_completion_target", "0.5", "The fraction of the checkpoint interval over which a checkpoint spreads its writes."},
    {Fixed, "checkpoint_flush_after", "256kB", "The amount a checkpoint writes before it asks for a flush."},
    {ProcessSetting, "checkpoint_timeout", "5min", "The longest time between two automatic checkpoints."},
    {Fixed, "checkpoint_warning", "30s", "Warns when checkpoints caused by log volume follow each other faster than this."},
    {Fixed, "client_encoding", "UTF8", "The character set of the client."},
    {Fixed, "client_min_messages", "notice", "The lowest message level sent to the client."},
    {Fixed, "cluster_name", "11/main", "The name of the server cluster, shown in process titles."},
    {Fixed, "commit_delay", "0", "The delay before a commit flushes the log, in microseconds."},
    {Fixed, "commit_siblings", "5", "The number of concurrently open transactions needed before commit_delay applies."},
    {Fixed, "constraint_exclusion", "partition", "Lets the planner skip tables whose constraints exclude a query's rows."},
    {Fixed, "cpu_index_tuple_cost", "0.005", "The planner's cost estimate for processing one index entry."},
    {Fixed, "cpu_operator_cost", "0.0025", "The planner's cost estimate for evaluating one operator or function call."},
    {Fixed, "cpu_tuple_cost", "0.01", "The planner's cost estimate for processing one tuple."},
    {Fixed, "cursor_tuple_fraction", "0.1", "The fraction of a cursor's rows the planner expects to be fetched."},
    {Fixed, "data_checksums", "off", "Whether data pages carry checksums."},
    {Fixed, "data_directory_mode", "0700", "The access mode of the data directory."},
    {Fixed, "data_sync_retry", "off", "Retries a failed flush of a data file instead of stopping the server."},
    {DateStyle, "DateStyle", "", "Sets the display format for date and time values."},
    {Fixed, "db_user_namespace", "off", "Qualifies user names with the name of the database."},
    {Fixed, "deadlock_timeout", "1s", "The time to wait on a lock before checking for a deadlock."},
    {Fixed, "debug_assertions", "off", "Whether the server was built with assertions."},
    {DebugBreak, "debug_break", "", "Lets generated code stop the server in an attached debugger."},
    {Fixed, "debug_pretty_print", "on", "Indents the parse and plan trees that are printed."},
    {Fixed, "debug_print_parse", "off", "Logs the parse tree of every query."},
    {Fixed, "debug_print_plan", "off", "Logs the execution plan of every query."},
    {Fixed, "debug_print_rewritten", "off", "Logs the rewritten parse tree of every query."},
    {Fixed, "default_statistics_target", "100", "The default number of statistics entries per column."},
    {Fixed, "default_tablespace", "", "The tablespace for new tables and indexes when none is named."},
    {Fixed, "default_text_search_config", "pg_catalog.german", "The text search configuration used when none is named."},
    {Fixed, "default_transaction_deferrable", "off", "The deferrable status of new transactions."},
    {Fixed, "default_transaction_isolation", "read committed", "The isolation level of new transactions."},
    {DefaultTransactionReadOnly, "default_transaction_read_only", "", "The read-only status of new transactions."},
    {Fixed, "default_with_oids", "off", "Creates new tables with object ids."},
    {Fixed, "dynamic_shared_memory_type", "posix", "The kind of dynamic shared memory in use."},
    {Fixed, "effective_cache_size", "4GB", "The planner's assumption about the size of the disk cache."},
    {Fixed, "effective_io_concurrency", "1", "The number of simultaneous requests the disk subsystem handles well."},
    {Fixed, "enable_bitmapscan", "on", "Lets the planner use bitmap scans."},
    {Fixed, "enable_gathermerge", "on", "Lets the planner use gather merge."},
    {Fixed, "enable_hashagg", "on", "Lets the planner use hashed aggregation."},
    {Fixed, "enable_hashjoin", "on", "Lets the planner use hash joins."},
    {Fixed, "enable_indexonlyscan", "on", "Lets the planner use index-only scans."},
    {Fixed, "enable_indexscan", "on", "Lets the planner use index scans."},
    {Fixed, "enable_material", "on", "Lets the planner use materialization."},
    {Fixed, "enable_mergejoin", "on", "Lets the planner use merge joins."},
    {Fixed, "enable_nestloop", "on", "Lets the planner use nested-loop joins."},
    {Fixed, "enable_parallel_append", "on", "Lets the planner use parallel append."},
    {Fixed, "enable_parallel_hash", "on", "Lets the planner use parallel hash."},
    {Fixed, "enable_partition_pruning", "on", "Lets the planner and the executor skip partitions."},
    {Fixed, "enable_partitionwise_aggregate", "off", "Lets the planner aggregate partition by partition."},
    {Fixed, "enable_partitionwise_join", "off", "Lets the planner join partition by partition."},
    {Fixed, "enable_seqscan", "on", "Lets the planner use sequential scans."},
    {Fixed, "enable_sort", "on", "Lets the planner use explicit sorts."},
    {Fixed, "enable_tidscan", "on", "Lets the planner use tuple id scans."},
    {Fixed, "escape_string_warning", "on", "Warns about backslash escapes in ordinary string literals."},
    {Fixed, "event_source", "PostgreSQL", "The application name in the event log."},
    {Fixed, "exit_on_error", "off", "Ends the session on any error."},
    {ExtraFloatDigits, "extra_float_digits", "", "Adjusts the number of digits shown for floating-point values."},
    {Fixed, "force_parallel_mode", "off", "Forces parallel query execution for testing."},
    {Fixed, "from_collapse_limit", "8", "The FROM-list size beyond which subqueries are not flattened."},
    {Fixed, "fsync", "on", "Forces writes to reach the disk."},
    {Fixed, "full_page_writes", "on", "Writes whole pages to the log after each checkpoint."},
    {Fixed, "geqo", "on", "Enables genetic query optimization."},
    {Fixed, "geqo_effort", "5", "The effort of the genetic optimizer."},
    {Fixed, "geqo_generations", "0", "The number of generations of the genetic optimizer."},
    {Fixed, "geqo_pool_size", "0", "The population size of the genetic optimizer."},
    {Fixed, "geqo_seed", "0", "The seed of the genetic optimizer's random path selection."},
    {Fixed, "geqo_selection_bias", "2", "The selective pressure within the genetic optimizer's population."},
    {Fixed, "geqo_threshold", "12", "The number of FROM items from which the genetic optimizer is used."},
    {Fixed, "gin_fuzzy_search_limit", "0", "The largest result allowed for an exact GIN search."},
    {Fixed, "gin_pending_list_limit", "4MB", "The largest size of a GIN index's pending list."},
    {Fixed, "hot_standby", "on", "Allows queries during recovery."},
    {Fixed, "hot_standby_feedback", "off", "Lets a standby report its running queries to the primary."},
    {Fixed, "huge_pages", "try", "Whether huge pages are used for shared memory."},
    {Fixed, "idle_in_transaction_session_timeout", "0", "The longest time a session may stay idle inside a transaction."},
    {Fixed, "ignore_checksum_failure", "off", "Continues after a checksum failure."},
    {Fixed, "ignore_system_indexes", "off", "Ignores the indexes of the system catalogs."},
    {Fixed, "integer_datetimes", "on", "Whether date and time values are stored as integers."},
    {IntervalStyle, "IntervalStyle", "", "Sets the display format for interval values."},
    {Fixed, "jit", "off", "Allows just-in-time compilation."},
    {Fixed, "jit_above_cost", "100000", "The query cost above which just-in-time compilation is used."},
    {Fixed, "jit_debugging_support", "off", "Registers just-in-time compiled functions with the debugger."},
    {Fixed, "jit_dump_bitcode", "off", "Writes the generated bitcode to files."},
    {Fixed, "jit_expressions", "on", "Compiles expressions just in time."},
    {Fixed, "jit_inline_above_cost", "500000", "The query cost above which just-in-time compilation inlines functions."},
    {Fixed, "jit_optimize_above_cost", "500000", "The query cost above which just-in-time compiled code is optimized."},
    {Fixed, "jit_profiling_support", "off", "Registers just-in-time compiled functions with the profiler."},
    {Fixed, "jit_tuple_deforming", "on", "Compiles tuple deforming just in time."},
    {Fixed, "join_collapse_limit", "8", "The FROM-list size beyond which explicit joins are not flattened."},
    {Fixed, "krb_caseins_users", "off", "Compares Kerberos and GSSAPI user names without regard to case."},
    {Fixed, "lc_collate", "de_DE.UTF-8", "The collation order locale."},
    {Fixed, "lc_ctype", "de_DE.UTF-8", "The character classification and case conversion locale."},
    {Fixed, "lc_messages", "de_DE.UTF-8", "The language of messages."},
    {Fixed, "lc_monetary", "de_DE.UTF-8", "The locale for formatting monetary amounts."},
    {Fixed, "lc_numeric", "de_DE.UTF-8", "The locale for formatting numbers."},
    {Fixed, "lc_time", "de_DE.UTF-8", "The locale for formatting dates and times."},
    {Fixed, "listen_addresses", "localhost", "The host names or addresses the server listens on."},
    {Fixed, "lo_compat_privileges", "off", "Turns off the privilege checks of large objects."},
    {Fixed, "local_preload_libraries", "", "The unprivileged libraries loaded into every backend."},
    {Fixed, "lock_timeout", "0", "The longest time to wait for any lock."},
    {Fixed, "log_autovacuum_min_duration", "-1", "The running time from which background vacuum actions are logged."},
    {Fixed, "log_checkpoints", "off", "Logs every checkpoint."},
    {Fixed, "log_connections", "off", "Logs every successful connection."},
    {Fixed, "log_destination", "stderr", "Where server log output goes."},
    {Fixed, "log_disconnections", "off", "Logs the end of every session with its duration."},
    {Fixed, "log_duration", "off", "Logs the duration of every completed statement."},
    {Fixed, "log_error_verbosity", "default", "The amount of detail in logged messages."},
    {Fixed, "log_executor_stats", "off", "Writes executor performance statistics to the log."},
    {Fixed, "log_file_mode", "0600", "The access mode of log files."},
    {Fixed, "log_hostname", "off", "Logs the host name in connection logs."},
    {Fixed, "log_line_prefix", "%m [%p] %q%u@%d", "The format of the prefix of each log line."},
    {Fixed, "log_lock_waits", "off", "Logs long lock waits."},
    {Fixed, "log_min_duration_statement", "-1", "The running time from which statements are logged."},
    {Fixed, "log_min_error_statement", "error", "Logs the statements that cause errors at or above this level."},
    {Fixed, "log_min_messages", "warning", "The lowest message level that is logged."},
    {Fixed, "log_parser_stats", "off", "Writes parser performance statistics to the log."},
    {Fixed, "log_planner_stats", "off", "Writes planner performance statistics to the log."},
    {Fixed, "log_replication_commands", "off", "Logs every replication command."},
    {Fixed, "log_rotation_age", "1d", "The time after which a new log file is started."},
    {Fixed, "log_rotation_size", "10MB", "The size after which a new log file is started."},
    {Fixed, "log_statement", "none", "The kinds of statements that are logged."},
    {Fixed, "log_statement_stats", "off", "Writes cumulative performance statistics to the log."},
    {Fixed, "log_temp_files", "-1", "Logs temporary files at least this large."},
    {Fixed, "log_timezone", "localtime", "The time zone of time stamps in log messages."},
    {Fixed, "log_truncate_on_rotation", "off", "Overwrites an old log file of the same name when rotating."},
    {Fixed, "logging_collector", "off", "Captures standard error and csv log output into log files."},
    {Fixed, "maintenance_work_mem", "64MB", "The memory available to maintenance operations."},
    {Fixed, "max_connections", "100", "The largest number of concurrent connections."},
    {Fixed, "max_files_per_process", "1000", "The largest number of files each backend keeps open."},
    {Fixed, "max_function_args", "100", "The largest number of arguments of a function."},
    {Fixed, "max_identifier_length", "63", "The longest identifier."},
    {Fixed, "max_index_keys", "32", "The largest number of key columns of an index."},
    {Fixed, "max_locks_per_transaction", "64", "The average number of locks per transaction the lock table holds."},
    {Fixed, "max_logical_replication_workers", "4", "The largest number of logical replication workers."},
    {Fixed, "max_parallel_maintenance_workers", "2", "The largest number of parallel workers of one maintenance operation."},
    {Fixed, "max_parallel_workers", "8", "The largest number of parallel workers active at once."},
    {Fixed, "max_parallel_workers_per_gather", "2", "The largest number of parallel workers of one gather node."},
    {Fixed, "max_pred_locks_per_page", "2", "The number of predicate-locked tuples per page before the whole page is locked."},
    {Fixed, "max_pred_locks_per_relation", "-2", "The number of predicate-locked pages and tuples per relation before the whole relation is locked."},
    {Fixed, "max_pred_locks_per_transaction", "64", "The average number of predicate locks per transaction the lock table holds."},
    {Fixed, "max_prepared_transactions", "0", "The largest number of transactions prepared at once."},
    {Fixed, "max_replication_slots", "10", "The largest number of replication slots."},
    {Fixed, "max_stack_depth", "2MB", "The deepest stack a backend may use."},
    {Fixed, "max_standby_archive_delay", "30s", "How long a standby delays queries that conflict with archived log being applied."},
    {Fixed, "max_standby_streaming_delay", "30s", "How long a standby delays queries that conflict with streamed log being applied."},
    {Fixed, "max_sync_workers_per_subscription", "2", "The largest number of table synchronization workers per subscription."},
    {Fixed, "max_wal_senders", "10", "The largest number of log sender processes at once."},
    {ProcessSetting, "max_wal_size", "1GB", "The log size that triggers a checkpoint."},
    {Fixed, "max_worker_processes", "8", "The largest number of background processes."},
    {Fixed, "min_parallel_index_scan_size", "512kB", "The smallest amount of index data for a parallel scan."},
    {Fixed, "min_parallel_table_scan_size", "8MB", "The smallest amount of table data for a parallel scan."},
    {Fixed, "min_wal_size", "80MB", "The log size below which old log files are recycled."},
    {Fixed, "old_snapshot_threshold", "-1", "The time after which a snapshot is too old to read changed pages."},
    {Fixed, "operator_precedence_warning", "off", "Warns about constructs whose operator precedence has changed."},
    {Fixed, "parallel_leader_participation", "on", "Lets the gather node run the plan itself as well."},
    {Fixed, "parallel_setup_cost", "1000", "The planner's cost estimate for starting parallel workers."},
    {Fixed, "parallel_tuple_cost", "0.1", "The planner's cost estimate for passing a tuple from a worker to the leader."},
    {Fixed, "password_encryption", "md5", "The algorithm that encrypts passwords."},
    {Fixed, "port", "5432", "The TCP port the server listens on."},
    {Fixed, "post_auth_delay", "0", "A pause after authentication, for attaching a debugger."},
    {Fixed, "pre_auth_delay", "0", "A pause before authentication, for attaching a debugger."},
    {Fixed, "quote_all_identifiers", "off", "Quotes every identifier in generated SQL."},
    {Fixed, "random_page_cost", "4", "The planner's cost estimate for a page fetched out of order."},
    {Fixed, "restart_after_crash", "on", "Restarts the server after a backend crashes."},
    {Fixed, "row_security", "on", "Applies row security policies."},
    {SearchPath, "search_path", "", "Sets the schema search order for names that are not schema-qualified."},
    {Fixed, "segment_size", "1GB", "The number of pages per disk file."},
    {Fixed, "seq_page_cost", "1", "The planner's cost estimate for a page fetched in sequence."},
    {Fixed, "server_encoding", "UTF8", "The character set of the server."},
    {Fixed, "server_version", "11.3 (Talvo)", "The version of the server."},
    {Fixed, "server_version_num", "110003", "The version of the server as an integer."},
    {Fixed, "session_replication_role", "origin", "How the session behaves with regard to triggers and rules during replication."},
    {Fixed, "shared_buffers", "128MB", "The size of the shared buffer pool."},
    {Fixed, "ssl", "on", "Accepts SSL connections."},
    {Fixed, "ssl_ca_file", "", "The file of the SSL certificate authorities."},
    {Fixed, "ssl_cert_file", "/etc/ssl/certs/ssl-cert-snakeoil.pem", "The file of the SSL server certificate."},
    {Fixed, "ssl_crl_file", "", "The file of the SSL certificate revocation list."},
    {Fixed, "ssl_key_file", "/etc/ssl/private/ssl-cert-snakeoil.key", "The file of the SSL server private key."},
    {Fixed, "ssl_passphrase_command", "", "The command that obtains passphrases for SSL keys."},
    {Fixed, "ssl_passphrase_command_supports_reload", "off", "Whether the passphrase command also runs on a reload."},
    {Fixed, "ssl_prefer_server_ciphers", "on", "Prefers the server's cipher order to the client's."},
    {Fixed, "standard_conforming_strings", "on", "Treats backslashes in ordinary string literals literally."},
    {Fixed, "statement_timeout", "0", "The longest time a statement may run."},
    {Fixed, "superuser_reserved_connections", "3", "The number of connections kept for superusers."},
    {Fixed, "synchronize_seqscans", "on", "Lets concurrent sequential scans of a table share their reads."},
    {Fixed, "synchronous_commit", "on", "The synchronization level of commits."},
    {Fixed, "synchronous_standby_names", "", "The standbys that take part in synchronous replication."},
    {Fixed, "syslog_facility", "local0", "The syslog facility of log messages."},
    {Fixed, "syslog_ident", "postgres", "The program name that identifies log messages in syslog."},
    {Fixed, "syslog_sequence_numbers", "on", "Numbers the messages sent to syslog."},
    {Fixed, "syslog_split_messages", "on", "Splits long messages sent to syslog into lines."},
    {Fixed, "tcp_keepalives_count", "0", "The number of lost keepalives before a connection counts as dead."},
    {Fixed, "tcp_keepalives_idle", "0", "The idle time before a keepalive is sent."},
    {Fixed, "tcp_keepalives_interval", "0", "The time between two keepalive retransmissions."},
    {Fixed, "temp_buffers", "8MB", "The number of temporary buffers per session."},
    {Fixed, "temp_file_limit", "-1", "The most temporary file space each process may use."},
    {Fixed, "temp_tablespaces", "", "The tablespaces for temporary tables and sort files."},
    {TimeZone, "TimeZone", "", "Sets the time zone for displaying and interpreting time stamps."},
    {Fixed, "timezone_abbreviations", "Default", "The time zone abbreviations accepted in date and time input."},
    {Fixed, "trace_notify", "off", "Logs notifications for debugging."},
    {Fixed, "trace_recovery_messages", "log", "The lowest level of recovery messages that is logged."},
    {Fixed, "trace_sort", "off", "Logs the resources used by sorting."},
    {Fixed, "track_activities", "on", "Collects information about the command each session runs."},
    {Fixed, "track_activity_query_size", "1kB", "The space kept for the text of each session's current command."},
    {Fixed, "track_commit_timestamp", "off", "Records the commit time of transactions."},
    {Fixed, "track_counts", "on", "Collects statistics about database activity."},
    {Fixed, "track_functions", "none", "Collects statistics about function calls."},
    {Fixed, "track_io_timing", "off", "Collects timing statistics about database input and output."},
    {Fixed, "transaction_deferrable", "off", "Whether a serializable read-only transaction waits until it can run without serialization failures."},
    {Fixed, "transaction_isolation", "read committed", "The isolation level of the current transaction."},
    {TransactionReadOnly, "transaction_read_only", "", "Sets the current transaction's read-only status."},
    {Fixed, "transform_null_equals", "off", "Treats expr = NULL as expr IS NULL."},
    {Fixed, "unix_socket_group", "", "The owning group of the Unix-domain socket."},
    {Fixed, "unix_socket_permissions", "0777", "The access mode of the Unix-domain socket."},
    {Fixed, "update_process_title", "on", "Shows the current command in the process title."},
    {Fixed, "vacuum_cleanup_index_scale_factor", "0.1", "The fraction of inserted tuples after which vacuum cleans up indexes."},
    {Fixed, "vacuum_cost_delay", "0", "The cost delay of vacuum, in milliseconds."},
    {Fixed, "vacuum_cost_limit", "200", "The cost limit of vacuum before it pauses."},
    {Fixed, "vacuum_cost_page_dirty", "20", "The vacuum cost of dirtying a page."},
    {Fixed, "vacuum_cost_page_hit", "1", "The vacuum cost of a page found in the buffer pool."},
    {Fixed, "vacuum_cost_page_miss", "10", "The vacuum cost of a page read from disk."},
    {Fixed, "vacuum_defer_cleanup_age", "0", "The number of transactions by which vacuum and hot cleanup are deferred."},
    {Fixed, "vacuum_freeze_min_age", "50000000", "The smallest transaction age at which vacuum freezes a row."},
    {Fixed, "vacuum_freeze_table_age", "150000000", "The transaction age at which vacuum scans the whole table to freeze rows."},
    {Fixed, "vacuum_multixact_freeze_min_age", "5000000", "The smallest multixact age at which vacuum freezes a row."},
    {Fixed, "vacuum_multixact_freeze_table_age", "150000000", "The multixact age at which vacuum scans the whole table to freeze rows."},
    {Fixed, "wal_block_size", "8192", "The block size of the log."},
    {Fixed, "wal_buffers", "4MB", "The shared memory used for log data not yet written."},
    {Fixed, "wal_compression", "off", "Compresses full page images written to the log."},
    {Fixed, "wal_consistency_checking", "", "The resource managers whose log records are checked for consistency."},
    {Fixed, "wal_keep_segments", "0", "The number of log segments kept for standbys."},
    {Fixed, "wal_level", "replica", "The amount of information written to the log."},
    {Fixed, "wal_log_hints", "off", "Writes whole pages to the log at their first change after a checkpoint, even for hint changes."},
    {Fixed, "wal_receiver_status_interval", "10s", "The longest time between two status reports of the log receiver."},
    {Fixed, "wal_receiver_timeout", "1min", "The longest time to wait for data from the primary."},
    {Fixed, "wal_retrieve_retry_interval", "5s", "The time to wait before retrying to fetch log after a failed attempt."},
    {Fixed, "wal_segment_size", "16MB", "The size of a log segment."},
    {Fixed, "wal_sender_timeout", "1min", "The longest time to wait for log replication."},
    {Fixed, "wal_sync_method", "fdatasync", "The method that forces log updates to disk."},
    {Fixed, "wal_writer_delay", "200ms", "The pause of the log writer between two flushes."},
    {Fixed, "wal_writer_flush_after", "1MB", "The amount the log writer writes before it flushes."},
    {Fixed, "work_mem", "4MB", "The memory each query operation may use before spilling to temporary files."},
    {Fixed, "xmlbinary", "base64", "How binary values are encoded in XML."},
    {Fixed, "xmloption", "content", "Whether XML data in implicit parsing and serialization is a document or content."},
    {Fixed, "zero_damaged_pages", "off", "Continues after a damaged page header by zeroing the page."},
};
}
using pgsettings::table;
// Adding or removing a row must go with a change of this number, so that a row lost or doubled by
// accident stops the build.
static_assert(std::size(table) == 274);
//---------------------------------------------------------------------------
/// The name of an entry
constexpr std::string_view nameOf(const PgSetting& entry) { return entry.name; }
// The order is that of the folded names: DateStyle stands between data_sync_retry and
// db_user_namespace, although a plain byte comparison would put its capital D before all
// lower-case names. The underscore sorts before the letters, so log_truncate_on_rotation precedes
// logging_collector. A row in the wrong place fails here at compile time.
static_assert(isSortedAsciiFolded(table, nameOf));
//---------------------------------------------------------------------------
const PgSetting* findPgSetting(std::string_view name)
// The entry of a name, or null
{
    // The result points into the constant table, so it stays valid for the whole run and must not
    // be freed. Null is the normal answer for an unknown name; callers that need an entry use
    // requirePgSetting.
    return findAsciiFolded(table, name, nameOf);
}
//---------------------------------------------------------------------------
const PgSetting& requirePgSetting(std::string_view name)
// The entry of a name; raises 22023 for an unknown one
{
    // The reference is to a table row and outlives the call. Since set, reset and show all start
    // here, an unknown name raises before they read or change any state.
    if (auto entry = findPgSetting(name)) return *entry;
    // The message shows the name as the caller spelled it, as there is no table spelling to use.
    throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "unrecognized configuration parameter \"{0}\""), name));
}
//---------------------------------------------------------------------------
/// The DateStyle values that set a date order
struct DateOrderName {
    /// The value, compared under folding
    std::string_view name;
    /// The order it sets
    DateOrder order;
};
// ISO is missing here on purpose of the lookup: setDateStyle accepts that word separately because
// it names an output format and sets no order.
constexpr DateOrderName dateOrderNames[] = {{"YMD", DateOrder::YMD}, {"DMY", DateOrder::DMY}, {"MDY", DateOrder::MDY}};
//---------------------------------------------------------------------------
/// The texts of the interval styles, in the order of their values
constexpr std::string_view intervalStyleNames[] = {"sql_standard", "postgres", "postgres_verbose", "iso_8601"};
//---------------------------------------------------------------------------
void setDateStyle(SessionSettings& settings, const std::vector<std::string>& values)
// Apply the values of SET DateStyle in order; a value may itself be a
// comma-separated list ('ISO, DMY'), whose words are trimmed
{
    // Later words win over earlier ones: the values 'DMY' and 'MDY' leave the order at MDY. An
    // empty list changes nothing.
    for (auto& listed : values) {
        // A view is cut down from the front while the caller's string stays as it is. All later
        // pieces are views into that string, so nothing is copied.
        std::string_view rest = listed;
        // The loop ends from inside, after a word has been handled, because the last word has no
        // comma behind it and would be missed by a test at the top.
        while (true) {
            // For 'ISO, DMY' the first round finds the comma at 3 and takes 'ISO'; the rest is
            // then ' DMY', which has no comma and is trimmed to 'DMY'.
            auto comma = rest.find(',');
            // Without a comma the count is npos, and substr then takes everything that is left.
            std::string_view value = rest.substr(0, comma);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            // ISO is accepted and changes nothing, since show reports ISO in front of whichever
            // order is set. SET DateStyle TO 'ISO' therefore keeps the current order.
            if (!equalsAsciiFolded(value, "ISO")) {
                // The names are compared in any letter case, so 'dmy' works like 'DMY'. Other
                // spellings of an order are not in the list and raise.
                auto iter = std::find_if(std::begin(dateOrderNames), std::end(dateOrderNames), [&](const DateOrderName& entry) { return equalsAsciiFolded(value, entry.name); });
                // An empty word is an error too: 'ISO,' leaves an empty rest after the comma,
                // which matches neither ISO nor one of the three orders.
                if (iter == std::end(dateOrderNames)) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "unrecognized data style \"{0}\""), value));
                settings.dateOrder = iter->order;
            }
            if (comma == std::string_view::npos) break;
            // The break above guarantees that a comma was found, so comma + 1 is at most the
            // length of the rest. A comma at the very end leaves an empty view for the next round.
            rest.remove_prefix(comma + 1);
        }
    }
}
//---------------------------------------------------------------------------
IntervalStyle parseIntervalStyle(std::string_view value)
// The style of a SET IntervalStyle value; raises 22023 for an unknown one
{
    // The index of the matching text is cast to the enumeration, so intervalStyleNames must keep
    // the order of the enumerators: 'Postgres' matches index 1 and gives IntervalStyle::Postgres.
    // The loop stops before index 3, the ISO form, which has its own test below. That test checks
    // for 8 characters first, which keeps both substr calls inside the value.
    for (unsigned style = 0; style < 3; ++style)
        if (equalsAsciiFolded(value, intervalStyleNames[style])) return static_cast<IntervalStyle>(style);
    // Only the letters fold in the ISO form
    if (value.size() == 8 && equalsAsciiFolded(value.substr(0, 3), "iso") && value.substr(3) == "_8601") return IntervalStyle::Iso8601;
    // Reached by texts of every other form, including the JSON names 'standard' and 'iso8601',
    // which SET does not take.
    throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "unrecognized interval style \"{0}\""), value));
}
//---------------------------------------------------------------------------
const char* intervalStyleJsonName(IntervalStyle style)
// The JSON name of an interval style; null past the last
{
    // These names belong to the JSON form and differ from the SET texts in two places: 'standard'
    // against 'sql_standard' and 'iso8601' against 'iso_8601'. The two lists therefore cannot be
    // merged without changing one of the formats. There is no default label, so a compiler that
    // warns about unhandled enumerators can point here when a style is added.
    switch (style) {
        case IntervalStyle::SqlStandard: return "standard";
        case IntervalStyle::Postgres: return "postgres";
        case IntervalStyle::PostgresVerbose: return "postgres_verbose";
        case IntervalStyle::Iso8601: return "iso8601";
    }
    // Reached only with a value that is no enumerator. The function is a template argument of
    // readJsonEnum and writeJsonEnum in visitJson, so the null must stay distinct from every real
    // name.
    return nullptr;
}
//---------------------------------------------------------------------------
const char* dateOrderJsonName(DateOrder order)
// The JSON name of a date order; null past the last
{
    // As with the interval styles, the names are part of the stored form: renaming one would make
    // JSON written earlier unreadable under the new name. They are lower case, while SET and SHOW
    // use the upper-case forms.
    switch (order) {
        case DateOrder::YMD: return "ymd";
        case DateOrder::DMY: return "dmy";
        case DateOrder::MDY: return "mdy";
    }
    // Null stands for a value past the three orders, the same convention as in
    // intervalStyleJsonName.
    return nullptr;
}
//---------------------------------------------------------------------------
void readJsonTimeZone(void* /*readContext*/, const JSONValue& value, void* field)
// Read a time zone by name; an unknown name gives no zone
{
    *static_cast<const TimeZone**>(field) = findTimeZone(value.asString());
}
//---------------------------------------------------------------------------
void writeJsonTimeZone(JSONWriter& writer, const void* field)
// Write the name of a time zone
{
    // The field is the address of the pointer, hence the double indirection. The zone is
    // dereferenced without a test, so a null zone must not get here; visitJson passes Mode::Omit
    // for it.
    writer.writeString((*static_cast<const TimeZone* const*>(field))->getName());
}
//---------------------------------------------------------------------------
/// The value of a boolean parameter in any of its spellings
bool parseOnOff(const PgSetting& entry, const std::vector<std::string>& values)
// SET's analysis spells ON and OFF as true and false
{
    // Exactly one value is needed. An empty list is turned away here as well, which is what makes
    // the accesses to values[0] below valid.
    if (values.size() != 1) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "too many arguments for setting \"{0}\""), entry.name));
    // The variable is read only after parseBooleanSpelling has reported success, so its missing
    // initializer does no harm on the other path.
    if (bool value; parseBooleanSpelling(value, values[0])) return value;
    // The message names the parameter in the table's spelling, whatever case the statement used.
    throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "invalid parameter \"{0}\" in setting \"{1}\""), values[0], entry.name));
}
//---------------------------------------------------------------------------
/// Does a SET value name the value a parameter has? Booleans and encoding
/// names compare in every spelling
bool namesValue(std::string_view name, std::string_view current, std::string_view value)
// Anything else compares ignoring the case of ASCII letters
{
    // The plain comparison comes first and settles most texts: for work_mem, whose value is '4MB',
    // the value '4mb' matches and '8MB' goes on to the tests below.
    if (equalsAsciiFolded(value, current)) return true;
    // Boolean spellings count only where the current text is on or off. For ssl, which is on,
    // 'true' is read as true and matches, while 'false' gives false at once. For a parameter whose
    // text is '1', such as seq_page_cost, 'true' is not taken as a match. The check of the current
    // text also has to stand first, since it decides whether the value is parsed at all.
    if (bool given; (current == "on" || current == "off") && parseBooleanSpelling(given, value)) return given == (current == "on");
    // For client_encoding, every accepted encoding name passes, not just spellings of UTF8:
    // 'SQL_ASCII' is accepted too, and SHOW goes on reporting UTF8.
    return equalsAsciiFolded(name, "client_encoding") && isAcceptedClientEncoding(value);
}
//---------------------------------------------------------------------------
/// Does the entry's value not depend on the session?
bool isSessionIndependent(const PgSetting& entry)
// Fixed texts and process-wide settings
{
    // TransactionReadOnly is left out although set handles it together with Fixed: its value is
    // computed from the session and the running transaction. settingRows relies on this test to
    // decide whether it needs a session at all.
    return entry.code == PgSettingCode::Fixed || entry.code == PgSettingCode::ProcessSetting;
}
//---------------------------------------------------------------------------
/// The value text of an entry whose value does not depend on the session
std::string sessionIndependentValue(const PgSetting& entry)
// A process-wide setting as it is in force
{
    // A fixed entry skips this block and gives its table text. So does a process-wide entry for
    // which findSetting returns null, for example checkpoint_timeout, which then reports '5min'.
    if (entry.code == PgSettingCode::ProcessSetting)
        if (Setting* setting = findSetting(entry.name)) {
            // The text is read from the setting on every call rather than kept, so a value that
            // differs from the table's is the one reported.
            std::string text = setting->valueText();
            // Sizes in the units PostgreSQL shows: 1GB, 4MB, 64kB, 100B
            if (setting->typeName() == "size" && !text.empty()) {
                // Only the K changes case; G and M keep theirs. '64K' becomes '64k' here and
                // '64kB' after the next line.
                if (text.back() == 'K') text.back() = 'k';
                // Appended to sizes with and without a unit letter: '1G' gives '1GB' and a bare
                // '100' gives '100B'. An empty text was excluded above, so it does not turn into a
                // lone 'B', and back() has a character to read.
                text += 'B';
            }
            return text;
        }
    // A copy is needed because the table holds views and the callers keep or move a string of
    // their own.
    return std::string(entry.value);
}
//---------------------------------------------------------------------------
/// The rows of the entries that a filter selects, in table order
template <typename Filter>
std::vector<SettingRow> settingRows(const SessionSettings* settings, Filter filter) {
    // The settings may be null only if the filter selects nothing but entries that
    // isSessionIndependent accepts; one entry of another kind would dereference the null pointer
    // below.
    std::vector<SettingRow> rows;
    for (auto& entry : table) {
        // The filter sees the whole entry, so callers can select by code as well as by name.
        // Skipped entries cost no value lookup.
        if (!filter(entry)) continue;
        // The test here is the same one fixedSettingRows filters by, which is what lets that
        // function pass no session. For the other entries show looks the name up again; it comes
        // from the table, so that lookup cannot raise.
        auto setting = isSessionIndependent(entry) ? sessionIndependentValue(entry) : settings->show(entry.name);
        // The row is filled by position: description, value, name. This is not the order of the
        // table's columns, and as all three are strings, a swap would still compile.
        rows.push_back({std::string(entry.description), std::move(setting), std::string(entry.name)});
    }
    return rows;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool isAcceptedClientEncoding(std::string_view name)
// Compared as the letters and digits of the name in lower case, so that
// quotes, dashes and underscores do not matter
{
    // Letters and digits are collected and everything else is dropped, so 'UTF-8' and 'utf_8' both
    // become 'utf8'.
    std::string cleaned;
    // Setting bit 0x20 turns an upper-case letter into its lower-case form, 'U' (0x55) into 'u'
    // (0x75). Lower-case letters and the digits 0x30 to 0x39 already have the bit and stay as they
    // are, so one expression serves all three ranges. Bytes outside ASCII match no range and are
    // dropped.
    for (char c : name)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) cleaned += static_cast<char>(c | 0x20);
    // The three names must be written in the cleaned form, without punctuation, or they could
    // never match. A name without letters or digits cleans to an empty text and is refused.
    return cleaned == "utf8" || cleaned == "unicode" || cleaned == "sqlascii";
}
//---------------------------------------------------------------------------
SessionSettings::SessionSettings()
// Constructor
{
    // RESET TimeZone makes the same call, so a new session and a reset one start from the same
    // zone. The pointer is only stored; nothing in this class's code here frees a zone.
    timeZone = systemTimeZone();
}
//---------------------------------------------------------------------------
void SessionSettings::set(std::string_view name, const std::vector<std::string>& values)
// SET name TO values
{
    // The case of the name is settled by the lookup, so the branches work with entry.name and
    // never compare the caller's spelling. Whether the user may change the parameter is not asked
    // here; see pgSettingNeedsSuperuser.
    auto& entry = requirePgSetting(name);
    // The switch has no default label and each branch returns or raises, so a new code without a
    // branch would fall out of the switch and leave SET without effect.
    switch (entry.code) {
        case PgSettingCode::ByteaOutput:
            // The count is checked before the first value is read, since an empty list has no
            // values[0].
            if (values.size() != 1) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "too many arguments for setting \"{0}\""), entry.name));
            // The two words are compared exactly, unlike boolean and style values: 'HEX' is
            // refused. The check happens before the flag is assigned, so a refused value leaves
            // the format as it was.
            if (values[0] == "hex") {
                byteaEscape = false;
            } else if (values[0] == "escape") {
                byteaEscape = true;
            } else {
                throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "invalid parameter \"{0}\" in setting \"{1}\""), values[0], entry.name));
            }
            return;
        // The right-hand side is evaluated first. If parseOnOff raises, the flag keeps its old
        // value.
        case PgSettingCode::DebugBreak: debugBreak = parseOnOff(entry, values); return;
        // This is the default for later transactions and a member of its own; it does not touch
        // readOnly, which show reports as transaction_read_only.
        case PgSettingCode::DefaultTransactionReadOnly: defaultTransactionReadOnly = parseOnOff(entry, values); return;
        // No state changes in this branch: the statement either names the value already in place
        // and succeeds, or raises. Clients that send a fixed list of SET statements on connecting
        // thus get through as long as the values agree, for example standard_conforming_strings TO
        // on. The transaction's read-only status is not changed through here either.
        case PgSettingCode::Fixed:
        case PgSettingCode::TransactionReadOnly:
            // Setting the value a fixed parameter already has is accepted
            if (values.size() != 1 || !namesValue(entry.name, entry.value, values[0]))
                throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "cannot change configuration parameter \"{0}\""), name));
            return;
        // Works like the fixed case, but compares with the value in force instead of the table
        // text and raises a different SQL state. The comparison is by text: if max_wal_size shows
        // '1GB', then '1gb' is accepted, while '1024MB' raises although it is the same size.
        case PgSettingCode::ProcessSetting:
            // The process's value, which no session changes
            if (values.size() != 1 || !namesValue(entry.name, sessionIndependentValue(entry), values[0]))
                throw RuntimeException(sqlstate::CantChangeRuntimeParameter, formatText(sourceMessage(sessionSettingsSource, "parameter \"{0}\" cannot be changed now"), name));
            return;
        // Any single text is accepted and stored without a check, as the value is only reported
        // back.
        case PgSettingCode::ClientReported: {
            if (values.size() != 1) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "too many arguments for setting \"{0}\""), entry.name));
            // The stored names come from the table, so an exact comparison is enough: SET
            // APPLICATION_NAME and SET application_name reach the same pair. Replacing the value
            // of an existing pair keeps one pair per name, which show depends on because it
            // returns the first match.
            auto found = std::find_if(clientValues.begin(), clientValues.end(), [&](auto& value) { return value.first == entry.name; });
            if (found != clientValues.end())
                found->second = values[0];
            else
                clientValues.emplace_back(std::string(entry.name), values[0]);
            return;
        }
        case PgSettingCode::ExtraFloatDigits: {
            // from_chars leaves this unchanged when it finds no number, so the start value matters
            // only for having a defined one.
            int digits = 0;
            // The two arms of the conditional differ in kind, so the result is a temporary string,
            // a copy of the value or an empty one. Binding it to a const reference keeps it alive
            // to the end of the block, as the parse and the message below need.
            const std::string& text = values.size() == 1 ? values[0] : std::string();
            // from_chars takes no leading blanks and no plus sign, and does not depend on the
            // locale: '-15' parses, ' 3' and '+3' do not.
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), digits);
            // Each test catches something else: a wrong number of values, text that is no number
            // or overflows an int, characters left behind a number as in '3x', and a number
            // outside -15 to 3. The accepted ends are included, so '3' passes and '4' raises.
            if (values.size() != 1 || error != std::errc() || end != text.data() + text.size() || digits < -15 || digits > 3)
                throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "invalid value for parameter \"{0}\": \"{1}\""), entry.name, text));
            // The range check above makes this cast lossless, as -15 to 3 fits into 8 bits.
            extraFloatDigits = static_cast<int8_t>(digits);
            return;
        }
        // The whole list is handed on, because SET DateStyle may give its words as separate values
        // or as one text with commas.
        case PgSettingCode::DateStyle: setDateStyle(*this, values); return;
        case PgSettingCode::IntervalStyle:
            // Each value is parsed before it is assigned, and the last one decides. An empty list
            // leaves the style alone.
            for (auto& value : values) intervalStyle = parseIntervalStyle(value);
            return;
        case PgSettingCode::SearchPath:
            // The list replaces the old path as a whole and is stored as given: the names are not
            // checked here, and empty elements are kept and later skipped by show.
            searchPath = values;
            // The counter moves with each SET or RESET of the path, even to an equal one. A holder
            // of something derived from the path can compare counters to notice a change, so a new
            // place that assigns searchPath by statement has to count as well.
            ++generation;
            return;
        case PgSettingCode::TimeZone:
            // The message carries no name here, since with no value or several there is no single
            // one to show.
            if (values.size() != 1) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(sessionSettingsSource, "unrecognized time zone"));
            // The zone is assigned only after it was found, so an unknown name leaves the session
            // in its former zone.
            if (auto zone = findTimeZone(values[0])) {
                timeZone = zone;
                return;
            }
            throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(sessionSettingsSource, "unrecognized time zone \"{0}\""), values[0]));
    }
}
//---------------------------------------------------------------------------
void SessionSettings::reset(std::string_view name)
// RESET name
{
    // An unknown name raises for RESET just as for SET. Each branch below must give the member the
    // value a new session has, or RESET and a fresh session would disagree.
    auto& entry = requirePgSetting(name);
    switch (entry.code) {
        case PgSettingCode::ByteaOutput: byteaEscape = false; return;
        // Erasing the pair, rather than storing the default, lets show fall back to the table
        // text: application_name reads 'psql' again. If the client never set a value, nothing is
        // erased and nothing raised.
        case PgSettingCode::ClientReported: std::erase_if(clientValues, [&](auto& value) { return value.first == entry.name; }); return;
        case PgSettingCode::DebugBreak: debugBreak = false; return;
        case PgSettingCode::DefaultTransactionReadOnly: defaultTransactionReadOnly = false; return;
        // The default is read from a newly made ValueSettings, so it is written down in one place
        // and a change there carries over to RESET.
        case PgSettingCode::ExtraFloatDigits: extraFloatDigits = ValueSettings().extraFloatDigits; return;
        // There is nothing to restore for these three codes, as set never changes them. RESET
        // succeeds silently, which resetAll needs because it calls reset for these entries too.
        case PgSettingCode::Fixed:
        case PgSettingCode::TransactionReadOnly:
        case PgSettingCode::ProcessSetting: return;
        // With this order SHOW DateStyle gives 'ISO, YMD'. visitJson uses the same start value for
        // an object read without a date.
        case PgSettingCode::DateStyle: dateOrder = DateOrder::YMD; return;
        // SHOW IntervalStyle then reports 'sql_standard', the first of the four texts.
        case PgSettingCode::IntervalStyle: intervalStyle = IntervalStyle::SqlStandard; return;
        case PgSettingCode::SearchPath:
            // '$user' is stored as this literal text; show prints the path as '$user, public'.
            searchPath = {"$user", "public"};
            // RESET counts as a change of the path just like SET does, also when the path was
            // already the default.
            ++generation;
            return;
        case PgSettingCode::TimeZone: timeZone = systemTimeZone(); return;
    }
}
//---------------------------------------------------------------------------
void SessionSettings::resetAll()
// Entry by entry
{
    // The names come from the table, so no lookup can raise and the loop reaches the end. The
    // database, the user and readOnly are not touched: the first two have no entry, and the entry
    // of the last is one that reset passes over. The path's counter moves by one, as the table has
    // one entry for it.
    for (auto& entry : table) reset(entry.name);
}
//---------------------------------------------------------------------------
std::string SessionSettings::show(std::string_view name) const
// SHOW name
{
    // Takes the name in any case, like set. The texts returned below are in the form that set
    // reads, so that a client can save a value with SHOW and give it back later.
    auto& entry = requirePgSetting(name);
    switch (entry.code) {
        case PgSettingCode::ByteaOutput: return byteaEscape ? "escape" : "hex";
        case PgSettingCode::DebugBreak: return debugBreak ? "on" : "off";
        case PgSettingCode::DefaultTransactionReadOnly: return defaultTransactionReadOnly ? "on" : "off";
        // The member is an 8-bit integer, which to_string widens to int, so 3 gives the text '3'
        // and not the character with code 3.
        case PgSettingCode::ExtraFloatDigits: return std::to_string(extraFloatDigits);
        case PgSettingCode::Fixed:
        // Neither code reads a member of this object, which is why settingRows can get these
        // values without a session.
        case PgSettingCode::ProcessSetting: return sessionIndependentValue(entry);
        // A value the client has set wins; otherwise the table text is the default, 'psql' for
        // application_name. Both sides of the comparison are in the table's spelling, so exact
        // equality is enough.
        case PgSettingCode::ClientReported:
            for (auto& value : clientValues)
                if (value.first == entry.name) return value.second;
            return std::string(entry.value);
        case PgSettingCode::DateStyle:
            // The output always starts with ISO, the one format that setDateStyle knows. The text
            // can be passed back to SET DateStyle as a single value, because that function splits
            // at the comma.
            switch (dateOrder) {
                case DateOrder::DMY: return "ISO, DMY";
                case DateOrder::MDY: return "ISO, MDY";
                // YMD has no label of its own; the default covers it together with any value
                // outside the enumeration, so the inner switch returns on every path.
                default: return "ISO, YMD";
            }
        // The style is the index into the texts, so their order must follow the enumerators. The
        // cap at 3 keeps the index inside the four entries: a value past the last would be shown
        // as 'iso_8601'.
        case PgSettingCode::IntervalStyle: return std::string(intervalStyleNames[std::min<unsigned>(static_cast<unsigned>(intervalStyle), 3)]);
        case PgSettingCode::TransactionReadOnly: {
            // The status has two sources, the session's own flag and the one the running value
            // context points to. Either one being set gives on.
            ValueContext* context = currentValueContext();
            // The tests go from the outside in, as outside an execution there may be no context,
            // and a context may have no read-only flag attached. Both cases count as not read-only
            // unless the session's flag says otherwise.
            return (readOnly || (context && context->readOnly && *context->readOnly)) ? "on" : "off";
        }
        case PgSettingCode::SearchPath: {
            std::string text;
            for (auto& element : searchPath) {
                // Skipping comes before the separator is written, so an empty element leaves no
                // trace: the elements '', 'a' and 'b' give 'a, b'.
                if (element.empty()) continue;
                // The separator depends on the text so far and not on the position in the list,
                // since the first elements may have been skipped.
                if (!text.empty()) text += ", ";
                text += element;
            }
            return text;
        }
        // The zone is null after reading JSON that names no zone or an unknown one, so the name is
        // taken only when there is a zone.
        case PgSettingCode::TimeZone: return timeZone ? std::string(timeZone->getName()) : std::string();
    }
    // Every code returns in the switch; this return covers a value outside the enumeration and
    // gives an empty text.
    return {};
}
//---------------------------------------------------------------------------
std::vector<SettingRow> SessionSettings::fixedSettingRows()
// The parameters whose value does not depend on the session
{
    // Passing null is allowed only because the filter is the very test settingRows uses to avoid
    // the session. Widening the filter would need a session argument.
    return settingRows(nullptr, isSessionIndependent);
}
//---------------------------------------------------------------------------
std::vector<SettingRow> SessionSettings::sessionSettingRows(const SessionSettings& settings)
// The parameters that map to state
{
    // The negated test makes this the exact complement of fixedSettingRows: a parameter appears in
    // one of the two results and never in both. The values are those at the time of the call.
    return settingRows(&settings, [](const PgSetting& entry) { return !isSessionIndependent(entry); });
}
//---------------------------------------------------------------------------
std::vector<SettingRow> SessionSettings::allSettingRows(const SessionSettings& settings)
// All parameters
{
    // Gives one row per table entry, in the table's order, with fixed and session values mixed.
    // Joining the other two results would give the same rows in another order.
    return settingRows(&settings, [](const PgSetting&) { return true; });
}
//---------------------------------------------------------------------------
FoldedSessionSettings SessionSettings::foldedSettings() const
// A copy of each
{
    // The initializer is positional and must follow the member order of FoldedSessionSettings.
    // Several neighbours are of type bool, so two of them exchanged would compile without a
    // message. The zone is handed over as a pointer, so both objects refer to the same one.
    return {timeZone, intervalStyle, dateOrder, extraFloatDigits, byteaEscape, debugBreak, readOnly, defaultTransactionReadOnly, searchPath, database, user, clientValues};
}
//---------------------------------------------------------------------------
void SessionSettings::visitJson(const JSONSerializer& serializer)
// Read or write the JSON object
{
    using Mode = JSONSerializer::Mode;
    // A value in the serializer means that JSON is being read, otherwise the members are written.
    // The clearing must come before the member calls, or a key absent from the JSON would leave
    // the old content of a reused object in place. The database and the user are not cleared, as
    // their keys are required.
    if (serializer.value) {
        // Missing keys leave these at their empty values
        searchPath.clear();
        // This differs from the constructor, which takes the system's zone: an object read without
        // a zone has none, and code that uses the zone must expect null.
        timeZone = nullptr;
        intervalStyle = IntervalStyle::SqlStandard;
        dateOrder = DateOrder::YMD;
        readOnly = false;
    }
    // The same calls serve both directions, so a key is spelled once and reading and writing
    // cannot drift apart. The keys are part of the stored form. The float digits, the bytea
    // format, the debug flag, the default read-only status and the client's own values are not
    // among them.
    JSONSerializer::member(serializer, "database", &database, readJsonString, writeJsonString, Mode::Required);
    JSONSerializer::member(serializer, "user", &user, readJsonString, writeJsonString, Mode::Required);
    JSONSerializer::member(serializer, "searchpath", &searchPath, readJsonStringList, writeJsonStringList, Mode::Optional);
    // The mode is chosen from the current value: writing an object without a zone has to leave the
    // key out, because writeJsonTimeZone would dereference the null pointer.
    JSONSerializer::member(serializer, "timezone", &timeZone, readJsonTimeZone, writeJsonTimeZone, timeZone ? Mode::Optional : Mode::Omit);
    // The enumeration is stored by name and not by number, with intervalStyleJsonName as the one
    // source of the names for both directions.
    JSONSerializer::member(serializer, "interval", &intervalStyle, readJsonEnum<IntervalStyle, intervalStyleJsonName>, writeJsonEnum<IntervalStyle, intervalStyleJsonName>, Mode::Optional);
    JSONSerializer::member(serializer, "date", &dateOrder, readJsonEnum<DateOrder, dateOrderJsonName>, writeJsonEnum<DateOrder, dateOrderJsonName>, Mode::Optional);
    // The key is written only when the flag is set, so a missing key means false, which is what
    // the clearing above assigns.
    JSONSerializer::member(serializer, "readonly", &readOnly, readJsonBool, writeJsonBool, readOnly ? Mode::Optional : Mode::Omit);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
bool lookupPgSetting(std::string_view name)
// Is name in the table?
{
    // Follows the same case-folding lookup as SET and SHOW, so a true answer means that show will
    // not raise for this name. It does not mean that SET can change the value, as most entries are
    // fixed.
    return findPgSetting(name) != nullptr;
}
//---------------------------------------------------------------------------
bool pgSettingNeedsSuperuser(std::string_view name)
// Generated code that stops the process is a superuser's choice
{
    // Uses the lookup that returns null instead of the one that raises, so an unknown name gives
    // false and the error is left to set or reset.
    const PgSetting* entry = findPgSetting(name);
    // The decision hangs on the code and not on the name, so another parameter that maps to
    // DebugBreak would be covered too. set and reset do not ask this question themselves; it
    // belongs before them.
    return entry && entry->code == PgSettingCode::DebugBreak;
}
//---------------------------------------------------------------------------
const SessionSettings* currentSessionSettings()
// The value context's settings are the session's
{
    // The cast is not checked at run time. It holds only if the settings installed in the value
    // context are part of a SessionSettings object; a context set up with plain value settings
    // must not be read through this function. A null pointer stays null, so callers have to test
    // the result.
    return static_cast<const SessionSettings*>(currentValueSettings());
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
bool rolesContain(const std::vector<uint32_t>& roles, uint32_t role)
// Binary search
{
    // The roles must be sorted in ascending order, which is not checked: in {3, 7, 12} the search
    // finds 7 and reports 8 as missing, while in an unsorted list a role that is present can be
    // missed. Duplicates do no harm, and an empty list gives false.
    return std::binary_search(roles.begin(), roles.end(), role);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
