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
# A folder too large for one reading may be split into parts (IN <group>),
# listed right after the group's own line: the parts build the group's one
# library and may use one another in any direction, so each names the
# siblings it includes from; their uses outside stay within the group's.
#
# talvo_layer(<folder> [IN <group>] [USES <folder>...])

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
# The algebra: one library over the parts listed after it (the plan's base
# classes, plan JSON and hashing know every operator, and the operators
# estimate and rewrite through one another); each part names the siblings
# it includes from
talvo_layer(cts/algebra USES rts/storage)
talvo_layer(cts/algebra/plan IN cts/algebra USES
    rts/database cts/algebra/aggregation cts/algebra/estimation cts/algebra/expressions
    cts/algebra/joins cts/algebra/rewrites cts/algebra/setops cts/algebra/sort)
talvo_layer(cts/algebra/expressions IN cts/algebra USES
    rts/storage cts/algebra/estimation cts/algebra/plan cts/algebra/rewrites cts/algebra/scans)
talvo_layer(cts/algebra/rewrites IN cts/algebra USES
    rts/runtime/types cts/algebra/aggregation cts/algebra/estimation cts/algebra/expressions
    cts/algebra/joins cts/algebra/plan cts/algebra/scans cts/algebra/setops)
talvo_layer(cts/algebra/estimation IN cts/algebra USES
    rts/storage cts/algebra/aggregation cts/algebra/expressions cts/algebra/joins
    cts/algebra/plan cts/algebra/scans cts/algebra/setops)
talvo_layer(cts/algebra/scans IN cts/algebra USES
    rts/storage cts/algebra/estimation cts/algebra/expressions cts/algebra/plan
    cts/algebra/rewrites cts/algebra/sort)
talvo_layer(cts/algebra/joins IN cts/algebra USES
    rts/runtime/types cts/algebra/aggregation cts/algebra/estimation cts/algebra/expressions
    cts/algebra/plan cts/algebra/rewrites cts/algebra/scans cts/algebra/setops)
talvo_layer(cts/algebra/aggregation IN cts/algebra USES
    rts/storage cts/algebra/estimation cts/algebra/expressions cts/algebra/joins
    cts/algebra/plan cts/algebra/rewrites cts/algebra/scans cts/algebra/setops cts/algebra/sort)
talvo_layer(cts/algebra/sort IN cts/algebra USES
    rts/database cts/algebra/aggregation cts/algebra/estimation cts/algebra/expressions
    cts/algebra/plan cts/algebra/rewrites cts/algebra/scans cts/algebra/setops)
talvo_layer(cts/algebra/setops IN cts/algebra USES
    rts/runtime cts/algebra/aggregation cts/algebra/estimation cts/algebra/expressions
    cts/algebra/plan cts/algebra/rewrites)
talvo_layer(cts/algebra/streams IN cts/algebra USES
    rts/storage cts/algebra/estimation cts/algebra/plan cts/algebra/scans)
talvo_layer(cts/algebra/writes IN cts/algebra USES
    rts/database cts/algebra/expressions cts/algebra/plan cts/algebra/rewrites cts/algebra/scans)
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
# The code generation of the algebra: one library over the parts
# listed after it (the driver creates the translators of every part through
# TranslatorFactory, and they call back into the driver); each part names
# the siblings it includes from
talvo_layer(cts/codegen/algebra USES cts/codegen/storage cts/semana)
talvo_layer(cts/codegen/algebra/driver IN cts/codegen/algebra USES
    cts/codegen/storage cts/semana cts/codegen/algebra/aggregation
    cts/codegen/algebra/expressions cts/codegen/algebra/joins cts/codegen/algebra/scans
    cts/codegen/algebra/setops cts/codegen/algebra/sort cts/codegen/algebra/streams
    cts/codegen/algebra/writes)
talvo_layer(cts/codegen/algebra/tuples IN cts/codegen/algebra USES
    cts/codegen/types cts/codegen/algebra/driver)
talvo_layer(cts/codegen/algebra/expressions IN cts/codegen/algebra USES
    cts/codegen/types cts/codegen/algebra/driver)
talvo_layer(cts/codegen/algebra/scans IN cts/codegen/algebra USES
    cts/codegen/storage cts/codegen/algebra/driver)
talvo_layer(cts/codegen/algebra/joins IN cts/codegen/algebra USES
    cts/codegen/storage cts/codegen/algebra/aggregation cts/codegen/algebra/driver
    cts/codegen/algebra/scans cts/codegen/algebra/setops cts/codegen/algebra/sort
    cts/codegen/algebra/tuples)
talvo_layer(cts/codegen/algebra/aggregation IN cts/codegen/algebra USES
    cts/codegen/types cts/codegen/algebra/driver cts/codegen/algebra/setops
    cts/codegen/algebra/tuples)
talvo_layer(cts/codegen/algebra/sort IN cts/codegen/algebra USES
    cts/codegen/types cts/codegen/algebra/aggregation cts/codegen/algebra/driver
    cts/codegen/algebra/tuples)
talvo_layer(cts/codegen/algebra/setops IN cts/codegen/algebra USES
    cts/codegen/types cts/codegen/algebra/aggregation cts/codegen/algebra/driver)
talvo_layer(cts/codegen/algebra/streams IN cts/codegen/algebra USES
    cts/codegen/storage cts/codegen/algebra/driver cts/codegen/algebra/scans
    cts/codegen/algebra/writes)
talvo_layer(cts/codegen/algebra/writes IN cts/codegen/algebra USES
    cts/codegen/storage cts/semana cts/codegen/algebra/driver)
talvo_layer(cts/codegen/udf USES cts/codegen/algebra)

# Statements, then the server
talvo_layer(rts/statement USES cts/codegen/udf)
talvo_layer(tools/server/pgMessages USES rts/operator)
talvo_layer(tools/server USES rts/statement tools/server/pgMessages)
talvo_layer(tools/server/main USES tools/server)
