// The game in a real browser: the page that `make web` builds, in headless
// Chromium, from a local server and from file://. Its pictures are held
// against the simulator's of the same screen, made here by driftkey-sim;
// keys are typed through the browser's own input, and the speaker is heard
// by the page's analyser.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

import { readIndexedPng } from "./png.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const build = process.env.DRIFTKEY_BUILD || join(root, "build");
const pageDir = join(build, "web/page");
const simulator = join(build, "debug/src/programs/driftkey-sim");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
// The simulator's default start: 1 January 1988.
const startTime = 567993600;

let browser = null;
let server = null;
let base = "";
let scratch = "";

before(async () => {
  assert.ok(existsSync(join(pageDir, "index.html")), `no page in ${pageDir}: run make web`);
  scratch = mkdtempSync(join(tmpdir(), "driftkey-web-"));
  server = http.createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname.replace(/^\/+/, "") || "index.html";
    if (name.includes("..") || !existsSync(join(pageDir, name))) {
      response.writeHead(404).end();
      return;
    }
    const type = name.endsWith(".html") ? "text/html" : "text/javascript";
    response.writeHead(200, { "content-type": type }).end(readFileSync(join(pageDir, name)));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // CI runs as root, where Chromium's sandbox cannot start.
    args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required"],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Opens the page with the query given; resolves once its first frame is
// drawn. errors collects the page's uncaught errors.
async function open(query = "", url = `${base}/index.html`) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(`${url}${query ? "?" + query : ""}`);
  await page.waitForFunction(() => window.driftkey && window.driftkey.frames > 0, { timeout: 10000 });
  return { page, errors };
}

// The canvas as RGB bytes.
async function canvasPicture(page) {
  const picture = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
  });
  return { width: picture.width, height: picture.height, rgb: Buffer.from(picture.rgb, "base64") };
}

