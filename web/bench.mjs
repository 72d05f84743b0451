// The web build's figures (a bench, not a test): sizes raw and gzip-compressed; page load to the
// first interactive frame of the level scene in headless Chromium; the main thread's CPU per
// frame of level 3:8 (the heaviest, as bench/level_frame plays it) in the browser against the
// native build drawing offscreen, both stepping a fixed 1/60 s through the same winning input
// script; the page's peak memory (the wasm memory, which never shrinks, and the JS heap's peak).
// Figures are medians; the last line carries them all.
//
//   node web/bench.mjs BUILD_WEB_DIR NATIVE_BLASTLINE [--runs N] [--frames SHORT,LONG]
//
// Frame CPU: each side plays the level twice, for FRAMES_SHORT and FRAMES_LONG frames, and the
// difference of their main-thread CPU over the difference of frames is one frame's cost, start-up
// taken out. Twice over: drawing (the page's WebGL 2 against the native build drawing offscreen
// through Mesa), and headless (the game's frame without drawing, both builds with --headless),
// which compares the game's own code alone. Browser: DevTools' TaskDuration (every task of the
// page's main thread: wasm, WebGL calls, the page); its GPU process (SwiftShader) is apart.
// Native: utime + stime of the main thread (Mesa draws partly on threads of its own), read from
// /proc while it runs.
import { launch } from "./browser.mjs";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, statSync, rmSync, writeFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [buildDir, nativeBinary] = process.argv.slice(2);
const runsAt = process.argv.indexOf("--runs");
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 3;
if (!buildDir || !nativeBinary) {
  console.error("usage: node web/bench.mjs BUILD_WEB_DIR NATIVE_BLASTLINE [--runs N]");
  process.exit(2);
}
const LEVEL = "3:8";
// The shipped level 3:8 played with bench/level_frame's winning input of its pinned copy.
const SCRIPT_FILE = join("bench", "data", "t3_l8_win.json");
const SCRIPT = readFileSync(join(here, "..", SCRIPT_FILE), "utf8");
const framesAt = process.argv.indexOf("--frames");
const [FRAMES_SHORT, FRAMES_LONG] = framesAt > 0 ? process.argv[framesAt + 1].split(",").map(Number) : [240, 840];
const WIDTH = 540, HEIGHT = 960;
const work = mkdtempSync(join(tmpdir(), "blastline-web-bench-"));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kib = (bytes) => (bytes / 1024).toFixed(0) + " KiB";

function serveBuild() {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [join(here, "serve.py"), "--port", "0", buildDir], { stdio: ["ignore", "pipe", "ignore"] });
    server.stdout.once("data", (line) => {
      const port = /127\.0\.0\.1:(\d+)/.exec(line.toString());
      if (port) resolve({ port: Number(port[1]), stop: () => server.kill() });
      else reject(new Error("serve.py: " + line));
    });
  });
}

