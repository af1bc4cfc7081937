// Takes the README's pictures of the album in headless Chromium, served by
// lumarind --headless: docs/slideshow.png (the classic page on the sample
// album) and docs/gallery-phone.png, docs/gallery-viewer.png and
// docs/gallery-desktop.png (the gallery on twelve photos that bench/make_photos
// makes). Needs the build and the browser tests' npm packages
// (scripts/install-deps.sh installs them).
//
//   node tools/take-album-screenshots.mjs [BUILD_DIR]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = fileURLToPath(new URL('../', import.meta.url));
const build = path.resolve(process.argv[2] ?? path.join(repo, 'build'));
process.env.LUMARIND_BIN = path.join(build, 'lumarind');
const { SAMPLES, launchBrowser, startProgram, waitUntil } =
  await import(path.join(repo, 'tests/album/viewer/program.mjs'));
const docs = (name) => path.join(repo, 'docs', name);
const served = (dir) => fs.access(path.join(dir, 'movielist.xml')).then(() => true, () => false);

async function classicSlideshow(browser) {
  const album = await startProgram({ ini: '[album]\r\ntitle=Summer trips\r\n',
                                     fill: (dir) => fs.cp(SAMPLES, dir, { recursive: true }), ready: served });
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 620 } });
    await page.goto(album.url('/'));
    const movie = page.frame({ name: 'Movie' });
    await movie.waitForFunction(() => {
      const picture = document.querySelector('#MultiMovieLoader .mml-picture');
      return picture && getComputedStyle(picture).opacity === '1';
    }, null, { timeout: 20000 });
    await page.screenshot({ path: docs('slideshow.png') });
    await page.close();
  } finally {
    await album.close();
  }
}

async function thumbnailsShown(page) {
  await waitUntil(() => page.evaluate(() => {
    const images = [...document.querySelectorAll('.tile img')];
    return images.length > 0 && images.every((image) => image.complete && image.naturalWidth > 0);
  }), 'the thumbnails');
}

async function gallery(browser) {
  const album = await startProgram({
    ini: '[album]\r\ntitle=Summer 2026\r\npage=gallery\r\n',
    fill: async (dir) => {
      const makePhotos = path.join(build, 'bench', 'make_photos');
      execFileSync(makePhotos, [dir, '1', '8', '1600', '1200']);
      await fs.mkdir(path.join(dir, 'Coast'));
      execFileSync(makePhotos, [path.join(dir, 'Coast'), '9', '12', '1600', '1200']);
    },
    ready: served,
  });
  try {
    // Previews are made in the background; the pictures wait for them.
    await waitUntil(async () => album.output().includes('Previews: 12 of 12'), 'the previews', 120000);
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
                                             isMobile: true, hasTouch: true });
    const page = await phone.newPage();
    await page.goto(album.url('/'));
    await thumbnailsShown(page);
    await page.screenshot({ path: docs('gallery-phone.png') });
    await page.locator('.tile a').nth(2).tap();
    await page.locator('.pswp__img:not(.pswp__img--placeholder)').first().waitFor();
    await page.waitForTimeout(800);  // the opening animation
    await page.screenshot({ path: docs('gallery-viewer.png') });
    await phone.close();

    const desktop = await browser.newPage({ viewport: { width: 1280, height: 800 }, colorScheme: 'dark' });
    await desktop.goto(album.url('/'));
    await thumbnailsShown(desktop);
    await desktop.screenshot({ path: docs('gallery-desktop.png') });
    await desktop.close();
  } finally {
    await album.close();
  }
}

const browser = await launchBrowser();
try {
  await classicSlideshow(browser);
  await gallery(browser);
  console.log('docs/slideshow.png docs/gallery-phone.png docs/gallery-viewer.png docs/gallery-desktop.png');
} finally {
  await browser.close();
}
