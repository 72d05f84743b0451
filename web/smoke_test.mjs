// The web build's smoke test: headless Chromium plays the page served from 127.0.0.1 and wins
// the tutorial by holding, against a local Firebase (Installations, Remote Config and the
// Measurement Protocol, answering CORS preflight) whose configuration points the cross-promotion
// at a video it serves itself.
// Checks: the screenshot of the win is not blank, the saved level counter reads 2 after the
// browser is closed and started again on the same profile, the configuration's value reached the
// game (its video was asked for, cross-origin), the fetch took the browser SDK's form, analytics
// reached the web stream, and the console showed no error.
//
//   node web/smoke_test.mjs BUILD_WEB_DIR [--keep DIR]   (run by test.sh; prints "N passed, N failed")
import { launch } from "./browser.mjs";
import { decodePng } from "./png.mjs";
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, writeFileSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = process.argv[2];
const keepAt = process.argv.indexOf("--keep") > 0 ? process.argv[process.argv.indexOf("--keep") + 1] : null;
if (!buildDir) {
  console.error("usage: node web/smoke_test.mjs BUILD_WEB_DIR [--keep DIR]");
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), "blastline-web-smoke-"));
const started = Date.now();
const elapsed = () => ((Date.now() - started) / 1000).toFixed(0) + " s";
const log = (text) => console.log(`web smoke [${elapsed()}]: ${text}`);

// The game's files, served as ./web.sh --serve does.
function serveBuild() {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [join(here, "serve.py"), "--port", "0", buildDir], { stdio: ["ignore", "pipe", "pipe"] });
    server.stderr.resume();
    server.stdout.once("data", (line) => {
      const port = /127\.0\.0\.1:(\d+)/.exec(line.toString());
      if (port) resolve({ port: Number(port[1]), stop: () => server.kill() });
      else reject(new Error("serve.py: " + line));
    });
    server.on("exit", (code) => reject(new Error("serve.py exited with " + code)));
  });
}

