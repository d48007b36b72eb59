// web/serve.mjs against a table of raw requests (sent byte for byte, as no browser would
// normalise them), then 60 requests at once with 40 file descriptors, then bad and busy
// ports and a missing page: every request gets its answer and the server goes on; every
// message quotes what it was given.
//   node serve_test.mjs
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { MaxHeaderBytes, quotedForMessage, startServer } from '../../web/serve.mjs';
import { exchange, get, makeSite, runServer } from './serve_rig.mjs';

const failures = [];

function check(condition, message) {
  if (!condition) failures.push(message);
}

const site = makeSite();
const root = site.root;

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

// 60 requests at once with 40 descriptors: each gets the file or "busy", or is closed unread
// when no descriptor is free to take it (libuv closes waiting connections then); none ends the
// server.
const limited = runServer([root, '0'], 40);
const limitedPort = await limited.listening;
const replies = await Promise.all(Array.from({ length: 60 }, () => get(limitedPort, '/index.html')));
const statuses = new Set(replies.map((reply) => reply.status));
check([...statuses].every((status) => [0, 200, 503].includes(status)),
      'under 40 descriptors the answers were ' + [...statuses].join(', '));
check(limited.child.exitCode === null, 'the server ended under 40 descriptors: ' + limited.child.exitCode);
const stillThere = await get(limitedPort, '/index.html');
check(stillThere.status === 200, 'after 60 requests under 40 descriptors: ' + stillThere.status);
limited.child.kill();
await limited.ended;

// Bad and busy ports and a folder without the page: one line on standard error and an exit
// code, no stack trace, what was given quoted with no control character left raw.
const busy = await startServer(root, 0);
const BadStarts = [
  // arguments, exit code, a piece of the line
  [[root, String(busy.address().port)], 1, 'is in use'],
  [[root, 'abc'], 2, "must be a number 0 ... 65535, not 'abc'"],
  [[root, '65536'], 2, 'must be a number'],
  [[root, '-1'], 2, 'must be a number'],
  [[root, '\x1b[31m80'], 2, "not $'\\033[31m80'"],
  [[root, '8\u009b2J'], 2, "not $'8\\302\\2332J'"],
  [[path.join(site.top, 'sub\x1b]0;title\x07'), '0'], 1, `no $'${site.top}/sub\\033]0;title\\a/index.html'; run make web`],
  [[path.join(site.top, 'none'), '0'], 1, `no '${path.join(site.top, 'none', 'index.html')}'; run make web`],
];
for (const [args, code, piece] of BadStarts) {
  const run = runServer(args, 1024);
  const ended = await run.ended;
  const lines = ended.err.split('\n').filter((line) => line !== '');
  check(ended.code === code && lines.length === 1 && lines[0].includes(piece) &&
        !/[\x00-\x1f\x7f-\x9f]/.test(lines[0]),
        `${JSON.stringify(args)}: exit code ${ended.code}, standard error ${JSON.stringify(ended.err)}`);
}
busy.close();

// The quoting against a table, then bash reading every quoted form back to the text's bytes.
const Quoted = [
  // text, its quoted form
  ['', "''"],
  ['red', "'red'"],
  ['with space', "'with space'"],
  ['a\\b', "'a\\b'"],
  ['café', "'café'"],
  ['€ 🌄', "'€ 🌄'"],
  ['\x1b[31mred', "$'\\033[31mred'"],
  ["it's", "$'it\\'s'"],
  ['a\\b\n', "$'a\\\\b\\n'"],
  ['\x07\b\t\n\v\f\r', "$'\\a\\b\\t\\n\\v\\f\\r'"],
  ['nul\0x', "$'nul\\000x'"],
  ['\x7f', "$'\\177'"],
  ['\u009b2J', "$'\\302\\2332J'"],
  ['\ud800', "$'\\355\\240\\200'"],
  ['\u00a0\x1b', "$'\u00a0\\033'"],
];
for (const [text, quoted] of Quoted) {
  check(quotedForMessage(text) === quoted,
        `quoted ${JSON.stringify(text)}: ${quotedForMessage(text)}, not ${quoted}`);
}
const everyCharacter = Array.from({ length: 0x2ff }, (_, i) => String.fromCodePoint(i + 1)).join('');
for (const text of ['plain', "it's \x1b[31m\\red\n", everyCharacter]) {
  const script = path.join(site.top, 'read-back.sh');
  fs.writeFileSync(script, 'printf %s ' + quotedForMessage(text));
  const readBack = spawnSync('bash', [script]).stdout;
  check(readBack.equals(Buffer.from(text)),
        `bash read ${quotedForMessage(text).slice(0, 60)} back as ${JSON.stringify(readBack.toString().slice(0, 60))}`);
}

site.remove();
if (failures.length) {
  console.error('serve_test:\n  ' + failures.join('\n  '));
  process.exit(1);
}
console.log(`serve_test: ${Requests.length + Others.length} requests, 60 under 40 descriptors ` +
            `(${[...statuses].join(', ')}), ${BadStarts.length} bad starts, ${Quoted.length} quoted texts`);
