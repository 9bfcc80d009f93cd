// Keeps the site's files after the first visit, so that later visits load
// from here and play offline. One cache per build: build_site writes the
// build's name and every file's SHA-256 below, the worker keeps exactly
// those bytes (a file the server gives otherwise is fetched again past the
// browser's cache, and if it still differs this worker is not installed),
// and serves only from its own build's cache: one build's page never runs
// with another build's wasm. A new build's worker takes over once no page
// of the old one is open, or when the player asks for it (the page then
// loads again, whole, from the new build).
const build = '@BUILD@';
const files = /* @FILES@ */ {};
const cacheName = `yanqing-${build}`;

const types = {
  html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8',
  mjs: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8', wasm: 'application/wasm',
  woff2: 'font/woff2', webmanifest: 'application/manifest+json', png: 'image/png',
  svg: 'image/svg+xml', txt: 'text/plain; charset=utf-8',
};

function typeOf(path) {
  return types[path.split('.').pop()] ?? 'application/octet-stream';
}

async function sha256(bytes) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The file's bytes if they are this build's, else null.
async function fetchBuilt(path, cache) {
  const r = await fetch(path, { cache });
  if (!r.ok) return null;
  const bytes = await r.arrayBuffer();
  return (await sha256(bytes)) === files[path] ? bytes : null;
}

async function keep(store, path) {
  const bytes = (await fetchBuilt(path, 'no-cache')) ?? (await fetchBuilt(path, 'reload'));
  if (!bytes) throw new Error(`${path} on the server is not build ${build}`);
  await store.put(path, new Response(bytes, { headers: { 'Content-Type': typeOf(path) } }));
}

self.addEventListener('install', (e) => {
  e.waitUntil((async () => {
    const store = await caches.open(cacheName);
    try {
      await Promise.all(Object.keys(files).map((path) => keep(store, path)));
    } catch (err) {
      await caches.delete(cacheName);
      throw err;
    }
  })());
});

// A page whose player chose to take the new build now.
self.addEventListener('message', (e) => {
  if (e.data === 'take over') self.skipWaiting();
});

self.addEventListener('activate', (e) => {
  e.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('yanqing-') && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The path of a request inside the site, or null for another site's.
function sitePath(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const path = decodeURIComponent(url.pathname.slice(scope.pathname.length));
  if (request.mode === 'navigate' && (path === '' || path === 'index.html')) return 'index.html';
  return url.search === '' ? path : null;
}

self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET') return;
  const path = sitePath(e.request);
  if (path === null || !(path in files)) return; // not a file of this build: the network's
  e.respondWith((async () => {
    const kept = await caches.open(cacheName).then((store) => store.match(path));
    return kept ?? fetch(e.request);
  })());
});
