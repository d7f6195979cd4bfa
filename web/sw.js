/* The served page's service worker: it keeps the page's files in a cache of
 * their own build (tools/build-web names it after their contents), so that
 * the page reloads and converts with the network gone. A new build's worker
 * fills its cache, takes over and drops the old one. */
'use strict';
const cacheName = 'vel2lis-@BUILD@';
const files = ['./', 'index.html', 'vel2lis.js', 'vel2lis.wasm', 'vel2lis.css'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  const old = (name) => name.startsWith('vel2lis-') && name !== cacheName;
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter(old).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache, anything else from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