// One page visit on a fresh profile: resolves with the console lines and their times.
async function visit(url, until, seconds) {
  const profile = mkdtempSync(join(work, "profile-"));
  const browser = await launch({ userDataDir: profile, width: WIDTH, height: HEIGHT });
  const lines = [];
  try {
    const start = Date.now();
    const page = await browser.open(url, (method, params) => {
      if (method === "Runtime.consoleAPICalled")
        lines.push({ at: params.timestamp, text: params.args.map((a) => a.value ?? "").join(" ") });
    });
    const deadline = Date.now() + seconds * 1000;
    let peak = 0;
    while (!lines.some((l) => until(l.text)) && Date.now() < deadline) {
      const { metrics } = await page.call("Performance.getMetrics");
      const heap = metrics.find((m) => m.name === "JSHeapTotalSize").value;
      peak = Math.max(peak, heap);
      await new Promise((r) => setTimeout(r, 100));
    }
    if (!lines.some((l) => until(l.text))) throw new Error(`${url}: not done within ${seconds} s`);
    const { metrics } = await page.call("Performance.getMetrics");
    const metric = (name) => metrics.find((m) => m.name === name).value;
    const memory = await page.evaluate("performance.memory ? performance.memory.totalJSHeapSize : 0");
    return { start, lines, taskSeconds: metric("TaskDuration"), peakHeap: Math.max(peak, metric("JSHeapTotalSize"), memory),
             wasmBytes: await page.evaluate("window.blastline.HEAPU8 ? window.blastline.HEAPU8.length : 0") };
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// Main-thread CPU seconds of a native run of `frames` frames, read from /proc until it exits.
function nativeRun(frames, headless) {
  return new Promise((resolve, reject) => {
    const data = mkdtempSync(join(work, "native-"));
    const script = join(data, "input.json");
    writeFileSync(script, SCRIPT);
    const child = spawn(nativeBinary, [headless ? "--headless" : "--fixed-step", "--level", LEVEL, "--input-script", script,
                                       "--frames", String(frames), "--data-dir", join(data, "data")],
                        { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, SDL_VIDEODRIVER: "offscreen" } });
    let cpu = 0, stderr = "";
    child.stderr.on("data", (chunk) => { stderr += chunk; });
    const ticks = 100;  // USER_HZ on Linux
    const poll = setInterval(() => {
      try {
        const fields = readFileSync(`/proc/${child.pid}/task/${child.pid}/stat`, "utf8").split(") ")[1].split(" ");
        cpu = (Number(fields[11]) + Number(fields[12])) / ticks;
      } catch {}
    }, 10);
    child.on("exit", (code) => {
      clearInterval(poll);
      if (code !== 0) reject(new Error(`native run exited with ${code}: ${stderr.slice(-500)}`));
      else resolve(cpu);
    });
  });
}

const site = await serveBuild();
try {
  // Sizes.
  const sizes = {};
  for (const name of ["blastline.wasm", "blastline.js", "blastline.data"]) {
    const bytes = readFileSync(join(buildDir, name));
    sizes[name] = { raw: statSync(join(buildDir, name)).size, gzip: gzipSync(bytes, { level: 9 }).length };
    console.log(`${name}: ${kib(sizes[name].raw)} raw, ${kib(sizes[name].gzip)} gzip`);
  }

  // Load to the first interactive frame: from navigation to the level scene's first frame
  // (its level line), with the shipped settings (splash, configuration from the packed reply).
  const loads = [], peaks = [], wasm = [];
  for (let i = 0; i < runs; ++i) {
    const v = await visit(`http://127.0.0.1:${site.port}/`, (text) => text.startsWith("level in theme found"), 180);
    const ready = v.lines.find((l) => l.text.startsWith("level in theme found")).at;
    loads.push(ready - v.start);
    peaks.push(v.peakHeap);
    wasm.push(v.wasmBytes);
    console.log(`load ${i + 1}: ${(ready - v.start).toFixed(0)} ms to the first level frame, JS heap ${kib(v.peakHeap)}, wasm memory ${kib(v.wasmBytes)}`);
  }

  // Frame CPU, browser and native, drawing and headless.
  const frame = { drawn: { browser: [], native: [] }, headless: { browser: [], native: [] } };
  for (let i = 0; i < runs; ++i)
    for (const mode of ["drawn", "headless"]) {
      const flag = mode === "headless" ? "headless" : "fixed-step";
      const url = (frames) => `http://127.0.0.1:${site.port}/?${flag}&level=${LEVEL}&frames=${frames}&input=${encodeURIComponent(SCRIPT)}`;
      const ended = (text) => text === "blastline: ended";
      const short = await visit(url(FRAMES_SHORT), ended, 900);
      const long = await visit(url(FRAMES_LONG), ended, 1800);
      frame[mode].browser.push(1000 * (long.taskSeconds - short.taskSeconds) / (FRAMES_LONG - FRAMES_SHORT));
      const nativeShort = await nativeRun(FRAMES_SHORT, mode === "headless");
      const nativeLong = await nativeRun(FRAMES_LONG, mode === "headless");
      frame[mode].native.push(1000 * (nativeLong - nativeShort) / (FRAMES_LONG - FRAMES_SHORT));
      console.log(`frame ${i + 1}, ${mode}: browser ${frame[mode].browser.at(-1).toFixed(2)} ms, native ${frame[mode].native.at(-1).toFixed(2)} ms main-thread CPU`);
    }
  const figure = (mode, side) => median(frame[mode][side]);
  const ratio = (mode) => figure(mode, "browser") / figure(mode, "native");
  console.log(`played level ${LEVEL} (${SCRIPT_FILE}), frames ${FRAMES_SHORT} and ${FRAMES_LONG}, ${WIDTH}x${HEIGHT}, ${runs} runs, medians:`);
  console.log(`web_bench wasm_kib=${(sizes["blastline.wasm"].raw / 1024).toFixed(0)} wasm_gzip_kib=${(sizes["blastline.wasm"].gzip / 1024).toFixed(0)} ` +
              `js_kib=${(sizes["blastline.js"].raw / 1024).toFixed(0)} js_gzip_kib=${(sizes["blastline.js"].gzip / 1024).toFixed(0)} ` +
              `data_kib=${(sizes["blastline.data"].raw / 1024).toFixed(0)} data_gzip_kib=${(sizes["blastline.data"].gzip / 1024).toFixed(0)} ` +
              `load_to_level_ms=${median(loads).toFixed(0)} ` +
              `drawn_frame_cpu_ms=${figure("drawn", "browser").toFixed(2)}/${figure("drawn", "native").toFixed(2)} drawn_ratio=${ratio("drawn").toFixed(2)} ` +
              `headless_frame_cpu_ms=${figure("headless", "browser").toFixed(2)}/${figure("headless", "native").toFixed(2)} headless_ratio=${ratio("headless").toFixed(2)} ` +
              `wasm_memory_mib=${(median(wasm) / 1048576).toFixed(0)} peak_js_heap_mib=${(median(peaks) / 1048576).toFixed(1)}`);
} finally {
  site.stop();
  rmSync(work, { recursive: true, force: true });
}
