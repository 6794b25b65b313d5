// Runs SQL in an in-process DuckDB database for tpch_engine_compare.py.
//
//   node duckdb_runner.js PACKAGE_DIR DATABASE THREADS
//
// PACKAGE_DIR holds node_modules/@duckdb/node-api. Requests come one JSON
// object a line on standard input, answers one a line on standard output:
//   {"statements": [SQL, ...]}  ->  {"seconds": S, "rows": N} or {"error": TEXT}
// where S is the wall time of all statements together, their results read
// in full, and N the rows of the statements that return rows.
'use strict';
const path = require('path');
const readline = require('readline');

const [packageDir, database, threads] = process.argv.slice(2);
const duckdb = require(path.join(path.resolve(packageDir), 'node_modules', '@duckdb', 'node-api'));

async function main() {
    const instance = await duckdb.DuckDBInstance.create(database);
    const connection = await instance.connect();
    await connection.run(`SET threads = ${Number(threads)}`);
    const lines = readline.createInterface({ input: process.stdin });
    for await (const line of lines) {
        if (!line.trim()) continue;
        const request = JSON.parse(line);
        let answer;
        try {
            let rows = 0;
            const started = process.hrtime.bigint();
            for (const statement of request.statements) {
                const reader = await connection.runAndReadAll(statement);
                if (/^\s*(select|with|values)\b/i.test(statement)) rows += reader.currentRowCount;
            }
            answer = { seconds: Number(process.hrtime.bigint() - started) / 1e9, rows };
        } catch (e) {
            answer = { error: String(e && e.message ? e.message : e) };
        }
        process.stdout.write(JSON.stringify(answer) + '\n');
    }
    connection.closeSync();
}

main().catch((e) => {
    process.stderr.write(String(e && e.stack ? e.stack : e) + '\n');
    process.exit(1);
});
