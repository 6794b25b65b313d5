# The layers of the source tree: every source folder with the folders it uses
# directly, from the bottom up. Each use has an include behind it; a folder
# it includes from that one of its uses reaches already is not named again.
# A folder may include from the folders it uses and from everything they
# reach; it may use only folders listed before it, so the dependency graph
# has no cycle. Each folder's
# library links the libraries of the folders it uses (talvo_link_layers);
# scripts/check-layers reads this table and reports every include that
# crosses it; each folder's README repeats its line in words ("uses: ...").
#
# talvo_layer(<folder> [USES <folder>...])

# Foundation and OS services
talvo_layer(infra/util)
talvo_layer(infra/util/gen)
talvo_layer(infra/osdep USES infra/util)
talvo_layer(infra/parallel USES infra/osdep)

# IR and backends: the framework (the choice of backend by mode excepted)
# under the backends; the VM and the machine-code backend are siblings, the
# LLVM backend writes through the machine-code backend's text sink, and the
# adaptive backend, on top, switches between the others and creates the
# backend of a compilation mode.
talvo_layer(cts/ir USES infra/util)
talvo_layer(cts/backend USES infra/osdep cts/ir)
talvo_layer(cts/backend/vm USES cts/backend)
talvo_layer(cts/backend/ddcg USES cts/backend)
talvo_layer(cts/backend/llvm USES infra/parallel cts/backend/ddcg)
talvo_layer(cts/backend/c USES cts/backend)
talvo_layer(cts/backend/adaptive USES cts/backend/vm cts/backend/c cts/backend/llvm)

# Run-time values (strings, type words, values), the type runtimes
# and the vectorised selection primitives over them, which the relations'
# readers apply
talvo_layer(rts/runtime USES infra/parallel cts/ir)
talvo_layer(rts/runtime/types USES rts/runtime)
talvo_layer(rts/runtime/selection USES rts/runtime/types)

# Storage core: the buffer manager under the transactions and the
# write-ahead log; the database (files and catalog) over both; the sessions
# over the catalog
talvo_layer(rts/buffer USES rts/runtime)
talvo_layer(rts/transaction USES rts/buffer)
talvo_layer(rts/database USES cts/backend rts/runtime/types rts/transaction)
talvo_layer(rts/runtime/session USES rts/database)

# Relation storage, then indexes
talvo_layer(rts/storage USES rts/runtime/selection rts/database)
talvo_layer(rts/index USES rts/storage)

# Execution plan and run-time operators, then the run-time interface of
# generated code (run-time functions and types as the IR knows them)
talvo_layer(rts/execution USES cts/backend rts/transaction)
talvo_layer(rts/operator USES rts/runtime/session rts/index rts/execution)
# The compressed blocks of the vectorised filter primitives: built and
# searched through the operators' column kernels
talvo_layer(rts/runtime/selection/block USES rts/operator)
talvo_layer(rts/runtime/interface USES rts/operator)

# Algebra and optimizer
talvo_layer(cts/algebra USES rts/storage)
talvo_layer(cts/optimizer USES cts/algebra)

# Parser and semantic analysis. The script-language checker hands its
# embedded expressions to the semantic analysis (it is its outer-variable
# resolver), so it sits above it.
talvo_layer(cts/sqlparser USES rts/runtime)
talvo_layer(cts/semana USES rts/operator cts/optimizer cts/sqlparser)
talvo_layer(cts/script USES cts/semana)

# Code generation: SQL types, index and storage access, the driver with the
# operator translators, functions with SQL and script bodies on top
talvo_layer(cts/codegen/types USES cts/backend/vm rts/runtime/interface cts/optimizer)
talvo_layer(cts/codegen/index USES cts/backend/adaptive cts/codegen/types)
talvo_layer(cts/codegen/storage USES cts/codegen/index)
talvo_layer(cts/codegen/algebra USES cts/semana cts/codegen/storage)
talvo_layer(cts/codegen/udf USES cts/codegen/algebra)

# Statements, then the server
talvo_layer(rts/statement USES cts/codegen/udf)
talvo_layer(tools/server/pgMessages USES rts/operator)
talvo_layer(tools/server USES rts/statement tools/server/pgMessages)
talvo_layer(tools/server/main USES tools/server)
