// Serves the browser build on 127.0.0.1 for a local look (`make serve`) and for the page test.
//   node web/serve.mjs [FOLDER [PORT]]   (default build-web, 8000; 0: any free port)
// Only files of the known types inside FOLDER, for GET and HEAD; whatever a request holds,
// it gets an answer or a closed connection, and the server goes on. Slow clients cannot
// take it over: connections are capped below the descriptors there are, a request head must
// arrive within seconds, and at the cap a connection still waiting for its head makes room.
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

// A request head must arrive within HeadTimeoutMs (node looks every TimeoutCheckMs; by its
// defaults a head sent a byte at a time held its connection for up to 90 s). A connection
// that moves no byte for IdleTimeoutMs (a client that stopped reading) is closed; node gives
// a write under way one more period, so a stalled answer is let go after up to twice that.
export const HeadTimeoutMs = 5000;
const TimeoutCheckMs = 1000;
export const IdleTimeoutMs = 10000;

// The most connections at once, fewer when the descriptor limit is lower: each may hold its
// socket and the file it is sent, and node keeps SpareDescriptors for its own use.
const MaxConnections = 256;
const SpareDescriptors = 8;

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
// descriptor (EMFILE) is an answer, not an error on a stream already sending. A client that
// hangs up while the file is opened is seen by the listener set before the first wait, and
// the file is closed, not left to the garbage collector.
async function sendFile(request, response, file) {
  let gone = false;
  response.once('close', () => (gone = true));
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
  if (gone || !stat?.isFile()) {
    await handle.close().catch(() => {});
    if (!gone) answer(response, 404, 'not found');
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

// A request node could not parse: a head over the limit gets the page that says so, a head
// too slow to arrive 408, any other a bare 400; a connection already gone is left alone. A
// slow head's connection is closed once its answer is out, whatever the client goes on
// sending; the others wait for the client to close, so that bytes it has still sent do not
// make the close a reset that could lose the answer.
function answerClientError(error, socket) {
  if (!socket.writable) {
    socket.destroy();
    return;
  }
  if (error.code === 'HPE_HEADER_OVERFLOW') {
    socket.end('HTTP/1.1 431 Request Header Fields Too Large\r\n' +
               'Content-Type: text/html; charset=utf-8\r\nConnection: close\r\n' +
               `Content-Length: ${Buffer.byteLength(TooLongPage)}\r\n\r\n` + TooLongPage);
  } else if (error.code === 'ERR_HTTP_REQUEST_TIMEOUT') {
    socket.end('HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
    socket.destroySoon();
  } else {
    socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
  }
}

// The soft limit on open descriptors, or null where /proc does not say.
function descriptorLimit() {
  try {
    const limits = fs.readFileSync('/proc/self/limits', 'utf8');
    const limit = /^Max open files\s+(\d+)/m.exec(limits)?.[1];
    return limit === undefined ? null : Number(limit);
  } catch {
    return null;
  }
}

// How many connections the process can take with the descriptors it has open now.
function connectionCap() {
  const limit = descriptorLimit();
  if (limit === null) return MaxConnections;
  let open;
  try {
    open = fs.readdirSync('/proc/self/fd').length - 1;  // less the one reading the folder
  } catch {
    return MaxConnections;
  }
  return Math.max(1, Math.min(MaxConnections, Math.floor((limit - open - SpareDescriptors) / 2)));
}

// Keeps the connections at `cap` at most. Those waiting for a request head (new ones, and
// kept-alive ones between requests) are kept in the order they began to wait; a connection
// over the cap closes the one that has waited longest, itself when all others are answering
// requests. So slow heads never hold off a client that sends its request at once.
function capConnections(server, cap) {
  const open = new Set();
  const waiting = new Set();
  const answering = new Map();  // socket -> the number of its requests being answered
  const forget = (socket) => {
    open.delete(socket);
    waiting.delete(socket);
    answering.delete(socket);
  };
  server.on('connection', (socket) => {
    open.add(socket);
    waiting.add(socket);
    socket.once('close', () => forget(socket));
    if (open.size <= cap) return;
    const [longest] = waiting;
    forget(longest);
    longest.destroy();
  });
  server.on('request', (request, response) => {
    const socket = request.socket;
    if (!open.has(socket)) return;
    waiting.delete(socket);
    answering.set(socket, (answering.get(socket) ?? 0) + 1);
    response.once('close', () => {
      if (!open.has(socket)) return;
      const left = answering.get(socket) - 1;
      if (left > 0) {
        answering.set(socket, left);
      } else {
        answering.delete(socket);
        waiting.add(socket);
      }
    });
  });
}

// Resolves with the listening server; rejects with the listening error (a port in use).
export function startServer(folder, port) {
  const root = path.resolve(folder);
  const server = http.createServer({
    maxHeaderSize: MaxHeaderBytes,
    headersTimeout: HeadTimeoutMs,
    requestTimeout: 2 * HeadTimeoutMs,
    connectionsCheckingInterval: TimeoutCheckMs,
  }, (request, response) => {
    response.on('error', () => response.destroy());
    answerRequest(root, request, response).catch(() => answer(response, 500, 'internal error'));
  });
  server.timeout = IdleTimeoutMs;
  server.on('clientError', answerClientError);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      // A failure to accept (no free descriptor) would end the process unhandled; the
      // connection waits in the queue and is accepted once a descriptor is free.
      server.on('error', () => {});
      capConnections(server, connectionCap());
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
