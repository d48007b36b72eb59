// Serves the browser build on 127.0.0.1 for a local look (`make serve`) and for the page test.
//   node web/serve.mjs [FOLDER [PORT]]   (default build-web, 8000; 0: any free port)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Resolves with the listening server; only files of the known types inside `folder`.
export function startServer(folder, port) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = path.join(root, path.normalize(name.endsWith('/') ? name + 'index.html' : name));
    const type = Types[path.extname(file)];
    if (!file.startsWith(root + path.sep) || !type || !fs.statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-cache' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] ?? 8000);
  if (!fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`serve: no ${folder}/index.html; run make web first`);
    process.exit(1);
  }
  const server = await startServer(folder, port);
  console.log(`landscape: http://127.0.0.1:${server.address().port}/ (Ctrl+C ends)`);
}
