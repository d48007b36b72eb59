// web/serve.mjs against clients that misbehave, each server a process of its own:
// - 300 clients that hang up right after their request (a reset or a close): the server's
//   descriptors (/proc/PID/fd) come back to what it had before, with no file left to the
//   garbage collector;
// - under `ulimit -n 64`, 100 clients that send their request head a byte a second: every
//   other request is still answered, on its first try;
// - a client that sends nothing and one that sends a byte a second: each gets 408 and is
//   closed after the head timeout, long before HeadDeadlineMs;
// - a client that stops reading a large file: the server closes the connection and the file
//   once no byte has moved for its idle timeout (twice that with a write under way).
//   node serve_clients_test.mjs
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { HeadTimeoutMs, IdleTimeoutMs } from '../../web/serve.mjs';
import { get, makeSite, runServer } from './serve_rig.mjs';

// How long the descriptors may take to come back, a slow head to be closed and a client that
// stopped reading to be let go: far more than the server needs (HeadTimeoutMs and one look;
// IdleTimeoutMs), far less than node's own 60 to 90 s for a head and never for a reader.
const SettleDeadlineMs = 20000;
const HeadDeadlineMs = 30000;
const IdleDeadlineMs = 4 * IdleTimeoutMs;
const TrickleMs = 1000;

const failures = [];

function check(condition, message) {
  if (!condition) failures.push(message);
}

// Resolves once `condition()` holds (true), or with false after `deadlineMs`.
async function waitFor(condition, deadlineMs) {
  const end = Date.now() + deadlineMs;
  while (!condition()) {
    if (Date.now() > end) return false;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true;
}

// What the process's descriptors lead to ('socket:[123]', a file's name, ...).
function descriptorsOf(pid) {
  const folder = `/proc/${pid}/fd`;
  return fs.readdirSync(folder).flatMap((fd) => {
    try {
      return [fs.readlinkSync(`${folder}/${fd}`)];
    } catch {
      return [];  // closed while the folder was read
    }
  });
}

// A connection that sends `first`, then one byte of a header's name every TrickleMs, and
// never ends its head (with no `first`, sends nothing): `connected` resolves once the first
// bytes are sent, `closed` with the status of the answer (0: none) and the milliseconds from
// the connection.
function slowClient(port, first) {
  const socket = net.connect(port, '127.0.0.1');
  let text = '';
  let started = 0;
  let trickle = null;
  const connected = new Promise((resolve) => socket.on('connect', () => {
    started = Date.now();
    if (first) {
      socket.write(first);
      trickle = setInterval(() => socket.write('X'), TrickleMs);
    }
    resolve();
  }));
  socket.on('data', (chunk) => (text += chunk.toString('latin1')));
  socket.on('error', () => {});
  const closed = new Promise((resolve) => socket.on('close', () => {
    clearInterval(trickle);
    resolve({ status: Number(/^HTTP\/1\.1 (\d{3})/.exec(text)?.[1] ?? 0), ms: Date.now() - started });
  }));
  return { socket, connected, closed };
}

const site = makeSite();
const isServedFile = (target) => target.startsWith(site.root + '/');

// The count of the server's descriptors once the warm-up requests are done: no connection
// left but the listening socket, no served file open.
async function settledBaseline(pid, port) {
  const listening = new Set(descriptorsOf(pid).filter((target) => target.startsWith('socket:')));
  for (let i = 0; i < 3; ++i) await get(port, '/index.html');
  const settled = () => descriptorsOf(pid).every((target) =>
    !isServedFile(target) && (!target.startsWith('socket:') || listening.has(target)));
  check(await waitFor(settled, SettleDeadlineMs), 'the warm-up requests left descriptors open');
  return descriptorsOf(pid).length;
}

// Whether the server's descriptors come back to `baseline` within `deadlineMs`; a failure
// says what is left.
async function backTo(pid, baseline, deadlineMs, what) {
  const back = await waitFor(() => descriptorsOf(pid).length <= baseline, deadlineMs);
  const left = descriptorsOf(pid);
  check(back, `${what}: ${left.length} descriptors after ${deadlineMs} ms, not ${baseline} as ` +
              `before (${left.filter(isServedFile).length} served files)`);
}

// Clients that hang up before the answer: each kind of hang-up 150 times at once. The server
// runs without the garbage collector's idle collections and with room for young objects, so
// that in the test's time only the server closes its files: the collector would close them
// too (with a warning), and hide the leak.
const NoCollection = ['--no-memory-reducer', '--min-semi-space-size=16'];
const HangUps = [
  // what the client does, how
  ['reset the connection', (socket) => socket.resetAndDestroy()],
  ['close the connection', (socket) => socket.destroy()],
];
{
  const server = runServer([site.root, '0'], 1024, NoCollection);
  const port = await server.listening;
  const pid = server.child.pid;
  const baseline = await settledBaseline(pid, port);
  for (const [what, hangUp] of HangUps) {
    await Promise.all(Array.from({ length: 150 }, () => new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.on('error', () => {});
      socket.on('close', resolve);
      socket.on('connect', () => {
        socket.write('GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
        hangUp(socket);
      });
    })));
    await backTo(pid, baseline, SettleDeadlineMs, `150 clients that ${what}`);
  }
  const answer = await get(port, '/index.html');
  check(answer.status === 200, 'after the hang-ups: ' + answer.status);
  server.child.kill();
  await server.ended;
  check(!/garbage collection/.test(server.stderr()),
        'files closed by the garbage collector: ' + server.stderr().slice(0, 300));
}

