// The page's figures (make web-bench), in headless Chromium as the browser
// tests run it:
//   - first frame: from the navigation's start to the first picture on the
//     canvas, from a local server and from file:// (median and worst of N);
//   - CPU of one core, renderer (and its main thread) and GPU processes
//     apart, while the welcome notice waits (text screen) and while the
//     title's stars twinkle, against a bare canvas of the title's size and scale that changes a pixel each
//     animation frame (the floor: what any canvas animated at the display's
//     rate costs), by turns in rounds, min / median / max and as ratios;
//     the title again once it has run a while (--settle-s more);
//   - key to canvas: from a key event's time stamp to the end of the first
//     present after the machine took it in, on the warm-up's keyboard and on
//     the falling line (its first line typed right).
// Usage: node bench/web/figures.mjs [BUILD_DIR] [--loads N] [--cpu-s S] [--settle-s S] [--rounds N]
//        [--keys N]
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { servePage } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(root, "tests/web/package.json"));
const puppeteer = require("puppeteer-core");

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const at = argv.indexOf(name);
  return at >= 0 ? Number(argv[at + 1]) : fallback;
};
const build = resolve(argv[0] && !argv[0].startsWith("--") ? argv[0] : join(root, "build"));
const pageDir = join(build, "web/page");
const loads = option("--loads", 10);
const cpuS = option("--cpu-s", 10);
const rounds = option("--rounds", 3);
const keyCount = option("--keys", 60);
const settleS = option("--settle-s", 25);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (x) => `${x.toFixed(1)} ms`;

// The floor: a bare canvas of the size and CSS scale given in the address,
// a pixel of it put (putImageData, as the page puts its pictures) each
// animation frame.
const barePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
  html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
  body { display: flex; align-items: center; justify-content: center; }
  canvas { display: block; image-rendering: pixelated; image-rendering: crisp-edges; background: #000; }
</style></head><body><canvas id="screen"></canvas><script>
  const q = new URLSearchParams(location.search);
  const canvas = document.getElementById("screen");
  canvas.width = Number(q.get("w"));
  canvas.height = Number(q.get("h"));
  canvas.style.width = q.get("cssw");
  canvas.style.height = q.get("cssh");
  const context = canvas.getContext("2d", { alpha: false });
  const dot = context.createImageData(1, 1);
  window.driftkey = { frames: 0 };
  let seed = 1;
  function frame() {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const colour = seed >>> 8;
    dot.data.set([colour & 255, (colour >> 8) & 255, (colour >> 16) & 255, 255]);
    context.putImageData(dot, seed % canvas.width, (seed >>> 12) % canvas.height);
    window.driftkey.frames++;
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
</script></body></html>`;

const { server, origin } = await servePage(pageDir, { "bare.html": barePage });
const base = `${origin}/index.html`;

let lastPage = null;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required"],
});

async function open(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 800 });
  await page.goto(url);
  await page.waitForFunction(() => window.driftkey && window.driftkey.frames > 0, { timeout: 10000 });
  return page;
}

// The processes of the browser, each with its kind and its CPU ticks so far.
function processes() {
  const ticks = new Map();
  const top = browser.process().pid;
  const children = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").split(" ").filter(Boolean).map(Number);
    } catch {
      return [];
    }
  };
  const all = [top];
  for (let i = 0; i < all.length; ++i) all.push(...children(all[i]));
  for (const pid of all) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      const kind = /--type=renderer/.test(cmd) ? "renderer" : /--type=gpu-process/.test(cmd) ? "gpu" : "other";
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks.set(pid, { kind, ticks: Number(fields[11]) + Number(fields[12]) });
      // The renderer's main thread (the page's script, its canvas calls, its
      // WebAssembly), apart from the renderer's compositor and workers.
      if (kind === "renderer") {
        const main = readFileSync(`/proc/${pid}/task/${pid}/stat`, "utf8");
        const mainFields = main.slice(main.lastIndexOf(")") + 2).split(" ");
        ticks.set(`${pid}/main`, { kind: "main", ticks: Number(mainFields[11]) + Number(mainFields[12]) });
      }
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

// The share of one core each kind of process took over the next cpuS seconds.
async function cpu() {
  const hz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
  const before = processes();
  const start = performance.now();
  await sleep(cpuS * 1000);
  const after = processes();
  const seconds = (performance.now() - start) / 1000;
  // What each process took meanwhile; one that started meanwhile took all
  // its ticks then, and one gone meanwhile is not counted.
  const took = { renderer: 0, gpu: 0, other: 0, main: 0 };
  for (const [pid, now] of after) took[now.kind] += now.ticks - (before.get(pid)?.ticks || 0);
  const share = (kind) => (took[kind] / hz / seconds) * 100;
  return { renderer: share("renderer"), gpu: share("gpu"), other: share("other"), main: share("main") };
}

const kinds = [["renderer", "renderer"], ["main", "its main thread"], ["gpu", "GPU process"], ["other", "the rest"]];
const spread = (xs, unit = "") =>
  `${median(xs).toFixed(2)}${unit} (${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)})`;
function cpuLine(label, shares) {
  const parts = kinds.map(([kind, name]) => `${name} ${spread(shares.map((s) => s[kind]), " %")}`);
  console.log(`${label}: ${parts.join(", ")} of one core`);
}
// A screen's figures over the floor's of the same rounds: the ratio of the
// medians, and the spread of the rounds' own ratios.
function ratioLine(label, shares, floors) {
  const parts = kinds.slice(0, 3).map(([kind, name]) => {
    const ratios = shares.map((s, i) => s[kind] / floors[i][kind]);
    const ofMedians = median(shares.map((s) => s[kind])) / median(floors.map((s) => s[kind]));
    return `${name} ${ofMedians.toFixed(2)}× (rounds ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)})`;
  });
  console.log(`${label} over the bare canvas: ${parts.join(", ")}`);
}

console.log("== First frame after navigation (%d loads each)", loads);
for (const [label, url] of [["local server", base], ["file://", `file://${pageDir}/index.html`]]) {
  const firsts = [];
  for (let i = 0; i < loads; ++i) {
    const page = await open(url);
    firsts.push(await page.evaluate(() => window.driftkey.firstFrameMs));
    await page.close();
  }
  console.log(`${label}: median ${ms(median(firsts))}, worst ${ms(Math.max(...firsts))}`);
}