// Firebase Installations and Remote Config on 127.0.0.1, cross-origin to the page as the real
// hosts are, plus the cross-promotion video. Remembers what it was asked.
function serveFirebase() {
  const seen = { preflights: [], installations: [], fetches: [], videos: [], collects: [] };
  const video = readFileSync(join(here, "..", "content", "ads", "house_video.mp4"));
  const server = createServer((request, response) => {
    const origin = request.headers.origin || "";
    const cors = {
      "Access-Control-Allow-Origin": origin || "*",
      "Access-Control-Expose-Headers": "ETag, Retry-After",
      "Vary": "Origin",
    };
    if (request.method === "OPTIONS") {
      seen.preflights.push({ path: request.url, headers: request.headers["access-control-request-headers"] || "" });
      response.writeHead(204, { ...cors, "Access-Control-Allow-Methods": "GET, POST",
                                "Access-Control-Allow-Headers": request.headers["access-control-request-headers"] || "",
                                "Access-Control-Max-Age": "600" });
      response.end();
      return;
    }
    let body = "";
    request.on("data", (chunk) => { body += chunk; });
    request.on("end", () => {
      const url = new URL(request.url, "http://127.0.0.1");
      const record = { path: url.pathname, query: url.search, origin, headers: request.headers, body: (() => { try { return JSON.parse(body); } catch { return body; } })() };
      if (request.method === "GET" && url.pathname === "/promo/SmokePromo.mp4") {
        seen.videos.push(record);
        response.writeHead(200, { ...cors, "Content-Type": "video/mp4", "Content-Length": video.length });
        response.end(video);
        return;
      }
      const json = (status, value) => {
        response.writeHead(status, { ...cors, "Content-Type": "application/json", "ETag": "etag-smoke" });
        response.end(JSON.stringify(value));
      };
      if (request.method === "POST" && /^\/v1\/projects\/[^/]+\/installations$/.test(url.pathname)) {
        seen.installations.push(record);
        return json(200, { name: "projects/1/installations/fid-web-smoke", fid: "fid-web-smoke", refreshToken: "refresh-smoke",
                           authToken: { token: "token-smoke", expiresIn: "604800s" } });
      }
      if (request.method === "POST" && /^\/v1\/projects\/[^/]+\/namespaces\/[^/]+:fetch$/.test(url.pathname)) {
        seen.fetches.push(record);
        const promo = { Items: [{ clickUrl: "https://example.com/smoke", gameName: "Smoke Promo", identifier: "com.example.smokepromo",
                                  videoName: "SmokePromo", videoUrl: `http://127.0.0.1:${server.address().port}/promo/SmokePromo.mp4`, weight: "10" }] };
        return json(200, { state: "UPDATE", templateVersion: "7",
                           entries: { ns_game_cross_promotion_json_multi: JSON.stringify(promo) } });
      }
      if (request.method === "POST" && url.pathname === "/mp/collect") {
        seen.collects.push(record);
        response.writeHead(204, cors);
        response.end();
        return;
      }
      json(404, { error: { code: 404, message: "not here", status: "NOT_FOUND" } });
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () =>
    resolve({ port: server.address().port, seen, stop: () => server.close() })));
}

// The console of a page: every line, and the errors (console.error, uncaught exceptions, the
// browser's own error entries).
function consoleOf(name) {
  const lines = [], errors = [];
  const onEvent = (method, params) => {
    if (method === "Runtime.consoleAPICalled") {
      const text = params.args.map((a) => a.value ?? a.description ?? "").join(" ");
      lines.push(text);
      if (params.type === "error" || params.type === "assert") errors.push(`${name}: console.${params.type}: ${text}`);
    } else if (method === "Runtime.exceptionThrown") {
      const d = params.exceptionDetails;
      errors.push(`${name}: uncaught ${d.exception?.description || d.text}`);
    } else if (method === "Log.entryAdded" && params.entry.level === "error") {
      errors.push(`${name}: ${params.entry.text} ${params.entry.url || ""}`);
    }
  };
  return { lines, errors, onEvent, has: (part) => lines.some((line) => line.includes(part)) };
}

// The saved level counter, read with the sqlite3 program from a copy of the page's store.
async function savedLevel(page) {
  const files = await page.evaluate(`(() => {
    const FS = window.blastline.FS, out = {};
    for (const name of FS.readdir("/data"))
      if (name.startsWith("progress.db") && !name.endsWith(".lock"))
        out[name] = btoa(Array.from(FS.readFile("/data/" + name), (b) => String.fromCharCode(b)).join(""));
    return out;
  })()`);
  const copy = mkdtempSync(join(work, "store-"));
  for (const [name, data] of Object.entries(files)) writeFileSync(join(copy, name), Buffer.from(data, "base64"));
  if (!files["progress.db"]) return null;
  const value = execFileSync("sqlite3", [join(copy, "progress.db"), "select value from kv where key = 'Theme1_CurrentLevel'"]).toString().trim();
  return value === "" ? null : Number(value);
}

const results = [];
function check(name, ok, detail = "") {
  results.push({ name, ok });
  console.log(`${ok ? "PASS" : "FAIL"}: ${name}${detail ? " (" + detail + ")" : ""}`);
}

let site, firebase, browser;
try {
  site = await serveBuild();
  firebase = await serveFirebase();
  const profile = join(work, "profile");
  mkdirSync(profile);
  // Held from t = 1 s to the end; the splash scene passes the press on to the level. Fixed
  // 1/60 s steps make the run the same however slow the software renderer is.
  const hold = JSON.stringify([{ t: 1, type: "down", x: 0.5, y: 0.55 }]);
  const configUrl = `http://127.0.0.1:${firebase.port}`;
  const services = `config-url=${encodeURIComponent(configUrl)}&analytics-url=${encodeURIComponent(configUrl)}`;
  const page1Url = `http://127.0.0.1:${site.port}/?fixed-step&${services}&input=${encodeURIComponent(hold)}`;

  log(`playing the tutorial: ${page1Url}`);
  browser = await launch({ userDataDir: profile, width: 270, height: 480 });
  const first = consoleOf("first visit");
  let page = await browser.open(page1Url, first.onEvent);
  await page.waitFor("!!(window.blastline && window.blastline.FS)", 120, "the game to start");
  const deadline = Date.now() + 25 * 60 * 1000;
  let level = null;
  while (Date.now() < deadline && !first.has("CheckGameFinish")) await new Promise((r) => setTimeout(r, 2000));
  log("boss fight over");
  // The result is saved as the end screen comes up.
  while (Date.now() < deadline && (level = await savedLevel(page)) !== 2) await new Promise((r) => setTimeout(r, 2000));
  const shot = await page.screenshot();
  writeFileSync(join(work, "won.png"), shot);
  const image = decodePng(shot);
  const colours = new Set();
  let sum = 0, sumSquares = 0, samples = 0;
  for (let y = 0; y < image.height; y += 4)
    for (let x = 0; x < image.width; x += 4) {
      const i = (y * image.width + x) * 4;
      const [r, g, b] = [image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]];
      colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      const luma = 0.3 * r + 0.59 * g + 0.11 * b;
      sum += luma; sumSquares += luma * luma; ++samples;
    }
  const spread = Math.sqrt(sumSquares / samples - (sum / samples) ** 2);
  check("the screenshot of the won level is not blank", colours.size > 64 && spread > 12,
        `${colours.size} colours, luminance spread ${spread.toFixed(1)}`);
  check("the tutorial was won (level counter 2 in the page's store)", level === 2, `read ${level}`);
  // The store's last commit reaches IndexedDB before the browser goes.
  await page.evaluate("window.blastline.syncDataFiles ? window.blastline.syncDataFiles() : null");
  await browser.close();
  browser = null;

  log("starting the browser again on the same profile");
  browser = await launch({ userDataDir: profile, width: 270, height: 480 });
  const second = consoleOf("second visit");
  page = await browser.open(`http://127.0.0.1:${site.port}/?${services}`, second.onEvent);
  await page.waitFor("!!(window.blastline && window.blastline.FS)", 120, "the game to start again");
  const reloaded = Date.now() + 180 * 1000;
  while (Date.now() < reloaded && !second.has("CurrentLevel = ")) await new Promise((r) => setTimeout(r, 1000));
  check("the level scene starts at level 2 after the browser was closed", second.has("CurrentLevel = 2, SelectedTheme = 1"),
        second.lines.find((line) => line.includes("CurrentLevel = ")) || "no level line");
  const level2 = await savedLevel(page);
  check("the saved level counter reads 2 after the reload", level2 === 2, `read ${level2}`);

  const fetch = firebase.seen.fetches[0];
  check("the configuration was fetched cross-origin, after a CORS preflight",
        firebase.seen.installations.length > 0 && fetch !== undefined && fetch.origin === `http://127.0.0.1:${site.port}` &&
        firebase.seen.preflights.some((p) => p.path.includes(":fetch")),
        `${firebase.seen.installations.length} installations, ${firebase.seen.fetches.length} fetches, ${firebase.seen.preflights.length} preflights`);
  check("the fetch took the browser SDK's form (key in the query, snake_case body, no Android headers)",
        fetch !== undefined && /[?&]key=/.test(fetch.query) && typeof fetch.body === "object" && "app_instance_id" in fetch.body &&
        !Object.keys(fetch.headers).some((h) => h.startsWith("x-android")),
        fetch ? JSON.stringify(fetch.body) : "no fetch");
  const collect = firebase.seen.collects[0];
  check("analytics went up to the web stream (measurement_id and client_id, no app instance)",
        collect !== undefined && /[?&]measurement_id=G-/.test(collect.query) && typeof collect.body === "object" &&
        typeof collect.body.client_id === "string" && !("app_instance_id" in collect.body) &&
        collect.body.events.some((event) => event.name === "ns_config_success"),
        collect ? `${firebase.seen.collects.length} uploads, first ${collect.query}` : "no upload");
  check("the configured cross-promotion video was asked for, cross-origin", firebase.seen.videos.length > 0 && first.has("SmokePromo"),
        `${firebase.seen.videos.length} requests`);
  const errors = [...first.errors, ...second.errors];
  check("the console shows no error", errors.length === 0, errors.slice(0, 5).join(" | "));
} catch (error) {
  check("the smoke test ran to its end", false, error.stack || String(error));
} finally {
  if (browser) await browser.close();
  if (site) site.stop();
  if (firebase) firebase.stop();
  if (keepAt) {
    mkdirSync(keepAt, { recursive: true });
    try { writeFileSync(join(keepAt, "won.png"), readFileSync(join(work, "won.png"))); } catch {}
  }
  rmSync(work, { recursive: true, force: true });
}
const failed = results.filter((r) => !r.ok).length;
console.log(`web smoke: ${results.length - failed} passed, ${failed} failed (${elapsed()})`);
process.exit(failed ? 1 : 0);
