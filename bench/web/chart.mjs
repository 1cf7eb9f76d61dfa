// The progress chart in the page (make web-bench), in headless Chromium as
// the browser tests run it: a history of N games (bench/stats/history.awk)
// brought into a fresh page, "Your progress" opened, and the chart drawn by
// the chart module (driftkey-chart.js):
//   - first opening: the module's load (its script fetched, its WebAssembly
//     compiled) and the chart's drawing, each as the page times it;
//   - opened again: the panel closed and opened anew with no game kept
//     since, which paints the picture drawn before (median and worst of R).
// Usage: node bench/web/chart.mjs [BUILD_DIR] [--games N,N,...] [--redraws R]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

import { servePage } from "./serve.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(root, "tests/web/package.json"));
const puppeteer = require("puppeteer-core");

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const at = argv.indexOf(name);
  return at >= 0 ? argv[at + 1] : fallback;
};
const build = resolve(argv[0] && !argv[0].startsWith("--") ? argv[0] : join(root, "build"));
const pageDir = join(build, "web/page");
const gameCounts = option("--games", "1,100,1000").split(",").map(Number);
const redraws = Number(option("--redraws", 10));

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(1)} ms`;

const { server, origin } = await servePage(pageDir);
const base = `${origin}/index.html`;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox"],
});
const scratch = mkdtempSync(join(tmpdir(), "driftkey-chart-bench-"));

const chart = readFileSync(join(pageDir, "driftkey-chart.js"));
console.log(
  `== The chart module: driftkey-chart.js ${(chart.length / 1024).toFixed(0)} KB ` +
    `(${(gzipSync(chart, { level: 9 }).length / 1024).toFixed(0)} KB gzipped)`,
);
console.log("== The chart in the page (a history brought in, Your progress opened; %d openings again)", redraws);
for (const games of gameCounts) {
  const path = join(scratch, `history-${games}.jsonl`);
  writeFileSync(path, execFileSync("awk", ["-v", `games=${games}`, "-f", join(root, "bench/stats/history.awk")], { maxBuffer: 1 << 30 }));
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1024, height: 800 });
  await page.goto(base);
  await page.waitForFunction(() => window.driftkey && window.driftkey.frames > 0, { timeout: 10000 });
  await (await page.$("#import")).uploadFile(path);
  await page.waitForFunction(() => document.getElementById("note").textContent !== "", { timeout: 120000 });
  const open = async (drawn) => {
    await page.click("#progress summary");
    await page.waitForFunction((n) => window.driftkey.chartsDrawn > n, { timeout: 120000 }, drawn);
    return page.evaluate(() => [window.driftkey.chartLoadMs, window.driftkey.chartDrawMs]);
  };
  const [loadMs, firstDrawMs] = await open(0);
  const again = [];
  for (let i = 0; i < redraws; ++i) {
    await page.click("#progress summary");  // closed
    again.push((await open(i + 1))[1]);
  }
  const size = statSync(path).size / (1 << 20);
  console.log(
    `${games} games (${size.toFixed(1)} MB): first opening: module ${ms(loadMs)}, chart ${ms(firstDrawMs)}; ` +
      `again: median ${ms(median(again))}, worst ${ms(Math.max(...again))}`,
  );
  await context.close();
}

await browser.close();
server.close();
rmSync(scratch, { recursive: true, force: true });
