// Serves the built page on 127.0.0.1: node serve.mjs PAGE. Only the page itself is there
// (it holds everything it needs); the port is PORT (0: any free one), or the first free
// one from 8515.
import { createServer } from "node:http";
import { readFileSync } from "node:fs";

const file = process.argv[2];
if (!file) {
  console.error("usage: node serve.mjs PAGE");
  process.exit(2);
}
const server = createServer((request, response) => {
  const path = new URL(request.url, "http://127.0.0.1").pathname;
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405).end();
  } else if (path === "/" || path === "/index.html") {
    // Read at each request, so that a rebuild shows on reload.
    const page = readFileSync(file);
    response.writeHead(200, {
      "Content-Type": "text/html; charset=utf-8",
      "Content-Length": page.length,
      "Cache-Control": "no-cache",
    });
    response.end(request.method === "HEAD" ? undefined : page);
  } else {
    response.writeHead(404, { "Content-Type": "text/plain" }).end("Not found\n");
  }
});
const fixed = process.env.PORT !== undefined && process.env.PORT !== "";
let port = fixed ? Number(process.env.PORT) : 8515;
server.on("error", (error) => {
  if (error.code === "EADDRINUSE" && !fixed && port < 8600) {
    server.listen(++port, "127.0.0.1");
  } else {
    console.error(`serve: ${error.message}`);
    process.exit(1);
  }
});
server.on("listening", () => console.log(`Corvale is at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops it)`));
server.listen(port, "127.0.0.1");
