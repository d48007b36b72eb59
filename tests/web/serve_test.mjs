// web/serve.mjs against a table of raw requests (sent byte for byte, as no browser would
// normalise them), then 60 requests at once with 40 file descriptors, then bad and busy
// ports: every request gets its answer and the server goes on.
//   node serve_test.mjs
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { MaxHeaderBytes, startServer } from '../../web/serve.mjs';

const servePath = fileURLToPath(new URL('../../web/serve.mjs', import.meta.url));
const WaitMs = 60000;
const failures = [];

function check(condition, message) {
  if (!condition) failures.push(message);
}

// A folder to serve, with a page inside and a page beside it that must never be served.
const top = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-serve-'));
const root = path.join(top, 'site');
fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
fs.writeFileSync(path.join(root, 'index.html'), '<p>index</p>\n');
fs.writeFileSync(path.join(root, 'page.css'), 'body {}\n');
fs.writeFileSync(path.join(root, 'notes.txt'), 'not a served type\n');
fs.writeFileSync(path.join(top, 'secret.html'), '<p>secret</p>\n');

// Sends the bytes on a connection of its own and resolves with the status and body of the
// answer (status 0: the connection closed without one).
function exchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error('no answer within ' + WaitMs + ' ms'));
    }, WaitMs);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const text = Buffer.concat(chunks).toString('latin1');
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(text)?.[1] ?? 0);
      resolve({ status, head: text.split('\r\n\r\n', 1)[0], body: text.slice(text.indexOf('\r\n\r\n') + 4) });
    });
    socket.write(bytes);
  });
}

function get(port, target, method = 'GET', extraHeaders = '') {
  return exchange(port, `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n${extraHeaders}` +
                        'Connection: close\r\n\r\n');
}

const Requests = [
  // target, status, a piece of the body (or null), what it shows
  ['/', 200, 'index', 'the folder gives its index.html'],
  ['/index.html?seed=1&keys=%3CF1%3E', 200, 'index', 'a query is left to the page'],
  ['/page.css', 200, 'body', 'another known type'],
  ['//index.html', 200, 'index', 'doubled slashes'],
  ['/missing.html', 404, null, 'a missing file'],
  ['/notes.txt', 404, null, 'a type not served'],
  ['/sub', 404, null, 'a folder named without its slash'],
  ['/sub/', 404, null, 'a folder without index.html'],
  ['/index.html/x.js', 404, null, 'a file used as a folder'],
  ['/../secret.html', 404, null, 'a page beside the folder'],
  ['/%2E%2E/secret.html', 404, null, 'an encoded way out'],
  ['/x%00.html', 400, null, 'an encoded NUL'],
  ['/..%2Fsecret.html', 400, null, 'an encoded slash'],
  ['/..%2fsecret.html', 400, null, 'an encoded slash in lower case'],
  ['//evil.example/%2E%2E%2F/index.html', 400, null, 'a path that names another host'],
  ['/..%5Csecret.html', 400, null, 'an encoded backslash'],
  ['/..\\secret.html', 400, null, 'a backslash'],
  ['/%E0%A4%A.html', 400, null, 'a broken %-escape'],
  ['/%ZZ.html', 400, null, 'an escape that is no hex'],
  ['http://evil.example/index.html', 400, null, 'an absolute address instead of a path'],
  ['/index.html?' + 'a'.repeat(MaxHeaderBytes), 431, 'too long', 'a link over the head limit'],
];

const server = await startServer(root, 0);
const port = server.address().port;
for (const [target, status, piece, what] of Requests) {
  const reply = await get(port, target);
  check(reply.status === status, `${what}: ${JSON.stringify(target.slice(0, 80))} gave ${reply.status}, not ${status}`);
  if (piece) check(reply.body.includes(piece), `${what}: the answer lacks "${piece}": ${reply.body.slice(0, 200)}`);
  if (status >= 400) check(!reply.body.includes('secret'), `${what}: the answer holds the page beside the folder`);
}
const Others = [
  // bytes, status, what it shows
  ['POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n', 405, 'a POST'],
  ['HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', 200, 'a HEAD'],
  ['NOT HTTP AT ALL\r\n\r\n', 400, 'no request at all'],
  ['GET / HTTP/1.1\r\nHost: x\r\nX-Long: ' + 'b'.repeat(MaxHeaderBytes) + '\r\n\r\n', 431, 'a long header'],
];
for (const [bytes, status, what] of Others) {
  const reply = await exchange(port, bytes);
  check(reply.status === status, `${what} gave ${reply.status}, not ${status}`);
}
const head = await exchange(port, 'HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
check(head.body === '' && /Content-Length: 13/i.test(head.head), 'HEAD: ' + JSON.stringify(head));
const after = await get(port, '/');
check(after.status === 200, 'the server stopped answering after the table: ' + after.status);
server.close();

// A server process started with these arguments under `ulimit -n` of `descriptors`: its
// port (from its first line) or its exit code and standard error.
function runServer(args, descriptors) {
  const command = `ulimit -n ${descriptors} && exec "$0" "$@"`;
  const child = spawn('bash', ['-c', command, process.execPath, servePath, ...args],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => (err += chunk));
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve({ code, err })));
  const listening = new Promise((resolve) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const port = /127\.0\.0\.1:(\d+)\//.exec(out)?.[1];
      if (port) resolve(Number(port));
    });
  });
  return { child, ended, listening };
}

// 60 requests at once with 40 descriptors: each gets the file or "busy", or is closed unread
// when no descriptor is free to take it (libuv closes waiting connections then); none ends the
// server.
const limited = runServer([root, '0'], 40);
const limitedPort = await Promise.race([limited.listening, limited.ended.then((e) => { throw new Error('the server ended: ' + e.err); })]);
const replies = await Promise.all(Array.from({ length: 60 }, () => get(limitedPort, '/index.html')));
const statuses = new Set(replies.map((reply) => reply.status));
check([...statuses].every((status) => [0, 200, 503].includes(status)),
      'under 40 descriptors the answers were ' + [...statuses].join(', '));
check(limited.child.exitCode === null, 'the server ended under 40 descriptors: ' + limited.child.exitCode);
const stillThere = await get(limitedPort, '/index.html');
check(stillThere.status === 200, 'after 60 requests under 40 descriptors: ' + stillThere.status);
limited.child.kill();
await limited.ended;

// Bad and busy ports: one line on standard error and an exit code, no stack trace.
const busy = await startServer(root, 0);
const Ports = [
  // port argument, exit code, a piece of the line
  [String(busy.address().port), 1, 'is in use'],
  ['abc', 2, 'must be a number'],
  ['65536', 2, 'must be a number'],
  ['-1', 2, 'must be a number'],
];
for (const [argument, code, piece] of Ports) {
  const run = runServer([root, argument], 1024);
  const ended = await run.ended;
  const lines = ended.err.split('\n').filter((line) => line !== '');
  check(ended.code === code && lines.length === 1 && lines[0].includes(piece),
        `port ${argument}: exit code ${ended.code}, standard error ${JSON.stringify(ended.err)}`);
}
busy.close();

fs.rmSync(top, { recursive: true, force: true });
if (failures.length) {
  console.error('serve_test:\n  ' + failures.join('\n  '));
  process.exit(1);
}
console.log(`serve_test: ${Requests.length + Others.length} requests, 60 under 40 descriptors ` +
            `(${[...statuses].join(', ')}), ${Ports.length} ports`);
