// The gallery: a grid of thumbnails, a touch viewer over it, a slideshow and
// a photo-frame mode (?frame). Everything it loads comes from the album's own
// server: album.json for the list, previews and thumbnails under /.lumarind/.
import PhotoSwipe from '/.lumarind/photoswipe.js';

const kAlbumAddress = '/.lumarind/album.json';
const kQrAddress = '/.lumarind/qr.svg';
// The long side of a preview: the viewer sizes slides by it, not by the original.
const kPreviewBound = 2048;
// Tiles are added a screenful at a time, so 10 000 pictures open like 10.
const kTilesAtATime = 120;
const kFadeMilliseconds = 1000;

const query = new URLSearchParams(location.search);
const frameMode = query.has('frame');
// How often the photo frame reads the album again, in seconds.
const refreshSeconds = Math.max(1, Number(query.get('refresh')) || 60);

const page = {
  title: document.getElementById('title'),
  count: document.getElementById('count'),
  status: document.getElementById('status'),
  grid: document.getElementById('grid'),
  more: document.getElementById('more'),
  play: document.getElementById('play'),
  downloadAll: document.getElementById('download-all'),
  share: document.getElementById('share'),
  shareDialog: document.getElementById('share-dialog'),
  shareCode: document.getElementById('share-code'),
};

const album = { title: '', interval: 3, fade: true, random: false };
let items = [];          // one per picture, in the album's order; the viewer's data
let shown = 0;           // tiles in the grid so far
let viewer = null;
const slideshow = { playing: false, timer: 0, order: [] };
let wakeLock = null;
let frameClosed = false;  // the viewer closed in the frame: the grid stays

const icons = {
  play: '<path d="M8 5v14l11-7z"/>',
  pause: '<path d="M6 5h4v14H6zm8 0h4v14h-4z"/>',
  download: '<path d="M11 4h2v9l3.5-3.5 1.4 1.4L12 16.8l-5.9-5.9 1.4-1.4L11 13zM5 18h14v2H5z"/>',
  fullscreen: '<path d="M4 4h6v2H6v4H4zm10 0h6v6h-2V6h-4zM4 14h2v4h4v2H4zm14 0h2v6h-6v-2h4z"/>',
};

function icon(name) {
  return `<svg class="gallery-icon" viewBox="0 0 24 24" aria-hidden="true">${icons[name]}</svg>`;
}

// ---- The album ---------------------------------------------------------------------------------

async function readAlbum() {
  const response = await fetch(kAlbumAddress, { cache: 'no-cache' });
  if (!response.ok)
    throw new Error(`The album could not be read (${response.status} ${response.statusText}).`);
  return response.json();
}

// A slide is the preview's size: the original's, bounded by the preview's.
function itemOf(picture) {
  const item = { url: picture.url, name: picture.name, taken: picture.taken, bytes: picture.bytes,
                 thumb: picture.thumb, alt: picture.name };
  if (!picture.preview) {
    item.html = failedSlide(picture);
    return item;
  }
  const width = picture.width || 0;
  const height = picture.height || 0;
  const scale = Math.min(1, kPreviewBound / Math.max(width, height, 1));
  item.src = picture.preview;
  item.msrc = picture.thumb;
  item.width = Math.round(width * scale) || 0;
  item.height = Math.round(height * scale) || 0;
  return item;
}

function failedSlide(picture) {
  const box = document.createElement('div');
  box.className = 'pswp__failed';
  const text = document.createElement('p');
  text.textContent = `${picture.name} cannot be shown here.`;
  const link = document.createElement('a');
  link.href = picture.url;
  link.download = picture.name;
  link.textContent = 'Download the original';
  box.append(text, link);
  return box.outerHTML;
}

function applyAlbum(json) {
  album.title = json.title || 'Album';
  album.interval = json.interval > 0 ? json.interval : 3;
  album.fade = json.fade !== false;
  album.random = json.random === true;
  document.title = album.title;
  page.title.textContent = album.title;
}

