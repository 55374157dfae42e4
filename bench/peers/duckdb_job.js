// duckdb_job.js - one benchmark job of DuckDB as a process of its own:
//
//   node duckdb_job.js PEERS_DIR THREADS SQL
//
// PEERS_DIR holds node_modules/@duckdb/node-api (bench/peers/install.sh);
// THREADS 0 leaves DuckDB's own choice (every core).  Runs SQL on an
// in-memory database and prints each result row on a line, values joined
// by tabs, so the benchmark can check a count.  Exit status 1, with the
// reason on standard error, when DuckDB cannot load or the SQL fails.
"use strict";
const path = require("path");
const [dir, threads, sql] = process.argv.slice(2);
let duckdb;
try {
  duckdb = require(path.resolve(dir, "node_modules", "@duckdb", "node-api"));
} catch (e) {
  console.error("DuckDB not installed in " + dir + ": " + e.message);
  process.exit(1);
}
(async () => {
  const options = threads !== "0" ? { threads: String(threads) } : {};
  const db = await duckdb.DuckDBInstance.create(":memory:", options);
  const con = await db.connect();
  const reader = await con.runAndReadAll(sql);
  const lines = reader.getRows().map((r) => r.map(String).join("\t"));
  const text = lines.length ? lines.join("\n") + "\n" : "";
  // Exits once the rows are out, without waiting for the instance's
  // teardown, which would only add to the time measured.
  process.stdout.write(text, () => process.exit(0));
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
