// The gallery page in headless Chromium as a phone shows it (390 × 844, touch),
// and in Debian's Firefox (driven by WebDriver BiDi), served by the real program
// (LUMARIND_BIN) from an album of the sample pictures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { DEADLINE_MS, SAMPLES, launchBrowser, startProgram, waitUntil } from './program.mjs';

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
// The sample pictures in the album's order (folders after the pictures beside them).
const PICTURES = ['Lake.JPG', 'Sunset.jpg', 'Trips/Field.jpg', 'Trips/Alps/Mountain.jpg'];

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// The program serving an album of the sample pictures, or of what `fill` puts there.
function serveAlbum(ini, fill = (dir) => fs.cp(SAMPLES, dir, { recursive: true })) {
  return startProgram({
    ini,
    fill,
    // The last file publishing writes.
    ready: async (dir) => fs.access(path.join(dir, 'flashobject.js')).then(() => true, () => false),
  });
}

// A phone's page, which records every address it asks for.
async function openPhonePage(album, document, { initScript } = {}) {
  const context = await browser.newContext(PHONE);
  if (initScript)
    await context.addInitScript(initScript);
  const page = await context.newPage();
  const requested = [];
  const foreign = [];
  page.on('request', (request) => {
    const address = new URL(request.url());
    requested.push(decodeURIComponent(address.pathname));
    if (address.origin !== new URL(album.url('/')).origin)
      foreign.push(request.url());
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const response = await page.goto(album.url(document));
  assert.equal(response.status(), 200);
  return { page, requested, foreign, errors, close: () => context.close() };
}

// Runs `body` with an album served and a phone's page open at `document`.
async function onPhone({ ini, document, initScript, fill }, body) {
  const album = await serveAlbum(ini, fill);
  try {
    const phone = await openPhonePage(album, document, { initScript });
    try {
      await body({ album, ...phone });
    } finally {
      await phone.close();
    }
  } finally {
    await album.close();
  }
}

const originals = (requested) => requested.filter((document) => PICTURES.some((name) => document === `/${name}`));

// The viewer's "current / total" and the name in its caption.
async function viewerState(page) {
  return page.evaluate(() => ({
    counter: document.querySelector('.pswp__counter')?.textContent.replace(/\s/g, '') ?? null,
    name: document.querySelector('.pswp__caption .name')?.textContent ?? null,
  }));
}

async function waitForPicture(page, index) {
  await waitUntil(async () => {
    const state = await viewerState(page);
    return state.counter === `${index + 1}/${PICTURES.length}` && state.name === path.basename(PICTURES[index]);
  }, `picture ${index + 1} in the viewer`);
}

// A finger moving from right to left across the screen, as touch events.
async function swipeLeft(page) {
  const cdp = await page.context().newCDPSession(page);
  const y = 420;
  const touch = (type, x) => cdp.send('Input.dispatchTouchEvent',
                                      { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
  await touch('touchStart', 330);
  for (let x = 300; x >= 60; x -= 30) {
    await touch('touchMove', x);
    await new Promise((resolve) => setTimeout(resolve, 16));
  }
  await touch('touchEnd', 60);
}

test('with the gallery as the album page, a phone gets a grid of thumbnails and no original', async () => {
  await onPhone({ ini: '[album]\r\ntitle=Summer\r\npage=gallery\r\n', document: '/' }, async (phone) => {
    const { page, requested, album } = phone;
    await page.locator('.tile img').nth(PICTURES.length - 1).waitFor({ timeout: DEADLINE_MS });
    await waitUntil(() => page.evaluate(() => [...document.querySelectorAll('.tile img')]
      .every((image) => image.complete && image.naturalWidth > 0)), 'every thumbnail loaded');
    const sources = await page.locator('.tile img').evaluateAll((images) => images.map((image) => image.src));
    assert.equal(sources.length, PICTURES.length);
    for (const source of sources)
      assert.match(new URL(source).pathname, /^\/\.lumarind\/thumb\/[^/]+\.jpg$/);
    assert.equal(await page.title(), 'Summer');
    assert.equal(await page.locator('#count').innerText(), '4 pictures');
    assert.equal(await page.locator('#download-all').getAttribute('href'), '/.lumarind/album.zip');
    // Three tiles to a row on a phone.
    const rows = await page.locator('.tile').evaluateAll((tiles) => new Set(tiles.map((tile) => tile.offsetTop)).size);
    assert.equal(rows, 2, 'four tiles in rows of three');

    assert.deepEqual(originals(requested), []);
    assert.deepEqual(phone.foreign, [], 'nothing from outside the album\'s server');
    assert.deepEqual(phone.errors, []);
    assert.ok(!album.output().includes(`Serving file ${album.dir}/`), 'the log shows no original sent');
    assert.match(album.output(), /Serving file \S+\.thumb\.jpg /, 'the log shows the thumbnails sent');

    // "Share" shows the server's code of the album's address, for a second phone.
    await page.locator('#share').tap();
    await waitUntil(() => page.locator('#share-code').evaluate((image) => image.complete && image.naturalWidth > 0),
                    'the QR code in the share dialog');
    assert.equal(await page.locator('#share-code').getAttribute('src'), '/.lumarind/qr.svg');
    assert.ok(await page.locator('#share-dialog').evaluate((dialog) => dialog.open));

    // The classic page is still there under its own name.
    const classic = await page.request.get(album.url('/index.html'));
    assert.equal(classic.status(), 200);
    assert.match(await classic.text(), /Movie\.html/);
  });
});

test('the grid fits every screen from a phone to a TV without sideways scrolling', async () => {
  const album = await serveAlbum('[album]\r\n');
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    for (const [width, height] of [[390, 844], [820, 1180], [1280, 800], [1920, 1080]]) {
      await page.setViewportSize({ width, height });
      await page.goto(album.url('/.lumarind/'));
      await page.locator('.tile img').nth(PICTURES.length - 1).waitFor({ timeout: DEADLINE_MS });
      const fit = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        tiles: Math.max(...[...document.querySelectorAll('.tile')].map((tile) => tile.getBoundingClientRect().right)),
      }));
      assert.ok(fit.page <= width && fit.tiles <= width, `${width}×${height}: ${JSON.stringify(fit)}`);
    }
  } finally {
    await context.close();
    await album.close();
  }
});