function describeCount() {
  const n = items.length;
  page.count.textContent = n === 0 ? 'No pictures yet' : n === 1 ? '1 picture' : `${n.toLocaleString()} pictures`;
  const bytes = items.reduce((sum, item) => sum + (item.bytes || 0), 0);
  page.downloadAll.hidden = n === 0;
  page.downloadAll.querySelector('.size').textContent = `(${sizeText(bytes)})`;
  page.downloadAll.title = `All ${n === 1 ? 'the picture' : `${n} pictures`} as one ZIP file of ${sizeText(bytes)}`;
  page.play.hidden = n === 0;
  page.status.hidden = n !== 0;
  if (n === 0)
    page.status.textContent = 'This album has no pictures yet.';
}

function sizeText(bytes) {
  const units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return unit === 0 ? `${value} bytes` : `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
}

function takenText(taken) {
  if (!taken)
    return '';
  const date = new Date(taken);
  return Number.isNaN(date.getTime()) ? taken : date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}

// ---- The grid ----------------------------------------------------------------------------------

function tileOf(item, index) {
  const tile = document.createElement('li');
  tile.className = 'tile';
  const link = document.createElement('a');
  link.href = item.src || item.url;
  link.dataset.index = String(index);
  link.title = item.name;
  if (item.thumb) {
    const image = document.createElement('img');
    image.loading = 'lazy';
    image.decoding = 'async';
    image.src = item.thumb;
    image.alt = item.name;
    link.append(image);
  } else {
    const name = document.createElement('span');
    name.className = 'unreadable';
    name.textContent = item.name;
    link.append(name);
  }
  tile.append(link);
  return tile;
}

function showMoreTiles() {
  const end = Math.min(items.length, shown + kTilesAtATime);
  const tiles = document.createDocumentFragment();
  for (; shown < end; shown += 1)
    tiles.append(tileOf(items[shown], shown));
  page.grid.append(tiles);
}

function renderGrid() {
  page.grid.replaceChildren();
  shown = 0;
  showMoreTiles();
}

new IntersectionObserver((entries) => {
  if (entries.some((entry) => entry.isIntersecting) && shown < items.length)
    showMoreTiles();
}, { rootMargin: '1200px 0px' }).observe(page.more);

page.grid.addEventListener('click', (event) => {
  const link = event.target.closest('a[data-index]');
  if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey)
    return;
  event.preventDefault();
  openViewer(Number(link.dataset.index));
});

// ---- The viewer --------------------------------------------------------------------------------

function openViewer(index, { play = false } = {}) {
  if (viewer)
    return;
  viewer = new PhotoSwipe({
    dataSource: items,
    index,
    preload: [1, 2],
    loop: true,
    bgOpacity: 1,
    showHideAnimationType: 'fade',
    closeOnVerticalDrag: !frameMode,
    errorMsg: 'This picture could not be loaded.',
  });
  viewer.on('uiRegister', registerControls);
  viewer.on('change', () => {
    if (slideshow.playing)
      scheduleNextSlide();
  });
  viewer.on('keydown', (event) => {
    if (event.originalEvent.key === ' ') {
      event.preventDefault();
      togglePlaying();
    }
  });
  viewer.on('loadComplete', ({ content, slide }) => sizeFromPreview(content, slide));
  viewer.on('close', () => {
    stopSlideshow();
    if (document.body.classList.contains('frame'))
      frameClosed = true;
    leaveFrame();
  });
  viewer.on('destroy', () => {
    viewer = null;
  });
  viewer.init();
  if (play)
    startSlideshow();
}

// A picture whose size was not known takes its preview's.
function sizeFromPreview(content, slide) {
  const image = content.element;
  if (content.data.width || !image || !image.naturalWidth)
    return;
  content.data.width = image.naturalWidth;
  content.data.height = image.naturalHeight;
  content.width = image.naturalWidth;
  content.height = image.naturalHeight;
  slide.width = image.naturalWidth;
  slide.height = image.naturalHeight;
  slide.calculateSize();
  slide.zoomAndPanToInitial();
  slide.applyCurrentZoomPan();
}

function registerControls() {
  const ui = viewer.ui;
  ui.registerElement({
    name: 'play', order: 7, isButton: true, title: 'Play or pause the slideshow (Space)', html: icon('play'),
    onClick: () => togglePlaying(),
  });
  if (document.fullscreenEnabled) {
    ui.registerElement({
      name: 'fullscreen', order: 8, isButton: true, title: 'Full screen', html: icon('fullscreen'),
      onClick: () => toggleFullScreen(),
    });
  }
  ui.registerElement({
    name: 'download', order: 9, isButton: true, tagName: 'a', title: 'Download the original', html: icon('download'),
    onInit: (link, pswp) => {
      const update = () => {
        const item = pswp.currSlide && pswp.currSlide.data;
        if (!item)
          return;
        link.href = item.url;
        link.download = item.name;
      };
      pswp.on('change', update);
      update();
    },
  });
  ui.registerElement({
    name: 'caption', order: 10, isButton: false, appendTo: 'root',
    onInit: (caption, pswp) => {
      pswp.on('change', () => {
        const item = pswp.currSlide.data;
        const name = document.createElement('span');
        name.className = 'name';
        name.textContent = item.name || '';
        const taken = document.createElement('span');
        taken.className = 'taken';
        taken.textContent = takenText(item.taken);
        caption.replaceChildren(name, taken);
      });
    },
  });
}

function showPlaying() {
  const button = viewer && viewer.element && viewer.element.querySelector('.pswp__button--play');
  if (button)
    button.innerHTML = icon(slideshow.playing ? 'pause' : 'play');
}

function toggleFullScreen() {
  if (document.fullscreenElement)
    document.exitFullscreen().catch(() => {});
  else
    document.documentElement.requestFullscreen().catch(() => {});
}

// ---- The slideshow -----------------------------------------------------------------------------

function shuffled(indices) {
  for (let i = indices.length - 1; i > 0; i -= 1) {
    const j = Math.floor(Math.random() * (i + 1));
    [indices[i], indices[j]] = [indices[j], indices[i]];
  }
  return indices;
}

// The order the slideshow shows the pictures in: the album's, or shuffled
// once per round when the album says so.
function makeOrder() {
  const indices = items.map((_, i) => i).filter((i) => !items[i].gone);
  slideshow.order = album.random ? shuffled(indices) : indices;
}

function nextSlideIndex(current) {
  if (slideshow.order.length === 0)
    makeOrder();
  const at = slideshow.order.indexOf(current);
  if (at === slideshow.order.length - 1 && album.random)
    makeOrder();
  const next = slideshow.order[(at + 1) % slideshow.order.length];
  return next === undefined ? current : next;
}

function startSlideshow() {
  slideshow.playing = true;
  makeOrder();
  scheduleNextSlide();
  showPlaying();
}

function stopSlideshow() {
  slideshow.playing = false;
  clearTimeout(slideshow.timer);
  showPlaying();
}

function togglePlaying() {
  if (slideshow.playing)
    stopSlideshow();
  else
    startSlideshow();
}

function scheduleNextSlide() {
  clearTimeout(slideshow.timer);
  slideshow.timer = setTimeout(advance, album.interval * 1000);
}

async function advance() {
  if (!viewer || !slideshow.playing)
    return;
  const next = nextSlideIndex(viewer.currIndex);
  if (next !== viewer.currIndex) {
    if (album.fade)
      await crossFadeTo(next);
    else
      viewer.goTo(next);
  }
  if (slideshow.playing)
    scheduleNextSlide();
}

function loaded(address) {
  const image = new Image();
  image.src = address;
  return image.decode().catch(() => {});
}

// The picture shown now lies over the next one and fades out: the two mix,
// with no blank between them.
async function crossFadeTo(index) {
  const item = items[index];
  if (item.src)
    await loaded(item.src);
  if (!viewer)
    return;
  const current = viewer.currSlide && viewer.currSlide.content && viewer.currSlide.content.element;
  let cover = null;
  if (current && current.tagName === 'IMG' && current.complete && current.naturalWidth) {
    const box = current.getBoundingClientRect();
    cover = current.cloneNode();
    cover.className = 'gallery-fade';
    Object.assign(cover.style, { left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`,
                                 height: `${box.height}px`, transform: 'none' });
    cover.removeAttribute('srcset');
    viewer.container.after(cover);
  }
  viewer.goTo(index);
  if (!cover)
    return;
  cover.getBoundingClientRect();  // the start of the transition
  cover.style.opacity = '0';
  setTimeout(() => cover.remove(), kFadeMilliseconds + 100);
}