// Runs the simulator on a script and returns its exit status and output.
function simulate(script, args = []) {
  const scriptPath = join(scratch, `script-${Math.random().toString(36).slice(2)}.txt`);
  writeFileSync(scriptPath, script);
  try {
    const stdout = execFileSync(simulator, ["--script", scriptPath, "--dir", join(root, "data"), ...args], {
      encoding: "utf8",
      cwd: scratch,
    });
    return { status: 0, stdout };
  } catch (failure) {
    return { status: failure.status, stdout: failure.stdout };
  }
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Waits until the canvas has the size of a graphics mode (the title's stars).
async function graphicsUp(page, height = 480) {
  await page.waitForFunction((h) => document.getElementById("screen").height === h, { timeout: 5000 }, height);
}

// From the welcome notice to the level menu: Enter, any key at the title's
// prompt, Escape to end the warm-up.
async function toLevelMenu(page) {
  await page.keyboard.press("Enter");
  await graphicsUp(page);
  await sleep(1000);
  await page.keyboard.press("KeyX");
  await sleep(800);
  await page.keyboard.press("Escape");
  await sleep(800);
}

// Listens to the speaker through the page's analyser for ms: the wave's
// periods (from one rising edge to the next, in Hz) and each look's peak.
// The cues switch tone every 10 ms or less, too fast for a spectrum to
// tell the tones apart; the square wave's edges tell each period.
function listen(page, ms) {
  return page.evaluate(async (ms) => {
    const analyser = window.driftkey.analyser;
    const wave = new Float32Array(analyser.fftSize);
    const rate = analyser.context.sampleRate;
    const periodsHz = [];
    const looks = [];
    const end = performance.now() + ms;
    while (performance.now() < end) {
      analyser.getFloatTimeDomainData(wave);
      let peak = 0, high = false, lastEdge = -1;
      for (let i = 0; i < wave.length; ++i) {
        peak = Math.max(peak, Math.abs(wave[i]));
        // Edges with some hysteresis: the browser's square wave rings.
        if (!high && wave[i] > 0.02) {
          high = true;
          if (lastEdge >= 0) periodsHz.push(rate / (i - lastEdge));
          lastEdge = i;
        } else if (high && wave[i] < -0.02) {
          high = false;
        }
      }
      looks.push({ at: performance.now(), peak });
      await new Promise((done) => setTimeout(done, 10));
    }
    return { periodsHz, looks };
  }, ms);
}

// One page at a time: each plays in real time, and a page in the background
// would be slowed by the browser.
describe("the page", () => {
  test("loads with no page error and shows its first frame", async () => {
    const { page, errors } = await open();
    const first = await page.evaluate(() => window.driftkey.firstFrameMs);
    assert.ok(first > 0 && first < 5000, `first frame at ${first} ms`);
    const picture = await canvasPicture(page);
    assert.equal(picture.width, 640);
    assert.equal(picture.height, 400);
    assert.ok(picture.rgb.some((v) => v !== 0), "the first frame is not all black");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("loads from file:// as well, from a double click", async () => {
    const { page, errors } = await open("", `file://${pageDir}/index.html`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("shows the welcome notice pixel for pixel as the simulator does, but for the cursor", async () => {
    const shot = join(scratch, "welcome.png");
    simulate(`wait 1s\nshot ${shot}\nstop\n`, ["--time", String(startTime)]);
    const expected = readIndexedPng(shot);
    const { page, errors } = await open(`time=${startTime}`);
    await sleep(1000);
    const actual = await canvasPicture(page);
    assert.equal(actual.width, expected.width);
    assert.equal(actual.height, expected.height);
    // The cursor blinks on its own time: it may differ, and only on the
    // two underline rows of one cell.
    const cells = new Set();
    let elsewhere = 0;
    for (let i = 0; i < expected.width * expected.height; ++i) {
      if (actual.rgb.compare(expected.rgb, i * 3, i * 3 + 3, i * 3, i * 3 + 3) === 0) continue;
      const x = i % expected.width, y = Math.floor(i / expected.width);
      if (y % 16 === 13 || y % 16 === 14) cells.add(`${x >> 3},${y >> 4}`);
      else elsewhere++;
    }
    assert.equal(elsewhere, 0, "pixels differ away from the cursor's rows");
    assert.ok(cells.size <= 1, `the pictures differ in ${cells.size} cells`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("Enter gives the star screen, with stars only in their band", async () => {
    const { page, errors } = await open(`time=${startTime}`);
    await page.keyboard.press("Enter");
    await graphicsUp(page);
    await sleep(500);
    const picture = await canvasPicture(page);
    // The stars twinkle in all colours; the title over them, and its
    // prompt, are white.
    let stars = 0, outside = 0;
    for (let y = 0; y < picture.height; ++y) {
      for (let x = 0; x < picture.width; ++x) {
        const [r, g, b] = picture.rgb.subarray((y * picture.width + x) * 3);
        const black = r === 0 && g === 0 && b === 0, white = r === 255 && g === 255 && b === 255;
        if (black || white) continue;
        // The band: y from 32 to max_y - 21 (see star_field.h).
        if (y >= 32 && y <= picture.height - 1 - 21) stars++;
        else outside++;
      }
    }
    assert.ok(stars > 50, `${stars} coloured star pixels in the band`);
    assert.equal(outside, 0, "coloured pixels outside the band");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("HELP ends through the exit path with the usage text, as in the simulator", async () => {
    const expected = simulate("key Enter\n", ["HELP"]);
    const { page, errors } = await open("args=HELP");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.driftkey.status !== null, { timeout: 5000 });
    const { status, stdout } = await page.evaluate(() => window.driftkey);
    assert.equal(status, expected.status);
    assert.equal(stdout.trimEnd(), expected.stdout.trimEnd());
    assert.match(stdout, /Call format for/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a whole short game typed through the page ends with status 0", async () => {
    const { page, errors } = await open(`time=${startTime}`);
    // The player's own practice file, through the page's file picker.
    const lesson = join(scratch, "short.txt");
    writeFileSync(lesson, "go on\n");
    const picker = await page.$("#file");
    await picker.uploadFile(lesson);
    await page.waitForFunction(() => document.getElementById("note").textContent.includes("SHORT.TXT"));
    await toLevelMenu(page);
    await page.keyboard.press("Digit1");
    await sleep(1100);
    await page.keyboard.type("SHORT.TXT", { delay: 60 });
    await page.keyboard.press("Enter");
    await sleep(2200);
    await page.keyboard.press("Digit2");
    await sleep(2200);
    await page.keyboard.type("go on", { delay: 120 });
    await page.keyboard.press("Enter");
    await sleep(3000);
    await page.keyboard.press("KeyN");
    await page.waitForFunction(() => window.driftkey.status !== null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.driftkey.status), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a wrong key's buzz is heard at its frequency, then silence", async () => {
    const { page, errors } = await open(`time=${startTime}`);
    await toLevelMenu(page);
    await page.keyboard.press("Digit2");
    await sleep(2200);
    // No practice line begins with a Q: the key is wrong, and buzzes low,
    // 300 Hz and 150 Hz by turns (10 ms each, five times).
    const heard = listen(page, 1000);
    await sleep(100);
    await page.keyboard.press("KeyQ");
    const { periodsHz, looks } = await heard;
    const near = (hz) => periodsHz.filter((p) => Math.abs(p - hz) < hz * 0.02).length;
    assert.ok(near(300) >= 5 && near(150) >= 3, `periods heard: ${periodsHz.slice(0, 40).map((p) => p.toFixed(1)).join(" ")}`);
    // After the buzz the wave is flat: the gain is 0 (the oscillator runs on).
    const last = looks[looks.length - 1].at;
    assert.ok(looks.filter((l) => l.at > last - 300).every((l) => l.peak === 0), "the speaker is silent again");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
