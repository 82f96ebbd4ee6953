'use strict';
// Keeps the page's files so that it runs offline after one visit. Online,
// every file still comes from the server, so a rebuilt page is what the
// next load shows; only when the server cannot be reached are the kept
// copies used. They are one build's, kept whole at install: the build's
// hash of them is in this file, so a new build is a new worker, which keeps
// its own copies and drops the old ones.
const BUILD = '@VELMIC_BUILD@';
const FILES = [@VELMIC_FILES@];
const CACHE = 'velmic-' + BUILD;

addEventListener('install', event => {
  // Revalidated, never the browser's older copy of a file under this hash.
  const requests = FILES.map(file => new Request(file, { cache: 'no-cache' }));
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(requests)).then(() => skipWaiting()));
});

addEventListener('activate', event => {
  const dropOld = caches.keys().then(names =>
    Promise.all(names.filter(name => name.startsWith('velmic-') && name !== CACHE).map(name => caches.delete(name))));
  event.waitUntil(dropOld.then(() => clients.claim()));
});

// The kept copy of a request: the file without its address options, and
// the page for its folder's own address.
async function keptCopy(request) {
  const cache = await caches.open(CACHE);
  const folder = new URL(request.url).pathname === new URL('./', location).pathname;
  const copy = await cache.match(folder ? 'index.html' : request, { ignoreSearch: true });
  return copy ?? Response.error();
}

addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).catch(() => keptCopy(request)));
});