// ---- The photo frame ---------------------------------------------------------------------------

async function keepScreenAwake() {
  if (!('wakeLock' in navigator) || document.visibilityState !== 'visible')
    return;
  try {
    wakeLock = await navigator.wakeLock.request('screen');
  } catch {
    wakeLock = null;  // refused (battery saver, no permission): the frame still runs
  }
}

function enterFrame() {
  document.body.classList.add('frame');
  openViewer(0, { play: true });
  // The viewer shows its controls as it opens; a frame shows the picture alone.
  viewer.on('openingAnimationEnd', () => viewer?.element?.classList.remove('pswp--ui-visible'));
  keepScreenAwake();
  document.documentElement.requestFullscreen?.().catch(() => {
    // Browsers allow full screen only after a touch: the first one asks again.
    document.addEventListener('pointerdown', () => {
      if (document.body.classList.contains('frame'))
        document.documentElement.requestFullscreen?.().catch(() => {});
    }, { once: true });
  });
}

function leaveFrame() {
  if (!document.body.classList.contains('frame'))
    return;
  document.body.classList.remove('frame');
  if (wakeLock)
    wakeLock.release().catch(() => {});
  wakeLock = null;
  if (document.fullscreenElement)
    document.exitFullscreen().catch(() => {});
}

document.addEventListener('visibilitychange', () => {
  if (document.body.classList.contains('frame'))
    keepScreenAwake();
});

