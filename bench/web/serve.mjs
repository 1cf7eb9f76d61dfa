// The page's build folder served on a free local port, as a player's browser
// would fetch it, with any extra pages the bench makes itself.
import { readFileSync } from "node:fs";
import http from "node:http";
import { join } from "node:path";

// Resolves to { server, origin }; extra maps a file name to an HTML text.
export async function servePage(pageDir, extra = {}) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname.replace(/^\/+/, "") || "index.html";
    const type = name.endsWith(".html") ? "text/html" : "text/javascript";
    let body = extra[name] ?? null;
    if (body === null) {
      try {
        body = readFileSync(join(pageDir, name));
      } catch {
        response.writeHead(404).end();
        return;
      }
    }
    response.writeHead(200, { "content-type": type }).end(body);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}
