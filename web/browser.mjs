// Headless Chromium driven over the DevTools protocol through a pipe (--remote-debugging-pipe),
// for the web smoke test and the web bench: no WebSocket, no npm package, only node and Debian's
// chromium. WebGL 2 runs on SwiftShader, so no GPU is needed.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { delimiter, join } from "node:path";

export function findChromium() {
  if (process.env.CHROMIUM && existsSync(process.env.CHROMIUM)) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || "").split(delimiter))
    for (const name of ["chromium", "chromium-browser", "google-chrome"])
      if (existsSync(join(folder, name))) return join(folder, name);
  throw new Error("no chromium on PATH (apt-get install chromium, or set CHROMIUM)");
}

// Starts the browser with a profile in `userDataDir` (kept by the caller, so IndexedDB outlives a
// page and a browser). The window is a phone's portrait screen.
export async function launch({ userDataDir, width = 540, height = 960 }) {
  const flags = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--remote-debugging-pipe", `--user-data-dir=${userDataDir}`, `--window-size=${width},${height}`,
    // This machine's network is closed: nothing of the browser's own may reach out.
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--no-default-browser-check", "--disable-quic", "--mute-audio",
    "--disable-features=Translate,MediaRouter,OptimizationHints",
  ];
  // Chromium refuses to run as root with its sandbox; nobody else needs it off.
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  flags.push("about:blank");
  const child = spawn(findChromium(), flags, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-20000); });
  const toBrowser = child.stdio[3], fromBrowser = child.stdio[4];
  let nextId = 1, buffer = "";
  const waiting = new Map(), listeners = [];
  fromBrowser.on("data", (chunk) => {
    buffer += chunk.toString("utf8");
    let end;
    while ((end = buffer.indexOf("\0")) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject, method } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject, method });
    toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  });
  await send("Browser.getVersion");

  return {
    get stderr() { return stderr; },
    // Opens `url` in a new tab; events of that tab go to `onEvent(method, params)`.
    async open(url, onEvent = () => {}) {
      const { targetId } = await send("Target.createTarget", { url: "about:blank" });
      const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
      listeners.push((message) => { if (message.sessionId === sessionId) onEvent(message.method, message.params); });
      const call = (method, params) => send(method, params, sessionId);
      await call("Runtime.enable");
      await call("Log.enable");
      await call("Page.enable");
      await call("Performance.enable");
      await call("Emulation.setDeviceMetricsOverride",
                 { width, height, deviceScaleFactor: 1, mobile: true, screenOrientation: { type: "portraitPrimary", angle: 0 } });
      await call("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
      await call("Page.navigate", { url });
      return {
        call,
        // The value of a JS expression in the page (awaited when it is a promise).
        async evaluate(expression) {
          const reply = await call("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
          if (reply.exceptionDetails) throw new Error(`${expression}: ${reply.exceptionDetails.exception?.description || reply.exceptionDetails.text}`);
          return reply.result.value;
        },
        // Polls `expression` until it is truthy, at most `seconds`.
        async waitFor(expression, seconds, what = expression) {
          const deadline = Date.now() + seconds * 1000;
          for (;;) {
            const value = await this.evaluate(expression).catch(() => undefined);
            if (value) return value;
            if (Date.now() > deadline) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
            await new Promise((resolve) => setTimeout(resolve, 200));
          }
        },
        async screenshot() {
          const { data } = await call("Page.captureScreenshot", { format: "png" });
          return Buffer.from(data, "base64");
        },
        async close() { await send("Target.closeTarget", { targetId }); },
      };
    },
    async close() {
      await send("Browser.close").catch(() => {});
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
      child.kill("SIGKILL");
    },
  };
}