// Pictures added to the folder join the album; the viewer's list only grows
// while it is open (its slides are numbered), so pictures gone are skipped.
function mergeAlbum(json) {
  applyAlbum(json);
  const fresh = json.pictures.map(itemOf);
  if (!viewer) {
    items = fresh;
    describeCount();
    renderGrid();
    if (frameMode && !frameClosed && items.length > 0)
      enterFrame();
    return;
  }
  const byUrl = new Map(fresh.map((item) => [item.url, item]));
  for (const item of items)
    item.gone = !byUrl.has(item.url);
  const known = new Set(items.map((item) => item.url));
  const added = fresh.filter((item) => !known.has(item.url));
  items.push(...added);
  if (added.length > 0 || items.some((item) => item.gone))
    makeOrder();
  describeCount();
}

async function refreshAlbum() {
  try {
    mergeAlbum(await readAlbum());
  } catch {
    // A frame outlives a server restart: it asks again next time.
  }
}

// ---- Start -------------------------------------------------------------------------------------

page.play.addEventListener('click', () => {
  if (items.length > 0)
    openViewer(0, { play: true });
});

page.share.addEventListener('click', () => {
  if (!page.shareCode.src)
    page.shareCode.src = kQrAddress;
  page.shareDialog.showModal();
});

async function start() {
  try {
    const json = await readAlbum();
    applyAlbum(json);
    items = json.pictures.map(itemOf);
  } catch (error) {
    page.status.textContent = error.message;
    page.status.classList.add('error');
    return;
  }
  describeCount();
  renderGrid();
  if (frameMode) {
    if (items.length > 0)
      enterFrame();
    setInterval(refreshAlbum, refreshSeconds * 1000);
  }
}

start();
