// End-to-end tests of the album viewer (Movie.html with flashobject.js) in headless
// Chromium. The album is published by the real program (LUMARIND_BIN) and served by
// a small static server of this file on 127.0.0.1, which can hold back a response
// or replace a file so that the loading states and broken files can be seen. The
// Flash movies play in Ruffle (the npm package, served by the same server).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { DEADLINE_MS, REPO, SAMPLES, launchBrowser, startProgram, waitUntil } from './program.mjs';

const ASSETS = path.join(REPO, 'assets', 'viewer');
// The build compiles pre.swf and main.swf from movies/ into this folder.
const MOVIES = process.env.LUMARIND_MOVIES_DIR;
const RUFFLE = path.dirname(createRequire(import.meta.url).resolve('@ruffle-rs/ruffle'));
const WAITING_TEXT = 'Loading the Flash movies, please wait......';
const STAGE = { width: 480, height: 360 };
// Beyond the samples: a name that only loads when the viewer encodes it.
const ODD_PICTURE = path.join('Trips', 'Evening #2 (50%).jpg');

let album;
let server;
let browser;

before(async () => {
  album = await publishAlbum(
    '[album]\r\nwidth=480\r\nheith=360\r\ninterval=1\r\n[option]\r\nsf=1\r\nsj=0\r\ndy=1\r\n');
  server = await startStaticServer(album.dir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await album?.close();
});

// ---------------------------------------------------------------------------
// The album: the program publishes it into a fresh folder holding the sample
// pictures. close() stops it, which removes the files again.

function publishAlbum(ini) {
  assert.ok(MOVIES, 'LUMARIND_MOVIES_DIR must name the folder of the compiled movies');
  return startProgram({
    ini,
    fill: async (dir) => {
      await fs.cp(SAMPLES, dir, { recursive: true });
      await fs.copyFile(path.join(SAMPLES, 'Sunset.jpg'), path.join(dir, ODD_PICTURE));
    },
    ready: isPublished,
  });
}

// Every file is complete: the viewer files equal the assets, the XML files end
// with their closing line.
async function isPublished(dir) {
  const read = (name) => fs.readFile(path.join(dir, name)).catch(() => null);
  const [movie, script, config, list, index, pre, main] = await Promise.all(
    ['Movie.html', 'flashobject.js', 'config.xml', 'movielist.xml', 'index.html', 'pre.swf', 'main.swf']
      .map(read));
  return Boolean(movie && script && config && list && index && pre && main) &&
    movie.equals(await fs.readFile(path.join(ASSETS, 'Movie.html'))) &&
    script.equals(await fs.readFile(path.join(ASSETS, 'flashobject.js'))) &&
    pre.equals(await fs.readFile(path.join(MOVIES, 'pre.swf'))) &&
    main.equals(await fs.readFile(path.join(MOVIES, 'main.swf'))) &&
    config.toString('latin1').endsWith('</MultiMovieLoader_profile>\r\n') &&
    list.toString('latin1').endsWith('</MovieItemList>\r\n');
}

async function readAlbumFile(name) {
  return fs.readFile(path.join(album.dir, name), 'utf8');
}

// The pictures of movielist.xml in list order, as [url, link] paths inside the
// album ("/" between folders, no leading "/", the list's "%XX" decoded).
async function listedPictures(text) {
  text ??= await readAlbumFile('movielist.xml');
  const inAlbum = (entry) => entry.split(/[\\/]+/).filter(Boolean).map(decodeURIComponent).join('/');
  return [...text.matchAll(/<Item url="([^"]*)" link="([^"]*)" \/>/g)]
    .map((match) => ({ url: inAlbum(match[1]), link: inAlbum(match[2]) }));
}

// config.xml as published, with the text of some of its elements replaced.
async function profileWith(values) {
  let text = await readAlbumFile('config.xml');
  for (const [name, value] of Object.entries(values)) {
    const element = new RegExp(`<${name}>[^<]*</${name}>`);
    assert.match(text, element);
    text = text.replace(element, `<${name}>${value}</${name}>`);
  }
  return text;
}

// ---------------------------------------------------------------------------
// A static server for one folder. Paths are matched exactly as the browser sends
// them (decoded): the viewer asks for every file with the case of its name, and a
// browser turns "\" into "/" in http addresses itself. Only "Pre.swf", which the
// page asks for so, is found as pre.swf, as lumarind finds any name. Under /ruffle/
// it serves the files of the Ruffle package.

const RUFFLE_PATH = '/ruffle/';

async function startStaticServer(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.xml': 'text/xml',
                  '.jpg': 'image/jpeg', '.swf': 'application/x-shockwave-flash', '.wasm': 'application/wasm' };
  const held = new Map();
  const replaced = new Map();
  const requests = [];

  const httpServer = http.createServer(async (request, response) => {
    let document;
    try {
      document = decodeURIComponent(new URL(request.url, 'http://album').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    requests.push(document);
    await held.get(document)?.promise;
    if (replaced.has(document)) {
      const body = replaced.get(document);
      response.writeHead(body === null ? 404 : 200, { 'Content-Type': 'text/xml' }).end(body ?? '');
      return;
    }
    const [folder, relative] = document.startsWith(RUFFLE_PATH) ? [RUFFLE, document.slice(RUFFLE_PATH.length)]
      : [root, document === '/Pre.swf' ? '/pre.swf' : document];
    const file = path.join(folder, relative);
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await fs.readFile(file);
      const type = types[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => httpServer.listen(0, '127.0.0.1', resolve));
  const { port } = httpServer.address();

  return {
    url: (document) => `http://127.0.0.1:${port}${document}`,
    requests,
    // Holds back the answers for a document until the returned function is called.
    hold(document) {
      let release;
      const promise = new Promise((resolve) => { release = resolve; });
      held.set(document, { promise, release });
      return () => {
        held.delete(document);
        release();
      };
    },
    // Serves the text instead of the file; null answers 404.
    replace(document, body) { replaced.set(document, body); },
    reset() {
      held.forEach(({ release }) => release());
      held.clear();
      replaced.clear();
      requests.length = 0;
    },
    close: () => new Promise((resolve) => {
      httpServer.closeAllConnections();
      httpServer.close(resolve);
    }),
  };
}

// ---------------------------------------------------------------------------
// The viewer in a fresh browser context. An init script records, through the DOM,
// every picture put on the stage and whether the picture was ever seen half
// transparent (a fade). With `ruffle`, Ruffle runs in every page before the page's
// own scripts, as its browser extension does.

async function openViewer({ viewport = { width: 1024, height: 768 }, query = '', initScript, initArg,
                            ruffle = false } = {}) {
  const context = await browser.newContext({ viewport });
  if (ruffle) {
    // Plays at once and without its own overlays, as a user would set the extension.
    const config = { publicPath: server.url(RUFFLE_PATH), autoplay: 'on', unmuteOverlay: 'hidden',
                     splashScreen: false, logLevel: 'warn' };
    await context.addInitScript(`window.RufflePlayer = { config: ${JSON.stringify(config)} };\n` +
                                await fs.readFile(path.join(RUFFLE, 'ruffle.js'), 'utf8'));
  }
  await context.addInitScript(() => {
    window.viewerLog = { shown: [], partlyTransparent: false };
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeName === 'IMG') {
            window.viewerLog.shown.push({ src: node.src, loaded: node.complete && node.naturalWidth > 0 });
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
    const watchOpacity = () => {
      const picture = document.querySelector('#MultiMovieLoader .mml-picture');
      const opacity = picture ? Number(getComputedStyle(picture).opacity) : 0;
      if (opacity > 0 && opacity < 1) {
        window.viewerLog.partlyTransparent = true;
      }
      requestAnimationFrame(watchOpacity);
    };
    requestAnimationFrame(watchOpacity);
  });
  if (initScript) {
    await context.addInitScript(initScript, initArg);
  }
  const page = await context.newPage();
  await page.goto(server.url(`/Movie.html${query}`));
  return { page, close: () => context.close() };
}

// Runs one test body with a fresh viewer, and leaves the server clean for the next.
async function withViewer(options, body) {
  const viewer = await openViewer(options);
  try {
    await body(viewer.page);
  } finally {
    await viewer.close();
    server.reset();
  }
}

const statusText = (page) => page.locator('#MultiMovieLoaderStatus');

async function expectStatus(page, text) {
  await page.waitForFunction(
    (expected) => document.getElementById('MultiMovieLoaderStatus')?.textContent === expected,
    text, { timeout: DEADLINE_MS });
}

// Waits until `count` pictures were put on the stage, and returns them as paths
// inside the album.
async function shownPictures(page, count) {
  await page.waitForFunction((n) => window.viewerLog.shown.length >= n, count,
                             { timeout: DEADLINE_MS * 2 });
  const shown = await page.evaluate(() => window.viewerLog.shown);
  return shown.slice(0, count).map(({ src, loaded }) => {
    assert.ok(loaded, `${src} was put on the stage before it had loaded`);
    return decodeURIComponent(new URL(src).pathname).slice(1);
  });
}

const rectOf = (page, selector) => page.locator(selector).evaluate((node) => {
  const { left, top, width, height } = node.getBoundingClientRect();
  return { left, top, width, height };
});

function assertNear(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) <= 0.5, `${what}: ${actual}, expected ${expected}`);
}

// ---------------------------------------------------------------------------

test('shows the pictures of movielist.xml in list order on the stage of config.xml', async () => {
  const pictures = await listedPictures();
  assert.equal(pictures.length, 5, 'the four samples and the odd-named copy are listed');
  const releaseList = server.hold('/movielist.xml');
  const releaseFirst = server.hold(`/${pictures[0].url}`);

  await withViewer({}, async (page) => {
    await expectStatus(page, 'Loading MoviesList...');
    assert.deepEqual(await rectOf(page, '#MultiMovieLoader').then(({ width, height }) => ({ width, height })),
                     STAGE);
    assert.equal(await page.locator('#MultiMovieLoader').evaluate((node) => getComputedStyle(node).backgroundColor),
                 'rgb(197, 209, 232)');
    assert.equal(await page.locator('#PrepareMMLDiv').isVisible(), false);

    releaseList();
    await expectStatus(page, 'Loading Movies...');
    releaseFirst();

    // One full round and the start of the next.
    const expected = [...pictures.map(({ url }) => url), pictures[0].url];
    assert.deepEqual(await shownPictures(page, expected.length), expected);
    assert.ok(await page.evaluate(() => window.viewerLog.partlyTransparent), 'pictures fade');

    // Zoom: the picture fills the stage in one direction, keeping its proportions.
    await page.waitForFunction(() => getComputedStyle(
      document.querySelector('#MultiMovieLoader .mml-picture')).opacity === '1', null, { timeout: DEADLINE_MS });
    const { picture, natural, stage } = await page.evaluate(() => {
      const box = (node) => node.getBoundingClientRect();
      const img = document.querySelector('#MultiMovieLoader .mml-picture img');
      return { picture: box(img).toJSON(), natural: { width: img.naturalWidth, height: img.naturalHeight },
               stage: box(document.getElementById('MultiMovieLoader')).toJSON() };
    });
    const fit = Math.min(stage.width / natural.width, stage.height / natural.height);
    assertNear(picture.width, natural.width * fit, 'zoomed width');
    assertNear(picture.height, natural.height * fit, 'zoomed height');
    assertNear(picture.left + picture.width / 2, stage.left + stage.width / 2, 'horizontal centre');
    assertNear(picture.top + picture.height / 2, stage.top + stage.height / 2, 'vertical centre');
  });
});

test('fits the stage into a phone-sized screen, keeping its proportions', async () => {
  const phone = { width: 375, height: 667 };
  await withViewer({ viewport: phone }, async (page) => {
    await shownPictures(page, 1);
    const stage = await rectOf(page, '#MultiMovieLoader');
    assertNear(stage.width, phone.width, 'stage width');
    assertNear(stage.height, phone.width * STAGE.height / STAGE.width, 'stage height');
    assert.ok(stage.left >= 0 && stage.top >= 0 && stage.top + stage.height <= phone.height);
    const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(scrollWidth <= phone.width, `the page scrolls sideways (${scrollWidth})`);
  });
});

test('a click on the picture opens its link in a new window', async () => {
  const pictures = await listedPictures();
  // A long interval keeps the first picture on the stage while it is clicked.
  server.replace('/config.xml', await profileWith({ Interval: '600' }));
  await withViewer({}, async (page) => {
    await shownPictures(page, 1);
    await page.waitForFunction(() => getComputedStyle(
      document.querySelector('#MultiMovieLoader .mml-picture')).opacity === '1', null, { timeout: DEADLINE_MS });
    const [popup] = await Promise.all([
      page.waitForEvent('popup', { timeout: DEADLINE_MS }),
      page.locator('#MultiMovieLoader .mml-picture').click(),
    ]);
    await popup.waitForLoadState('load', { timeout: DEADLINE_MS });
    assert.equal(decodeURIComponent(new URL(popup.url()).pathname).slice(1), pictures[0].link);
    assert.notEqual(popup, page);
  });
});

test('follows Scale, Background, Fade and Random of config.xml', async () => {
  const pictures = (await listedPictures()).map(({ url }) => url);
  server.replace('/config.xml', (await profileWith({ Scale: '0', Fade: '0', Random: '1', Interval: '0.2' }))
    .replace('<Background enabled="true">', '<Background enabled="false">'));
  // A fixed random source: the shuffled order is then known to differ from the list.
  const initScript = () => { Math.random = () => 0; };

  await withViewer({ initScript }, async (page) => {
    const shown = await shownPictures(page, pictures.length * 2);
    for (const round of [shown.slice(0, pictures.length), shown.slice(pictures.length)]) {
      assert.deepEqual([...round].sort(), [...pictures].sort(), 'every picture once a round');
    }
    assert.notDeepEqual(shown.slice(0, pictures.length), pictures, 'the order is shuffled');
    assert.equal(await page.evaluate(() => window.viewerLog.partlyTransparent), false, 'no fading');

    assert.equal(await page.locator('#MultiMovieLoader').evaluate((node) => getComputedStyle(node).backgroundColor),
                 'rgba(0, 0, 0, 0)');
    // Natural size, centred (and clipped by the stage where larger).
    const { picture, natural, stage } = await page.evaluate(() => {
      const img = document.querySelector('#MultiMovieLoader .mml-picture img');
      return { picture: img.getBoundingClientRect().toJSON(),
               natural: { width: img.naturalWidth, height: img.naturalHeight },
               stage: document.getElementById('MultiMovieLoader').getBoundingClientRect().toJSON() };
    });
    assertNear(picture.width, natural.width, 'natural width');
    assertNear(picture.height, natural.height, 'natural height');
    assertNear(picture.left + picture.width / 2, stage.left + stage.width / 2, 'horizontal centre');
    assertNear(picture.top + picture.height / 2, stage.top + stage.height / 2, 'vertical centre');
  });
});

test('shows the status and error texts for broken or empty album files', async (t) => {
  const notXml = 'this is not XML <';
  const cases = [
    { name: 'config.xml not XML', file: '/config.xml', body: notXml, status: 'Config XML Load Error' },
    { name: 'config.xml with another root', file: '/config.xml', status: 'Config XML Load Error',
      body: async () => (await readAlbumFile('config.xml')).replaceAll('MultiMovieLoader_profile', 'Profile') },
    { name: 'config.xml missing', file: '/config.xml', body: null, status: 'Config XML Load Error' },
    { name: 'movielist.xml not XML', file: '/movielist.xml', status: 'MovieList XML Load Error',
      body: async () => (await readAlbumFile('movielist.xml')).replace('</MovieItemList>', '') },
    { name: 'movielist.xml with another root', file: '/movielist.xml', status: 'MovieList XML Load Error',
      body: async () => (await readAlbumFile('movielist.xml')).replaceAll('MovieItemList', 'ItemList') },
    { name: 'movielist.xml missing (no pictures)', file: '/movielist.xml', body: null,
      status: 'Empty MoviesList...' },
    { name: 'movielist.xml without items', file: '/movielist.xml', status: 'Empty MoviesList...',
      body: '<?xml version="1.0" encoding="UTF-8"?><MovieItemList>\r\n</MovieItemList>\r\n' },
    { name: 'a picture that cannot be loaded', file: '/movielist.xml', status: 'Loading Movies Failed...',
      body: '<?xml version="1.0" encoding="UTF-8"?><MovieItemList>\r\n' +
            '<Item url="/missing.jpg" link="/missing.jpg" />\r\n</MovieItemList>\r\n' },
  ];
  for (const { name, file, body, status } of cases) {
    await t.test(name, async () => {
      server.replace(file, typeof body === 'function' ? await body() : body);
      await withViewer({}, async (page) => {
        await expectStatus(page, status);
        assert.equal(await statusText(page).isVisible(), true);
        assert.deepEqual(await page.evaluate(() => window.viewerLog.shown), []);
      });
    });
  }
});

test('embeds the Flash movies when a player is there, and hands SetMMLSize over to main.swf', async (t) => {
  const published = await fs.readFile(path.join(album.dir, 'Movie.html'), 'latin1');
  assert.match(published, /^<!DOCTYPE html PUBLIC "-\/\/W3C\/\/DTD XHTML 1\.0 Transitional\/\/EN"/);
  assert.doesNotMatch(published, /[^\r]\n/, 'every line ends in CR LF');
  assert.ok(published.endsWith('\r\n'));

  // A plugin player as the browsers that had one listed it.
  const installPlugin = (description) => {
    const plugin = { name: 'Shockwave Flash', description };
    Object.defineProperty(Navigator.prototype, 'plugins', { get: () => ({ 'Shockwave Flash': plugin, length: 1 }) });
  };
  const cases = [
    { name: 'no player', flash: false },
    { name: 'a player older than version 7', plugin: 'Shockwave Flash 6.0 r79', flash: false },
    { name: 'a player of version 9', plugin: 'Shockwave Flash 9.0 r28', flash: true },
    { name: 'no player but detectflash=false', query: '?detectflash=false', flash: true },
  ];
  for (const { name, plugin, query, flash } of cases) {
    await t.test(name, async () => {
      const init = plugin ? { initScript: installPlugin, initArg: plugin } : {};
      await withViewer({ ...init, query }, async (page) => {
        assert.equal(await page.evaluate(() => navigator.plugins['Shockwave Flash']?.description), plugin);
        if (!flash) {
          await page.locator('#MultiMovieLoader').waitFor({ timeout: DEADLINE_MS });
          assert.equal(await page.locator('#PrepareMMLDiv').isVisible(), false);
          return;
        }
        const pre = page.locator('#PrepareMMLDiv > embed#PrepareFlashObject');
        await pre.waitFor({ state: 'attached', timeout: DEADLINE_MS });
        assert.deepEqual(await pre.evaluate((node) => [node.getAttribute('src'), node.getAttribute('width'),
                                                       node.getAttribute('height'), node.getAttribute('salign')]),
                         ['Pre.swf', '1', '1', 'LT']);
        assert.equal(await page.locator('#MultiMovieLoaderDiv').textContent(), WAITING_TEXT);
        assert.ok(!server.requests.includes('/config.xml'), 'no slideshow runs beside the movies');

        // What the preparing movie sends once it has read config.xml.
        await page.evaluate(() => window.PrepareFlashObject_DoFSCommand('SetMMLSize', '480*360'));
        assert.equal(await page.locator('#PrepareMMLDiv').isVisible(), false);
        const main = page.locator('#MultiMovieLoaderDiv > embed#MultiMovieLoader');
        assert.deepEqual(await main.evaluate((node) => [node.getAttribute('src'), node.getAttribute('width'),
                                                        node.getAttribute('height')]),
                         ['main.swf', '480', '360']);
      });
    });
  }
});

// How far the stage of a movie is from a drawing of the picture as the slideshow
// must place it: zoomed to fit, centred, on the background colour. Both are
// reduced to the mean colour of each cell of a grid, which the players' different
// scaling filters do not change; the result is the largest difference of one
// colour channel in one cell (0 to 255).
async function stageDifference(page, stage, { picture, width, height, background }) {
  const shot = (await stage.screenshot()).toString('base64');
  return page.evaluate(async ({ shot, picture, width, height, background }) => {
    const CELLS = 8;
    const image = async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return img;
    };
    const cellMeans = (draw) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      draw(context);
      const { data } = context.getImageData(0, 0, width, height);
      const means = [];
      for (let cy = 0; cy < CELLS; cy++) {
        for (let cx = 0; cx < CELLS; cx++) {
          const sum = [0, 0, 0];
          let count = 0;
          for (let y = Math.floor(cy * height / CELLS); y < Math.floor((cy + 1) * height / CELLS); y++) {
            for (let x = Math.floor(cx * width / CELLS); x < Math.floor((cx + 1) * width / CELLS); x++) {
              for (let c = 0; c < 3; c++) {
                sum[c] += data[(y * width + x) * 4 + c];
              }
              count++;
            }
          }
          means.push(sum.map((value) => value / count));
        }
      }
      return means;
    };
    const [screen, photo] = await Promise.all([image(`data:image/png;base64,${shot}`), image(picture)]);
    const actual = cellMeans((context) => context.drawImage(screen, 0, 0, width, height));
    const expected = cellMeans((context) => {
      const fit = Math.min(width / photo.naturalWidth, height / photo.naturalHeight);
      const [w, h] = [photo.naturalWidth * fit, photo.naturalHeight * fit];
      context.fillStyle = background;
      context.fillRect(0, 0, width, height);
      context.drawImage(photo, (width - w) / 2, (height - h) / 2, w, h);
    });
    return Math.max(...actual.flatMap((cell, i) => cell.map((value, c) => Math.abs(value - expected[i][c]))));
  }, { shot, picture, width, height, background });
}

