// Keeps the game's own files, so the installed game starts and plays offline after the first
// visit. BUILD is the digest of the files below, written in when the game is built, so a new
// build is a new cache and the old one is dropped once it takes over. Requests to other origins
// (configuration, analytics, ads) are left to the network: offline they fail as on the desktop.
const BUILD = "@BLASTLINE_WEB_BUILD@";
const FILES = ["./", "index.html", "blastline.js", "blastline.wasm", "blastline.data",
               "manifest.webmanifest", "icons/icon-192.png", "icons/icon-512.png"];
const CACHE = "blastline-" + BUILD;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((key) => key.startsWith("blastline-") && key !== CACHE)
                                    .map((key) => caches.delete(key))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  // The game's files from this build's cache (the page itself by any query string), else the
  // network.
  const key = event.request.mode === "navigate" ? "index.html" : event.request;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(key, { ignoreSearch: event.request.mode === "navigate" })
      .then((hit) => hit || fetch(event.request))));
});