console.log("== CPU while a screen waits, against a bare canvas (%d rounds of %d s each, by turns)", rounds, cpuS);
// The title's canvas, its size and CSS scale, for the bare one.
async function titleCanvas(page) {
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("screen").height >= 480, { timeout: 10000 });
  // The title grown, its prompt up, and the speaker silent long enough for
  // the page to have suspended its audio: the screen as it stays.
  await sleep(2500);
  return page.evaluate(() => {
    const c = document.getElementById("screen");
    return { w: c.width, h: c.height, cssw: c.style.width, cssh: c.style.height };
  });
}
{
  const floors = [], welcomes = [], titles = [], settled = [];
  // The bare canvas takes the title's size from a look at it first.
  const look = await open(base);
  let size = await titleCanvas(look);
  await look.close();
  for (let round = 0; round < rounds; ++round) {
    const bare = await open(`${origin}/bare.html?${new URLSearchParams(size)}`);
    floors.push(await cpu());
    await bare.close();
    const page = await open(base);
    welcomes.push(await cpu());
    size = await titleCanvas(page);
    titles.push(await cpu());
    // The same title once the browser's start-up work is done: the
    // renderer's worker threads (ThreadPoolForeground) take 1–2 % of a core
    // for a while after the page's start (the WebAssembly compiled anew,
    // most likely), which a bare canvas has none of, and nothing 40 s on.
    await sleep(settleS * 1000);
    settled.push(await cpu());
    // The last round's page goes on to the keys.
    if (round < rounds - 1) await page.close();
    else lastPage = page;
  }
  console.log(`(the title's canvas: ${size.w}×${size.h} shown at ${size.cssw}×${size.cssh})`);
  cpuLine("bare canvas, a pixel a frame (the floor)", floors);
  cpuLine("welcome notice (text screen, key read)", welcomes);
  cpuLine("title prompt (stars twinkling)", titles);
  ratioLine("title prompt", titles, floors);
  cpuLine(`title prompt, ${cpuS + settleS} s later`, settled);
  ratioLine(`title prompt, ${cpuS + settleS} s later`, settled, floors);
}
{
  const page = lastPage;
  console.log("== Key to canvas (%d keys on the warm-up's keyboard, a line's on the falling line)", keyCount);
  const typeKeys = async (label, letters, count) => {
    await page.evaluate(() => (window.driftkey.keyToCanvasMs.length = 0));
    for (let i = 0; i < count; ++i) {
      await page.keyboard.press(letters[i % letters.length]);
      await sleep(90 + Math.random() * 60);
    }
    const times = await page.evaluate(() => window.driftkey.keyToCanvasMs);
    console.log(
      `${label}: ${times.length} keys: median ${ms(median(times))}, 95th percentile ${ms(percentile(times, 0.95))}, ` +
        `worst ${ms(Math.max(...times))}`,
    );
  };
  await page.keyboard.press("KeyX");  // the title's prompt: on to the warm-up
  await sleep(800);
  await typeKeys("warm-up keyboard", ["KeyA", "KeyS", "KeyD", "KeyF", "KeyJ", "KeyK", "KeyL"], keyCount);
  await page.keyboard.press("Escape");
  await sleep(800);
  await page.keyboard.press("Digit2");
  await sleep(2000);
  // The first line of DRIFTKEY.DAT, typed right, once: a wrong key's buzz
  // (100 ms of the program's time) would hold back the keys after it.
  const line = [..."asdf jkl; asdf jkl; fdsa ;lkj fdsa ;lkj"];
  await typeKeys("falling line, level 2", line, line.length);
  await page.close();
}

const sizes = readdirSync(pageDir).map((name) => {
  const bytes = readFileSync(join(pageDir, name));
  const gzipped = require("node:zlib").gzipSync(bytes, { level: 9 }).length;
  return `${name} ${(bytes.length / 1024).toFixed(0)} KB (${(gzipped / 1024).toFixed(0)} KB gzipped)`;
});
console.log("== The page: " + sizes.join(", "));

await browser.close();
server.close();
