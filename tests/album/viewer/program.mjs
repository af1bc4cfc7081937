// What the browser tests share: the real program serving an album of their own,
// headless Chromium, and waiting with a deadline.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const REPO = fileURLToPath(new URL('../../../', import.meta.url));
export const SAMPLES = path.join(REPO, 'samples', 'album');
// Generous: the machine is small and shared.
export const DEADLINE_MS = 30000;

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

export async function waitUntil(condition, what, deadlineMs = DEADLINE_MS) {
  const deadline = Date.now() + deadlineMs;
  while (!await condition()) {
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Whether the promise settles within ms.
export function within(promise, ms) {
  let timer;
  return Promise.race([
    promise.then(() => true),
    new Promise((resolve) => { timer = setTimeout(() => resolve(false), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// The program (LUMARIND_BIN) serving a fresh album folder that `fill` fills,
// from a copy of itself in a fresh program folder (it keeps its vellisto.ini,
// `ini`, beside itself). `ready(dir)` says when it has published. close()
// stops it, which removes the album files again, and removes both folders.
export async function startProgram({ ini, fill, ready = async () => true }) {
  const binary = process.env.LUMARIND_BIN;
  assert.ok(binary, 'LUMARIND_BIN must name the lumarind program');
  const programDir = await fs.mkdtemp(path.join(os.tmpdir(), 'lumarind-program-'));
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'lumarind-album-'));
  const program = path.join(programDir, path.basename(binary));
  await fs.copyFile(binary, program);
  await fs.chmod(program, 0o755);
  await fs.writeFile(path.join(programDir, 'vellisto.ini'), ini);
  await fill(dir);

  // Port 0: the system picks a free port.
  const child = spawn(program, ['--headless', '--root', dir, '--port', '0'],
                      { cwd: programDir, stdio: ['ignore', 'pipe', 'pipe'],
                        // A session of its own: no other copy counts as a second instance.
                        env: { ...process.env, XDG_RUNTIME_DIR: programDir,
                               XDG_CACHE_HOME: path.join(programDir, 'cache') } });
  let output = '';
  child.stdout.on('data', (data) => { output += data; });
  child.stderr.on('data', (data) => { output += data; });
  let exit = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    exit = { code, signal };
    resolve();
  }));

  const removeFolders = () => Promise.all([programDir, dir].map(
    (folder) => fs.rm(folder, { recursive: true, force: true })));
  const close = async () => {
    if (!exit) {
      child.kill('SIGTERM');
      if (!await within(exited, DEADLINE_MS)) {
        child.kill('SIGKILL');
        await exited;
        await removeFolders();
        assert.fail(`lumarind did not end after SIGTERM:\n${output}`);
      }
    }
    await removeFolders();
  };

  let port;
  try {
    await waitUntil(async () => {
      if (exit) {
        throw new Error(`lumarind ended (${JSON.stringify(exit)}) before serving:\n${output}`);
      }
      return ready(dir);
    }, `the album published in ${dir}`);
    // The log names the port the system picked.
    await waitUntil(async () => {
      port = /Listening for HTTP connections on 0\.0\.0\.0:(\d+)\./.exec(output)?.[1];
      return Boolean(port);
    }, `the listening line in the program's output:\n${output}`);
  } catch (error) {
    await close();
    throw error;
  }
  return { dir, close, output: () => output, url: (document) => `http://127.0.0.1:${port}${document}` };
}
