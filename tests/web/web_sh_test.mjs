// ./web.sh: on another address and port (HOST=, PORT=), printing only the
// addresses, and a port that is taken named with what to do about it. (It
// builds the page first: after the other tests' build there is nothing left
// to do.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';

import { ROOT } from './support.mjs';

const WEB_SH = path.join(ROOT, 'web.sh');

// A port nobody listens on at `host`, just now.
function freePort(host) {
  return new Promise((resolve, reject) => {
    const server = net.createServer().listen(0, host, () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    }).on('error', reject);
  });
}

// ./web.sh with `env`, its own process group; resolves when it ends or when
// its standard output holds `wanted`.
function webSh(env, wanted) {
  const child = spawn(WEB_SH, { env: { ...process.env, ...env }, detached: true });
  const result = { child, stdout: '', stderr: '', code: null };
  return new Promise(resolve => {
    child.stdout.on('data', data => {
      result.stdout += data;
      if (wanted && result.stdout.includes(wanted)) resolve(result);
    });
    child.stderr.on('data', data => { result.stderr += data; });
    child.on('exit', code => {
      result.code = code;
      resolve(result);
    });
  });
}

test('a port that is taken: exit 1 and what to do', { timeout: 300_000 }, async () => {
  const server = net.createServer().listen(0, '127.0.0.1');
  await new Promise(resolve => server.on('listening', resolve));
  const { port } = server.address();
  try {
    const run = await webSh({ PORT: String(port) });
    assert.equal(run.code, 1, run.stderr);
    assert.match(run.stderr, new RegExp(`web.sh: port ${port} is taken on 127.0.0.1: .*PORT=${port + 1} ./web.sh`));
  } finally {
    server.close();
  }
});

test('HOST= and PORT=: the page served there', { timeout: 300_000 }, async () => {
  // Another loopback address than the default's, so that the page is
  // surely served on the one asked for.
  const host = '127.0.0.2', port = await freePort(host);
  const url = `http://${host}:${port}/`;
  const run = await webSh({ HOST: host, PORT: String(port) }, url);
  try {
    assert.equal(run.code, null, run.stderr);
    // Only what matters: the addresses, no build progress (as ./run.sh).
    assert.deepEqual(run.stdout.split('\n').filter(line => line !== '' && !line.startsWith('velmic: ')), [],
                     run.stdout);
    assert.equal(run.stderr, '');
    // The address is printed just before the server starts.
    let page;
    for (let i = 0; !page; i++) {
      page = await fetch(url).catch(error => {
        if (i === 100) throw error;
        return new Promise(resolve => setTimeout(resolve, 50));
      });
    }
    assert.equal(page.status, 200);
    assert.match(await page.text(), /<title>velmic<\/title>/);
    const wasm = await fetch(url + 'velmic.wasm');
    assert.equal(wasm.headers.get('content-type'), 'application/wasm');
    assert.equal((await fetch(url + 'velmic.html')).status, 200);
  } finally {
    process.kill(-run.child.pid, 'SIGTERM');
  }
});