// Slow heads under 64 descriptors: more than the server can hold connect first, then 10
// requests one after another, each answered while the slow heads the server kept trickle on.
let slowest = 0;
let slowLeft = 0;
{
  const server = runServer([site.root, '0'], 64);
  const port = await server.listening;
  const slow = Array.from({ length: 100 }, () => slowClient(port, 'GET /index.html HTTP/1.1\r\n'));
  await Promise.all(slow.map((client) => client.connected));
  const statuses = [];
  let open = slow.length;
  slow.forEach((client) => client.closed.then(() => --open));
  for (let i = 0; i < 10; ++i) {
    const answer = await get(port, '/index.html');
    statuses.push(answer.status);
    slowest = Math.max(slowest, answer.ms);
  }
  slowLeft = open;
  check(statuses.every((status) => status === 200),
        'with 100 slow heads under 64 descriptors the answers were ' + statuses.join(' '));
  for (const client of slow) client.socket.destroy();
  server.child.kill();
  await server.ended;
}

// The head timeout, with no other client to take the connection's place.
const SlowHeads = [
  // what the client sends first, what it shows
  ['', 'a client that sends nothing'],
  ['GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n', 'a head sent a byte a second'],
];
async function slowHeadsTimedOut() {
  const server = runServer([site.root, '0'], 1024);
  const port = await server.listening;
  const clients = SlowHeads.map(([first]) => slowClient(port, first));
  const timer = setTimeout(() => clients.forEach((client) => client.socket.destroy()), HeadDeadlineMs);
  const ends = await Promise.all(clients.map((client) => client.closed));
  clearTimeout(timer);
  ends.forEach(({ status, ms }, i) => {
    check(status === 408 && ms < HeadDeadlineMs,
          `${SlowHeads[i][1]}: ${status ? 'answered ' + status : 'no answer'} after ${ms} ms`);
  });
  server.child.kill();
  await server.ended;
  return ends.map(({ ms }) => ms);
}

// A client that asks for a file larger than the sockets' buffers hold and reads none of it:
// the server lets go of the connection and the file.
const LargeFileBytes = 16 << 20;
async function stoppedReaderLetGo() {
  fs.writeFileSync(path.join(site.root, 'large.wasm'), Buffer.alloc(LargeFileBytes));
  const server = runServer([site.root, '0'], 1024);
  const port = await server.listening;
  const pid = server.child.pid;
  const baseline = await settledBaseline(pid, port);
  const socket = net.connect(port, '127.0.0.1');
  socket.on('error', () => {});
  socket.pause();
  socket.write('GET /large.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
  check(await waitFor(() => descriptorsOf(pid).some(isServedFile), SettleDeadlineMs),
        'the large file was never opened');
  const started = Date.now();
  await backTo(pid, baseline, IdleDeadlineMs, 'a client that stopped reading');
  const ms = Date.now() - started;
  socket.destroy();
  server.child.kill();
  await server.ended;
  return ms;
}

const [closedAfter, letGoAfter] = await Promise.all([slowHeadsTimedOut(), stoppedReaderLetGo()]);

site.remove();
if (failures.length) {
  console.error('serve_clients_test:\n  ' + failures.join('\n  '));
  process.exit(1);
}
console.log(`serve_clients_test: ${HangUps.length} x 150 hang-ups, descriptors back; 10 answers ` +
            `beside 100 slow heads under 64 descriptors (${slowLeft} still open after them), the ` +
            `slowest in ${slowest} ms; slow heads closed with 408 after ${closedAfter.join(' and ')} ms ` +
            `(head timeout ${HeadTimeoutMs} ms); a stopped reader let go after ${letGoAfter} ms ` +
            `(idle timeout ${IdleTimeoutMs} ms)`);
