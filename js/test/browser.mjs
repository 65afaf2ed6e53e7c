// A page of the install folder in headless Chromium: the folder served from
// localhost by a small server of our own, Chromium started with a fresh
// profile and no way out to the network, and the page's report read back
// from its console (a line "QUORVEL-REPORT <json>").
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.json': 'application/json',
  '.wasm': 'application/wasm', '.xml': 'application/xml', '.png': 'image/png', '.css': 'text/css',
};

// Serves the files under `root`, and `routes` (path -> () => {type, body})
// before them. Paths that lead outside root are refused.
export function serve(root, routes = {}) {
  const top = resolve(root);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (routes[path]) {
      const { type, body } = routes[path]();
      response.writeHead(200, { 'content-type': type });
      response.end(body);
      return;
    }
    const file = resolve(top, '.' + path);
    let ok = file.startsWith(top + sep);
    try { ok = ok && statSync(file).isFile(); } catch { ok = false; }
    if (!ok) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// Loads `url` in headless Chromium and resolves with the page's report.
export function report(url, { timeoutMs = 300000 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'quorvel-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--enable-logging=stderr', '--v=0',
    // Every host but the local server unresolvable: nothing leaves the machine.
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  args.push(url);
  // In a process group of its own, so that its helper processes end with
  // it; its home, XDG and temporary folders inside the profile, so that
  // its crash reports, settings and the singleton socket's folder (which
  // it leaves in the temporary folder when it is ended) go with it.
  const temporary = join(profile, 'tmp');
  mkdirSync(temporary);
  const env = {
    ...process.env, HOME: profile, XDG_CONFIG_HOME: join(profile, 'config'),
    XDG_CACHE_HOME: join(profile, 'cache'), XDG_DATA_HOME: join(profile, 'data'),
    TMPDIR: temporary,
  };
  const chromium = spawn(process.env.QUORVEL_CHROMIUM || 'chromium', args,
    { stdio: ['ignore', 'ignore', 'pipe'], detached: true, env });
  let log = '';
  let exited = false;
  let settled = false;
  return new Promise((done, fail) => {
    const cleanUp = () => rmSync(profile, { recursive: true, force: true });
    const finish = (error, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      const end = () => {
        chromium.stderr.destroy();
        cleanUp();
        if (error) fail(error); else done(value);
      };
      try { process.kill(-chromium.pid, 'SIGTERM'); } catch { /* already gone */ }
      if (exited) end(); else chromium.once('exit', end);
    };
    const timer = setTimeout(() => finish(new Error(`no report from ${url} in ${timeoutMs} ms; Chromium said:\n${log}`)), timeoutMs);
    chromium.stderr.setEncoding('utf8');
    chromium.stderr.on('data', (chunk) => {
      log += chunk;
      const found = log.match(/QUORVEL-REPORT (\{.*\})", source/);
      if (found) finish(null, JSON.parse(found[1]));
    });
    chromium.on('exit', (code) => {
      exited = true;
      finish(new Error(`Chromium exited (${code}) before the page reported; it said:\n${log}`));
    });
    chromium.on('error', (e) => { exited = true; finish(e); });
  });
}
