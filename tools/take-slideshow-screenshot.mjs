// Takes docs/slideshow.png: the sample album served by lumarind --headless, in
// headless Chromium. Needs the build and the viewer tests' npm packages
// (scripts/install-deps.sh installs them).
//
//   node tools/take-slideshow-screenshot.mjs [BUILD_DIR]
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const repo = fileURLToPath(new URL('../', import.meta.url));
const require = createRequire(path.join(repo, 'tests/album/viewer/package.json'));
const { chromium } = require('playwright-core');

const build = process.argv[2] ?? path.join(repo, 'build');
const work = await fs.mkdtemp(path.join(os.tmpdir(), 'lumarind-shot-'));
const album = path.join(work, 'album');
await fs.cp(path.join(repo, 'samples/album'), album, { recursive: true });
await fs.copyFile(path.join(build, 'lumarind'), path.join(work, 'lumarind'));
await fs.chmod(path.join(work, 'lumarind'), 0o755);
await fs.writeFile(path.join(work, 'vellisto.ini'), '[album]\r\ntitle=Summer trips\r\n');

const program = spawn(path.join(work, 'lumarind'), ['--headless', '--root', album, '--port', '0'],
                      { env: { ...process.env, XDG_RUNTIME_DIR: work } });
let output = '';
program.stdout.on('data', (data) => { output += data; });
let port;
for (let i = 0; i < 200 && !port; i++) {
  await new Promise((resolve) => setTimeout(resolve, 50));
  port = /Listening for HTTP connections on 0\.0\.0\.0:(\d+)\./.exec(output)?.[1];
}
if (!port) throw new Error(`lumarind did not listen:\n${output}`);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking'],
});
try {
  const page = await browser.newPage({ viewport: { width: 800, height: 620 } });
  await page.goto(`http://127.0.0.1:${port}/`);
  const movie = page.frame({ name: 'Movie' });
  await movie.waitForFunction(() => {
    const picture = document.querySelector('#MultiMovieLoader .mml-picture');
    return picture && getComputedStyle(picture).opacity === '1';
  }, null, { timeout: 20000 });
  await page.screenshot({ path: path.join(repo, 'docs/slideshow.png') });
  console.log('docs/slideshow.png');
} finally {
  await browser.close();
  program.kill('SIGTERM');
  await new Promise((resolve) => program.on('exit', resolve));
  await fs.rm(work, { recursive: true, force: true });
}