// Requests of the page for album files, in order.
const albumRequests = () => server.requests.filter((document) =>
  !document.startsWith(RUFFLE_PATH) && document !== '/favicon.ico');

test('plays pre.swf and main.swf in a Flash player that runs in the page (Ruffle)', async () => {
  // The odd-named picture first: the movie loads it only when it keeps the
  // list's own "%XX" escapes ("#" and "%" are written so) and encodes the rest.
  const lines = (await readAlbumFile('movielist.xml')).split('\r\n');
  const odd = lines.findIndex((line) => line.includes('%25'));
  assert.ok(odd > 0, `the odd-named picture is listed with its "%" encoded:\n${lines.join('\n')}`);
  lines.splice(1, 0, ...lines.splice(odd, 1));
  const list = lines.join('\r\n');
  const pictures = await listedPictures(list);
  assert.equal(pictures[0].url, ODD_PICTURE.split(path.sep).join('/'));
  const background = '#' + /<Bgcolor>0x([0-9A-F]{6})<\/Bgcolor>/i.exec(await readAlbumFile('config.xml'))[1];
  // A long interval keeps the first picture on the stage; a stage of other proportions
  // than the pictures' leaves bands of background beside the zoomed picture.
  const stage = { width: 480, height: 400 };
  server.replace('/config.xml', await profileWith({ Interval: '600', Width: stage.width, Height: stage.height }));
  server.replace('/movielist.xml', list);

  await withViewer({ ruffle: true }, async (page) => {
    // pre.swf hands the stage size of config.xml over with SetMMLSize, and the page
    // embeds main.swf at that size.
    const main = page.locator('#MultiMovieLoaderDiv > #MultiMovieLoader');
    await main.waitFor({ timeout: DEADLINE_MS });
    assert.deepEqual(await main.evaluate((node) => [node.getAttribute('src'), node.getAttribute('width'),
                                                    node.getAttribute('height'), typeof node.ruffle]),
                     ['main.swf', String(stage.width), String(stage.height), 'function']);
    assert.equal(await page.locator('#PrepareMMLDiv').isVisible(), false);

    // main.swf reads config.xml and movielist.xml, then loads the first picture.
    const first = `/${pictures[0].url}`;
    await waitUntil(async () => albumRequests().includes(first), `the request for ${first}`);
    assert.deepEqual(albumRequests().slice(0, 8), ['/Movie.html', '/flashobject.js', '/Pre.swf', '/config.xml',
                                                   '/main.swf', '/config.xml', '/movielist.xml', first]);

    // ... and shows it, zoomed to fit and centred on the background colour.
    const expected = { picture: pictures[0].url.split('/').map(encodeURIComponent).join('/'), ...stage, background };
    let difference;
    await waitUntil(async () => (difference = await stageDifference(page, main, expected)) <= 16,
                    `the first picture on the stage (difference ${difference})`);

    // A click on it opens its link in a new window. Ruffle keeps the very first press
    // on a player to itself (it activates the player), so the user clicks twice.
    const popupShown = page.waitForEvent('popup', { timeout: DEADLINE_MS });
    await main.click({ delay: 100 });
    await main.click({ delay: 100 });
    const popup = await popupShown;
    await popup.waitForLoadState('load', { timeout: DEADLINE_MS });
    assert.equal(decodeURIComponent(new URL(popup.url()).pathname).slice(1), pictures[0].link);
  });
});

