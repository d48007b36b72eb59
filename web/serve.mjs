// Serves the browser build on 127.0.0.1 for a local look (`make serve`) and for the page test.
//   node web/serve.mjs [FOLDER [PORT]]   (default build-web, 8000; 0: any free port)
// Only files of the known types inside FOLDER, for GET and HEAD; whatever a request holds,
// it gets an answer or a closed connection, and the server goes on.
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

// The longest request head the server reads (node's default); a longer one gets a page that
// says the link is too long.
export const MaxHeaderBytes = 16384;

const TooLongPage = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>landscape: link too long</title></head>
<body><h1>This link is too long</h1>
<p>The address holds more than this server reads (${MaxHeaderBytes} bytes for the whole
request). A link that "Link to this picture" gives is much shorter; this one was cut or made
by hand.</p>
<p><a href="./">Start landscape without it</a></p></body></html>
`;

// The file a request path names inside `root`, or an HTTP status when it names none: 400
// for a path that is not one (a broken %-escape, an encoded '/' or '\', a NUL), 404 for one
// outside the folder or of an unknown type.
export function resolveRequestPath(root, target) {
  const rawPath = target.split('?', 1)[0].split('#', 1)[0];
  if (!rawPath.startsWith('/') || rawPath.includes('\\') || /%(2f|5c|00)/i.test(rawPath)) {
    return { status: 400 };
  }
  let name;
  try {
    name = decodeURIComponent(rawPath);
  } catch {
    return { status: 400 };
  }
  if (name.includes('\0')) return { status: 400 };
  const file = path.join(root, path.normalize(name.endsWith('/') ? name + 'index.html' : name));
  if (!file.startsWith(root + path.sep) || !Types[path.extname(file)]) return { status: 404 };
  return { file };
}

// Outside text repeated in a message, quoted so that none of it can act on the terminal, as
// the programs quote it: 'text', or where it holds a control character (C0, DEL, C1), a
// quote or a lone surrogate, the shell's $'...' form with those as escapes ($'\033[31mred').
export function quotedForMessage(text) {
  const characters = Array.from(text);
  const printable = (character) => {
    const code = character.codePointAt(0);
    return (code >= 0x20 && code < 0x7f && character !== "'") ||
           (code >= 0xa0 && (code < 0xd800 || code > 0xdfff));
  };
  if (characters.every(printable)) return `'${text}'`;
  const quoted = characters.map((character) =>
    printable(character) && character !== '\\' ? character : escapeOf(character.codePointAt(0)));
  return "$'" + quoted.join('') + "'";
}

const NamedEscapes = { 7: '\\a', 8: '\\b', 9: '\\t', 10: '\\n', 11: '\\v', 12: '\\f', 13: '\\r',
                       39: "\\'", 92: '\\\\' };

// A character's escape: its name, or each byte of its UTF-8 form in octal (a lone surrogate
// in the three bytes it would take, as a byte-wise quoting shows them).
function escapeOf(code) {
  if (NamedEscapes[code]) return NamedEscapes[code];
  const bytes = code < 0x80 ? [code] : code < 0x800 ? [0xc0 | (code >> 6), 0x80 | (code & 0x3f)]
                                                   : [0xe0 | (code >> 12), 0x80 | ((code >> 6) & 0x3f),
                                                      0x80 | (code & 0x3f)];
  return bytes.map((byte) => '\\' + byte.toString(8).padStart(3, '0')).join('');
}

function answer(response, status, text, headers = {}) {
  if (response.headersSent) {
    response.destroy();
    return;
  }
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(text + '\n');
}

// Opens the file first, so that a missing file, a folder on the way (ENOTDIR) or no free
// descriptor (EMFILE) is an answer, not an error on a stream already sending.
async function sendFile(request, response, file) {
  let handle;
  try {
    handle = await fs.promises.open(file, 'r');
  } catch (error) {
    if (error.code === 'EMFILE' || error.code === 'ENFILE') {
      answer(response, 503, 'busy, try again', { 'Retry-After': '1' });
    } else {
      answer(response, 404, 'not found');
    }
    return;
  }
  let stat;
  try {
    stat = await handle.stat();
  } catch {
    stat = null;
  }
  if (!stat?.isFile()) {
    await handle.close().catch(() => {});
    answer(response, 404, 'not found');
    return;
  }
  response.writeHead(200, {
    'Content-Type': Types[path.extname(file)],
    'Content-Length': stat.size,
    'Cache-Control': 'no-cache',
  });
  if (request.method === 'HEAD') {
    await handle.close().catch(() => {});
    response.end();
    return;
  }
  const stream = handle.createReadStream();
  stream.on('error', () => response.destroy());
  response.on('close', () => stream.destroy());
  stream.pipe(response);
}

async function answerRequest(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, 'only GET and HEAD', { Allow: 'GET, HEAD' });
    return;
  }
  const resolved = resolveRequestPath(root, request.url);
  if (resolved.status === 400) {
    answer(response, 400, 'bad request');
  } else if (resolved.status) {
    answer(response, resolved.status, 'not found');
  } else {
    await sendFile(request, response, resolved.file);
  }
}

// A request node could not parse: a head over the limit gets the page that says so, any
// other a bare 400; a connection already gone is left alone.
function answerClientError(error, socket) {
  if (!socket.writable) {
    socket.destroy();
    return;
  }
  if (error.code === 'HPE_HEADER_OVERFLOW') {
    socket.end('HTTP/1.1 431 Request Header Fields Too Large\r\n' +
               'Content-Type: text/html; charset=utf-8\r\nConnection: close\r\n' +
               `Content-Length: ${Buffer.byteLength(TooLongPage)}\r\n\r\n` + TooLongPage);
  } else {
    socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
  }
}

// Resolves with the listening server; rejects with the listening error (a port in use).
export function startServer(folder, port) {
  const root = path.resolve(folder);
  const server = http.createServer({ maxHeaderSize: MaxHeaderBytes }, (request, response) => {
    response.on('error', () => response.destroy());
    answerRequest(root, request, response).catch(() => answer(response, 500, 'internal error'));
  });
  server.on('clientError', answerClientError);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      // A failure to accept (no free descriptor) would end the process unhandled; the
      // connection waits in the queue and is accepted once a descriptor is free.
      server.on('error', () => {});
      resolve(server);
    });
  });
}

// The port argument: a whole number 0 ... 65535, else null.
export function parsePort(text) {
  if (!/^[0-9]{1,5}$/.test(text)) return null;
  const port = Number(text);
  return port <= 65535 ? port : null;
}

function listenError(error, port) {
  if (error.code === 'EADDRINUSE') return `port ${port} is in use; give another (0: any free one)`;
  if (error.code === 'EACCES') return `port ${port} needs more rights than this user has`;
  return `cannot listen on 127.0.0.1:${port}: ${error.message}`;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web';
  const port = parsePort(process.argv[3] ?? '8000');
  if (port === null) {
    console.error('serve: the port must be a number 0 ... 65535, not ' +
                  quotedForMessage(process.argv[3]));
    process.exit(2);
  }
  if (!fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`serve: no ${quotedForMessage(path.join(folder, 'index.html'))}; run make web first`);
    process.exit(1);
  }
  try {
    const server = await startServer(folder, port);
    console.log(`landscape: http://127.0.0.1:${server.address().port}/ (Ctrl+C ends)`);
  } catch (error) {
    console.error('serve: ' + listenError(error, port));
    process.exit(1);
  }
}
