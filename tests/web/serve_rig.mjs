// What the page server's tests share: a folder to serve, raw requests over a socket of their
// own, and the server run as a process of its own under a descriptor limit.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const servePath = fileURLToPath(new URL('../../web/serve.mjs', import.meta.url));

// How long an answer may take before the test gives up on it (a loaded machine is slow).
export const WaitMs = 60000;

// A folder to serve (`root`, inside `top`), with a page inside and a page beside it that
// must never be served.
export function makeSite() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-serve-'));
  const root = path.join(top, 'site');
  fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(root, 'index.html'), '<p>index</p>\n');
  fs.writeFileSync(path.join(root, 'page.css'), 'body {}\n');
  fs.writeFileSync(path.join(root, 'notes.txt'), 'not a served type\n');
  fs.writeFileSync(path.join(top, 'secret.html'), '<p>secret</p>\n');
  return { top, root, remove: () => fs.rmSync(top, { recursive: true, force: true }) };
}

// Sends the bytes on a connection of its own and resolves with the status and body of the
// answer (status 0: the connection closed without one) and the milliseconds it took.
export function exchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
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
      resolve({ status, head: text.split('\r\n\r\n', 1)[0], body: text.slice(text.indexOf('\r\n\r\n') + 4),
                ms: Date.now() - started });
    });
    socket.write(bytes);
  });
}

export function get(port, target, method = 'GET', extraHeaders = '') {
  return exchange(port, `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n${extraHeaders}` +
                        'Connection: close\r\n\r\n');
}

// A server process started with these arguments (and node's `nodeOptions`) under `ulimit -n`
// of `descriptors`: the child, its port (from its first line; rejects when it ends first)
// and its end (exit code and standard error).
export function runServer(args, descriptors, nodeOptions = []) {
  const command = `ulimit -n ${descriptors} && exec "$0" "$@"`;
  const child = spawn('bash', ['-c', command, process.execPath, ...nodeOptions, servePath, ...args],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => (err += chunk));
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve({ code, err })));
  const listening = new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const port = /127\.0\.0\.1:(\d+)\//.exec(out)?.[1];
      if (port) resolve(Number(port));
    });
    ended.then((end) => reject(new Error(`the server ended (${end.code}): ${end.err}`)));
  });
  listening.catch(() => {});
  return { child, ended, listening, stderr: () => err };
}