test('without a readable config.xml, pre.swf still starts main.swf at the default size', async () => {
  server.replace('/config.xml', null);
  await withViewer({ ruffle: true }, async (page) => {
    const main = page.locator('#MultiMovieLoaderDiv > #MultiMovieLoader');
    await main.waitFor({ timeout: DEADLINE_MS });
    assert.deepEqual(await main.evaluate((node) => [node.getAttribute('width'), node.getAttribute('height')]),
                     ['640', '480']);
    // main.swf then tries config.xml itself (and shows the error).
    await waitUntil(async () => albumRequests().filter((document) => document === '/config.xml').length === 2,
                    'the request of main.swf for config.xml');
  });
});

// ---------------------------------------------------------------------------

test('the album page served by lumarind shows the slideshow of the album', async () => {
  const pictures = await listedPictures();
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  try {
    const page = await context.newPage();
    const response = await page.goto(album.url('/'));
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), 'Lumarind');
    const movie = page.frame({ name: 'Movie' });
    assert.ok(movie, 'index.html holds the movie frame');
    await movie.waitForFunction(() => document.querySelectorAll('#MultiMovieLoader .mml-picture img').length > 0,
                                null, { timeout: DEADLINE_MS });
    // Two pictures in list order, each loaded from lumarind.
    const seen = [];
    await movie.waitForFunction((count) => {
      const img = document.querySelector('#MultiMovieLoader .mml-picture img');
      const src = img && img.complete && img.naturalWidth > 0 ? img.src : null;
      window.seenPictures = window.seenPictures || [];
      if (src && window.seenPictures[window.seenPictures.length - 1] !== src) {
        window.seenPictures.push(src);
      }
      return window.seenPictures.length >= count;
    }, 2, { timeout: DEADLINE_MS * 2, polling: 50 });
    seen.push(...await movie.evaluate(() => window.seenPictures.slice(0, 2)));
    assert.deepEqual(seen.map((src) => decodeURIComponent(new URL(src).pathname).slice(1)),
                     pictures.slice(0, 2).map(({ url }) => url));
  } finally {
    await context.close();
  }
});

test('the album title shows exactly as typed in the page and its tab, whatever its letters and marks', async () => {
  const title = 'été — 日本 <b>&</b>';
  const titled = await publishAlbum(`[album]\r\ntitle=${title}\r\n`);
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const response = await page.goto(titled.url('/'));
    assert.equal(response.status(), 200);
    assert.equal(await page.evaluate(() => document.title), title);
    const heading = page.locator('p.style1');
    assert.equal(await heading.innerText(), title);
    assert.equal(await heading.locator('b').count(), 0, 'the title is text, not markup');
  } finally {
    await context.close();
    await titled.close();
  }
});