test('a large album puts a few screens of tiles in the page first and more as it scrolls', async () => {
  const fill = async (dir) => {
    const picture = await fs.readFile(path.join(SAMPLES, 'Sunset.jpg'));
    await Promise.all(Array.from({ length: 400 }, (_, i) => fs.writeFile(path.join(dir, `p${i}.jpg`), picture)));
  };
  await onPhone({ ini: '[album]\r\n', document: '/.lumarind/', fill }, async ({ page }) => {
    await page.locator('.tile').first().waitFor({ timeout: DEADLINE_MS });
    assert.equal(await page.locator('#count').innerText(), '400 pictures');
    const first = await page.locator('.tile').count();
    assert.ok(first < 400, `${first} tiles at first`);
    await waitUntil(async () => {
      await page.mouse.wheel(0, 4000);
      return await page.locator('.tile').count() === 400;
    }, 'every tile after scrolling to the end');
  });
});

test('a tap opens the viewer on the preview, a swipe moves on, and download names the original', async () => {
  await onPhone({ ini: '[album]\r\npage=classic\r\n', document: '/.lumarind/' }, async (phone) => {
    const { page, requested, errors, album } = phone;
    await page.locator('.tile a').first().tap({ timeout: DEADLINE_MS });
    await waitForPicture(page, 0);
    const shown = () => page.evaluate(() => document.querySelector('.pswp__item:not([aria-hidden="true"]) img.pswp__img:not(.pswp__img--placeholder)')?.src);
    await waitUntil(async () => /\/\.lumarind\/preview\//.test(await shown() ?? ''), 'the preview on the screen');
    // The next picture is loaded ahead.
    const album1 = await (await page.request.get(album.url('/.lumarind/album.json'))).json();
    await waitUntil(async () => requested.includes(album1.pictures[1].preview), 'the next preview, loaded ahead');

    await swipeLeft(page);
    await waitForPicture(page, 1);
    assert.equal(await page.locator('.pswp__button--download').getAttribute('href'), album1.pictures[1].url);
    assert.equal(await page.locator('.pswp__button--download').getAttribute('download'), 'Sunset.jpg');

    await page.keyboard.press('ArrowRight');
    await waitForPicture(page, 2);
    await page.keyboard.press('Escape');
    await page.locator('.pswp').waitFor({ state: 'detached', timeout: DEADLINE_MS });
    assert.deepEqual(originals(requested), [], 'no original until "download"');
    assert.deepEqual(errors, []);
  });
});

test('the slideshow advances by the album interval with a cross-fade, and Space pauses it', async () => {
  const ini = '[album]\r\ninterval=1\r\n[option]\r\ndy=1\r\nsj=0\r\n';
  const countCrossFades = {
    initScript: () => {
      window.crossFades = 0;
      new MutationObserver((records) => {
        for (const record of records)
          for (const node of record.addedNodes)
            if (node.classList?.contains('gallery-fade'))
              window.crossFades += 1;
      }).observe(document, { childList: true, subtree: true });
    },
  };
  await onPhone({ ini, document: '/.lumarind/', ...countCrossFades }, async ({ page }) => {
    await page.locator('#play').tap({ timeout: DEADLINE_MS });
    await waitForPicture(page, 0);
    await waitForPicture(page, 1);
    await waitForPicture(page, 2);
    assert.ok(await page.evaluate(() => window.crossFades) >= 1, 'the pictures cross-faded');

    await page.keyboard.press(' ');
    const paused = (await viewerState(page)).counter;
    await new Promise((resolve) => setTimeout(resolve, 2500));
    assert.equal((await viewerState(page)).counter, paused, 'paused: the picture stays');
  });
});

test('the photo frame plays at once, keeps the screen awake and shows a picture added to the folder', async () => {
  const ini = '[album]\r\ninterval=1\r\n[option]\r\ndy=0\r\n';
  const countWakeLocks = {
    initScript: () => {
      window.wakeLocks = 0;
      Object.defineProperty(navigator, 'wakeLock', {
        value: { request: async () => { window.wakeLocks += 1; return { release: async () => {} }; } },
      });
    },
  };
  await onPhone({ ini, document: '/.lumarind/?frame&refresh=1', ...countWakeLocks }, async ({ page, album }) => {
    await page.locator('.pswp').waitFor({ timeout: DEADLINE_MS });
    await waitForPicture(page, 1);
    assert.equal(await page.evaluate(() => window.wakeLocks), 1);
    assert.equal(await page.locator('.pswp').evaluate((node) => node.classList.contains('pswp--ui-visible')), false,
                 'the controls are hidden until touched');

    await fs.copyFile(path.join(SAMPLES, 'Sunset.jpg'), path.join(album.dir, 'Zebra.jpg'));
    await waitUntil(async () => (await viewerState(page)).name === 'Zebra.jpg',
                    'the added picture in the frame', DEADLINE_MS * 2);
  });
});

test('an empty album says so and offers neither a slideshow nor a download', async () => {
  await onPhone({ ini: '[album]\r\n', document: '/.lumarind/', fill: async () => {} }, async ({ page, errors }) => {
    await waitUntil(async () => await page.locator('#status').innerText() === 'This album has no pictures yet.',
                    'the empty album\'s line');
    assert.equal(await page.locator('#count').innerText(), 'No pictures yet');
    assert.equal(await page.locator('#play').isVisible(), false);
    assert.equal(await page.locator('#download-all').isVisible(), false);
    assert.deepEqual(errors, []);
  });
});

test('Firefox shows the same grid and viewer', async () => {
  const album = await serveAlbum('[album]\r\n');
  const firefox = await puppeteer.launch({
    browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
    // A profile of its own, never the user's.
    env: { ...process.env, HOME: album.dir },
  });
  try {
    const page = await firefox.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewport({ width: 390, height: 844 });
    await page.goto(album.url('/.lumarind/'));
    await page.waitForFunction((count) => {
      const images = [...document.querySelectorAll('.tile img')];
      return images.length === count && images.every((image) => image.complete && image.naturalWidth > 0);
    }, { timeout: DEADLINE_MS }, PICTURES.length);
    const sources = await page.$$eval('.tile img', (images) => images.map((image) => new URL(image.src).pathname));
    assert.ok(sources.every((source) => source.startsWith('/.lumarind/thumb/')), sources.join(' '));

    await page.click('.tile a');
    await page.waitForSelector('.pswp__img:not(.pswp__img--placeholder)', { timeout: DEADLINE_MS });
    const counter = () => page.$eval('.pswp__counter', (node) => node.textContent.replace(/\s/g, ''));
    assert.equal(await counter(), `1/${PICTURES.length}`);
    await page.keyboard.press('ArrowRight');
    await waitUntil(async () => await counter() === `2/${PICTURES.length}`, 'the next picture in Firefox');
    assert.deepEqual(errors, []);
  } finally {
    await firefox.close();
    await album.close();
  }
});
