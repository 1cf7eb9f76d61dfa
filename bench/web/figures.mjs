// The page's figures (make web-bench), in headless Chromium as the browser
// tests run it:
//   - first frame: from the navigation's start to the first picture on the
//     canvas, from a local server and from file:// (median and worst of N);
//   - CPU of one core, renderer and GPU processes apart, while the welcome
//     notice waits (text screen) and while the title's stars twinkle;
//   - key to canvas: from a key event's time stamp to the end of the first
//     present after the machine took it in, on the warm-up's keyboard and on
//     the falling line (its first line typed right).
// Usage: node bench/web/figures.mjs [BUILD_DIR] [--loads N] [--cpu-s S] [--keys N]
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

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
const keyCount = option("--keys", 60);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (x) => `${x.toFixed(1)} ms`;

const server = http.createServer((request, response) => {
  const name = new URL(request.url, "http://localhost").pathname.replace(/^\/+/, "") || "index.html";
  const type = name.endsWith(".html") ? "text/html" : "text/javascript";
  let body = null;
  try {
    body = readFileSync(join(pageDir, name));
  } catch {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "content-type": type }).end(body);
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const base = `http://127.0.0.1:${server.address().port}/index.html`;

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

// The processes of the browser, by kind, with their CPU ticks so far.
function processes() {
  const ticks = {};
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
      ticks[kind] = (ticks[kind] || 0) + Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

async function cpu(label) {
  const hz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
  const before = processes();
  const start = performance.now();
  await sleep(cpuS * 1000);
  const after = processes();
  const seconds = (performance.now() - start) / 1000;
  const share = (kind) => (((after[kind] || 0) - (before[kind] || 0)) / hz / seconds) * 100;
  console.log(
    `${label}: renderer ${share("renderer").toFixed(2)} %, GPU process ${share("gpu").toFixed(2)} %, ` +
      `the rest ${share("other").toFixed(2)} % of one core`,
  );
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

console.log("== CPU while a screen waits (%d s each)", cpuS);
{
  const page = await open(base);
  await cpu("welcome notice (text screen, key read)");
  await page.keyboard.press("Enter");
  await sleep(1500);
  await cpu("title prompt (stars twinkling)");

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
