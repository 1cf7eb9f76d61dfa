// The game in a real browser: the page that `make web` builds, in headless
// Chromium, from a local server and from file://. Its pictures are held
// against the simulator's of the same screen, made here by driftkey-sim;
// keys are typed through the browser's own input, and the speaker is heard
// by the page's analyser.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, truncateSync } from "node:fs";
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

// Opens the page with the query given, in a browser context of its own (so
// that what one page keeps in the browser's storage is not the next one's);
// resolves once its first frame is drawn. errors collects the page's
// uncaught errors. viewport, if given, is set before the page loads.
async function open(query = "", url = `${base}/index.html`, viewport = null) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (viewport) await page.setViewport(viewport);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(`${url}${query ? "?" + query : ""}`);
  await page.waitForFunction(() => window.driftkey && window.driftkey.frames > 0, { timeout: 10000 });
  return { page, errors };
}

// Closes the page and its browser context, with what it kept.
const close = (page) => page.browserContext().close();

// A canvas (the screen's unless another is named) as RGB bytes.
async function canvasPicture(page, selector = "#screen") {
  const picture = await page.evaluate((selector) => {
    const canvas = document.querySelector(selector);
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
  }, selector);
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

// A folder of the test's own for the files it chooses.
const folder = () => mkdtempSync(join(scratch, "files-"));

// Chooses a file through the page's file picker; resolves with the note the
// page gives.
async function choose(page, path) {
  await page.$eval("#note", (note) => { note.textContent = ""; });
  await (await page.$("#file")).uploadFile(path);
  await page.waitForFunction(() => document.getElementById("note").textContent !== "", { timeout: 5000 });
  return page.$eval("#note", (note) => note.textContent);
}

// The DOS names of the player's files the page lists for removing.
const uploadsListed = (page) =>
  page.$$eval("#uploads button", (buttons) => buttons.map((b) => b.textContent.split(" ")[0]));

// The names the level menu's 1 lists, as the game wrote them on the text
// screen: from the welcome notice to the chooser.
async function chooserNames(page) {
  await toLevelMenu(page);
  await page.keyboard.press("Digit1");
  await sleep(1100);
  const stdout = await page.evaluate(() => window.driftkey.stdout);
  const listing = stdout.slice(stdout.lastIndexOf("Press [ENTER] to continue"));
  return listing.split(/\s+/).filter((word) => word.endsWith(".DAT"));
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
    await close(page);
  });

  test("loads from file:// as well, from a double click", async () => {
    const { page, errors } = await open("", `file://${pageDir}/index.html`);
    assert.deepEqual(errors, []);
    await close(page);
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
    await close(page);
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
    await close(page);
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
    await close(page);
  });

  test("a whole short game typed through the page ends with status 0, and Play again starts afresh", async () => {
    const { page, errors } = await open(`time=${startTime}`);
    // The player's own practice file, through the page's file picker.
    const lesson = join(folder(), "short.txt");
    writeFileSync(lesson, "go on\n");
    assert.match(await choose(page, lesson), /short\.txt is on the disk as SHORT\.DAT/);
    await toLevelMenu(page);
    await page.keyboard.press("Digit1");
    await sleep(1100);
    await page.keyboard.type("SHORT.DAT", { delay: 60 });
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
    // Play again: a new program from its welcome notice, keys taken again,
    // the player's file on its disk.
    await page.click("#again");
    await page.waitForFunction(() => window.driftkey.runs === 2 && window.driftkey.stdout.includes("Nowhere, ZZ 00000"),
      { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.driftkey.status), null);
    assert.ok(await page.$eval("#again", (b) => b.hidden), "the button is gone while the game runs");
    assert.ok((await chooserNames(page)).includes("SHORT.DAT"));
    assert.deepEqual(errors, []);
    await close(page);
  });

  test("uploads get DOS names of their own, all .DAT, the level menu lists them, and they outlive a reload", async () => {
    const { page, errors } = await open(`time=${startTime}`);
    const dir = folder();
    // A file's own name where it is a DOS name already and free, else a
    // short one with ~N; the bundled lesson is never replaced.
    const cases = [
      ["my lesson 1.dat", "MYLESS~1.DAT"],
      ["my lesson 2.dat", "MYLESS~2.DAT"],
      ["driftkey.dat", "DRIFTK~1.DAT"],
      ["short.txt", "SHORT.DAT"],
      ["Notes.v2.TXT", "NOTESV~1.DAT"],
    ];
    for (const [name, dos] of cases) {
      writeFileSync(join(dir, name), "go on\n");
      const said = await choose(page, join(dir, name));
      assert.ok(said.startsWith(`${name} is on the disk as ${dos}:`), said);
    }
    // The same file chosen again, edited since: it takes the place of the
    // one before, and the note says so. (A browser's picker tells the page
    // of a file chosen again only if the input was emptied; the test's
    // picker tells it anyway, so the input's emptiness is read here.)
    assert.equal(await page.$eval("#file", (input) => input.value), "");
    writeFileSync(join(dir, "short.txt"), "go on\nand on\n");
    assert.match(await choose(page, join(dir, "short.txt")), /^SHORT\.DAT is replaced by the new short\.txt:/);
    const dosNames = cases.map(([, dos]) => dos);
    assert.deepEqual(await uploadsListed(page), dosNames);

    // A new visit finds them on the disk, where the level menu lists them.
    await page.reload();
    await page.waitForFunction(() => window.driftkey.frames > 0, { timeout: 10000 });
    assert.deepEqual(await uploadsListed(page), dosNames);
    const listed = await chooserNames(page);
    for (const name of [...dosNames, "DRIFTKEY.DAT"]) assert.ok(listed.includes(name), `${name} in ${listed}`);

    // Removed, a file is off the disk and stays off.
    await page.click("#uploads button[title^='Remove MYLESS~2.DAT']");
    await page.waitForFunction(() => document.getElementById("note").textContent === "MYLESS~2.DAT is off the disk.");
    await page.reload();
    await page.waitForFunction(() => window.driftkey.frames > 0, { timeout: 10000 });
    assert.deepEqual(await uploadsListed(page), dosNames.filter((n) => n !== "MYLESS~2.DAT"));
    assert.deepEqual(errors, []);
    await close(page);
  });

  test("where the browser keeps nothing, a file is on the disk for the visit, and the note says so", async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error));
    await page.evaluateOnNewDocument(() => { Object.defineProperty(window, "indexedDB", { value: undefined }); });
    await page.goto(`${base}/index.html?args=HELP`);
    await page.waitForFunction(() => window.driftkey.frames > 0, { timeout: 10000 });
    const lesson = join(folder(), "mine.txt");
    writeFileSync(lesson, "go on\n");
    assert.match(await choose(page, lesson), /as MINE\.DAT: .* for this visit only\.$/);
    // A new game still has it.
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.driftkey.status !== null, { timeout: 5000 });
    await page.click("#again");
    await page.waitForFunction(() => window.driftkey.runs === 2, { timeout: 5000 });
    assert.deepEqual(await uploadsListed(page), ["MINE.DAT"]);
    assert.deepEqual(errors, []);
    await close(page);
  });

  test("a file too large to be a practice file is refused with a note", async () => {
    const { page, errors } = await open();
    // Just over the limit, and a file far too large to read at all (sparse
    // on the disk here).
    for (const [name, bytes, shown] of [["big.txt", (1 << 20) + 1, "1.0 MB"], ["huge.dat", 3 * 2 ** 30, "3.0 GB"]]) {
      const path = join(folder(), name);
      writeFileSync(path, "");
      truncateSync(path, bytes);
      assert.equal(await choose(page, path), `${name} is ${shown}: a practice file is 1 MB at most ` +
        "(the game reads 40 lines of 80 characters). It is not on the disk.");
    }
    assert.deepEqual(await uploadsListed(page), []);
    assert.deepEqual(errors, []);
    await close(page);
  });

  test("?menu passes the welcome notice, the title and the warm-up to the level menu", async () => {
    const { page, errors } = await open(`menu&time=${startTime}`);
    await graphicsUp(page);
    // The title grows and moves for about three seconds before its prompt.
    await sleep(4500);
    await page.keyboard.press("Digit1");
    await page.waitForFunction(() => window.driftkey.stdout.includes("DRIFTKEY.DAT"), { timeout: 3000 });
    assert.deepEqual(errors, []);
    await close(page);
  });

  test("a narrow or touch-only screen is told first that the game needs a keyboard", async () => {
    const cases = [
      [{ width: 390, height: 844, isMobile: true, hasTouch: true }, true],  // a phone
      [{ width: 1024, height: 768, isMobile: true, hasTouch: true }, true],  // a tablet
      [{ width: 500, height: 700 }, true],  // a narrow window
      [{ width: 1000, height: 700 }, false],  // a computer's
    ];
    for (const [viewport, told] of cases) {
      const { page, errors } = await open("", undefined, viewport);
      const seen = await page.evaluate(() => {
        const note = document.getElementById("keyboard");
        return { shown: getComputedStyle(note).display !== "none", first: document.body.firstElementChild === note,
          text: note.textContent };
      });
      assert.equal(seen.shown, told, JSON.stringify(viewport));
      assert.ok(seen.first);
      assert.match(seen.text, /played on a keyboard/);
      assert.deepEqual(errors, []);
      await close(page);
    }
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
    await close(page);
  });

  test("the keyboard chosen on the page is the warm-up's board, as the simulator draws it, and is kept", async () => {
    // The warm-up's board, in the simulator, in two layouts.
    const board = (layout) => {
      const shot = join(scratch, `warm-up-${layout}.png`);
      simulate(`key Enter\nwait 2s\nkey x\nwait 1s\nshot ${shot}\nstop\n`, ["--time", String(startTime), "--layout", layout]);
      return readIndexedPng(shot);
    };
    const german = board("de"), us = board("us");
    // Pixels that differ in the board's part of the screen; the stars
    // twinkle there too, at their own moments.
    const differing = (a, b) => {
      let n = 0;
      for (let y = 170; y < 300; ++y) {
        for (let x = 80; x < 565; ++x) {
          const i = (y * a.width + x) * 3;
          if (a.rgb.compare(b.rgb, i, i + 3, i, i + 3) !== 0) n++;
        }
      }
      return n;
    };
    assert.ok(differing(german, us) > 300, "the two boards differ");

    const { page, errors } = await open(`time=${startTime}`);
    const runs = await page.evaluate(() => window.driftkey.runs);
    await page.select("#layout", "de");
    // A new choice starts the game afresh.
    await page.waitForFunction((r) => window.driftkey.runs === r + 1 && window.driftkey.frames > 0, { timeout: 5000 }, runs);
    await sleep(500);
    await page.keyboard.press("Enter");
    await graphicsUp(page);
    await sleep(1000);
    await page.keyboard.press("KeyX");
    await sleep(800);
    const shown = await canvasPicture(page);
    // Only the twinkling stars set it apart from the German board, not the
    // keys that set the US one apart.
    const fromGerman = differing(shown, german), fromUs = differing(shown, us);
    assert.ok(fromGerman * 4 < fromUs, `the page's board is the German one (${fromGerman} pixels off it, ${fromUs} off the US one)`);
    // The choice outlives a reload.
    await page.reload();
    await page.waitForFunction(() => window.driftkey && window.driftkey.frames > 0, { timeout: 10000 });
    assert.equal(await page.$eval("#layout", (select) => select.value), "de");
    assert.equal(await page.$eval("#emulate", (select) => select.value), "");
    assert.deepEqual(errors, []);
    await close(page);
  });

  test("a layout chosen to practise makes the keys type its characters by their places", async () => {
    const { page, errors } = await open(`time=${startTime}&menu`);
    const runs = await page.evaluate(() => window.driftkey.runs);
    await page.select("#emulate", "dvorak");
    await page.waitForFunction((r) => window.driftkey.runs === r + 1 && window.driftkey.frames > 0, { timeout: 5000 }, runs);
    // ?menu passes to the level menu; 1 lists the files and asks for a name,
    // which is echoed as it is typed. The US keys J, K and L are Dvorak's
    // h, t and n, and Enter is Enter.
    await sleep(2500);
    await page.keyboard.press("Digit1");
    await sleep(1100);
    const before = (await page.evaluate(() => window.driftkey.stdout)).length;
    for (const code of ["KeyJ", "KeyK", "KeyL", "Enter"]) await page.keyboard.press(code);
    await sleep(500);
    // The page takes the text screen's output a line at a time.
    const typed = (await page.evaluate(() => window.driftkey.stdout)).slice(before);
    assert.match(typed, /\? htn\nCannot open file HTN.DAT/);
    assert.equal(await page.$eval("#layout", (select) => select.value), "auto");
    assert.deepEqual(errors, []);
    await close(page);
  });
});

// The player's progress: the page keeps its games as the window does, in the
// browser's storage.
describe("the page's progress", () => {
  // A game of SHORT.DAT ("go on") from the level menu (?menu), to its end
  // report and the program's end: resolves once the game is in the storage.
  async function playShortGame(page, lessonPath) {
    assert.match(await choose(page, lessonPath), /is on the disk as SHORT\.DAT/);
    await sleep(1500);
    await page.keyboard.press("Digit1");
    await sleep(1100);
    await page.keyboard.type("SHORT.DAT", { delay: 60 });
    await page.keyboard.press("Enter");
    await sleep(2200);
    const kept = await page.evaluate(() => window.driftkey.historyKept);
    await page.keyboard.press("Digit2");
    await sleep(2200);
    await page.keyboard.type("gio on", { delay: 120 });
    await page.keyboard.press("Enter");
    // The game is kept as its report is shown, just before the question:
    // an N struck before that (a loaded machine's page running late) would
    // be a key of the drill's, and the question would wait for ever.
    await page.waitForFunction((k) => window.driftkey.historyKept > k, { timeout: 10000 }, kept);
    await page.keyboard.press("KeyN");
    await page.waitForFunction(() => window.driftkey.status !== null, { timeout: 10000 });
  }
  const storedHistory = (page) => page.evaluate(async () => {
    const h = (await driftkeyStorage.get("driftkey.history")) || {};
    return Object.fromEntries(Object.entries(h).map(([path, bytes]) => [path, new TextDecoder().decode(bytes)]));
  });
  const shortLesson = () => {
    const path = join(folder(), "short.txt");
    writeFileSync(path, "go on\n");
    return path;
  };

  test("a game played on the page is in its progress after a reload, with its record and text", async () => {
    const { page, errors } = await open(`menu&time=${startTime}`);
    await playShortGame(page, shortLesson());
    await page.reload();
    await page.waitForFunction(() => window.driftkey.frames > 0, { timeout: 10000 });
    const files = await storedHistory(page);
    const lines = files["history.jsonl"].trim().split("\n").map((l) => JSON.parse(l));
    assert.equal(lines.length, 1);
    const game = lines[0];
    assert.equal(game.where, "page");
    assert.equal(game.file, "SHORT.DAT");
    assert.equal(game.level, 2);
    assert.equal(game.ended, "report");
    assert.equal(game.keys.o.wrong, 1, "the i typed for o is counted");
    assert.deepEqual(game.keys.o.instead, { i: 1 });
    assert.match(files[game.record], /^record 1$/m, "its record is kept beside it");
    assert.equal(files[`texts/${game.text}`], "go on\n");
    // The panel shows it, opened; the chart's module is loaded only then.
    assert.equal(await page.evaluate(() => typeof createDriftkeyChart), "undefined");
    await page.click("#progress summary");
    await page.waitForFunction(() => document.getElementById("tables").textContent !== "", { timeout: 5000 });
    await page.waitForFunction(() => window.driftkey.chartsDrawn === 1, { timeout: 10000 });
    const text = await page.$eval("#tables", (t) => t.textContent);
    assert.match(text, /SHORT\.DAT/);
    assert.match(text, /beginner/);
    assert.match(await page.$eval("#progress summary", (s) => s.textContent), /1 game\)/);
    assert.deepEqual(errors, []);
    await close(page);
  });

  // The page's download, as the browser saves it into dir.
  async function download(page, dir) {
    const cdp = await page.createCDPSession();
    await cdp.send("Page.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
    await page.click("#download");
    const path = join(dir, "driftkey-history.jsonl");
    for (let i = 0; i < 50 && !existsSync(path); ++i) await sleep(100);
    return readFileSync(path, "utf8");
  }
  const stats = join(build, "debug/src/programs/driftkey-stats");
  function runStats(args) {
    try {
      return { status: 0, stdout: execFileSync(stats, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] }) };
    } catch (failure) {
      return { status: failure.status, stdout: failure.stdout, stderr: failure.stderr };
    }
  }

  test("the download is a bundle driftkey-stats imports, once however often, with its record", async () => {
    const { page, errors } = await open(`menu&time=${startTime}`);
    await page.click("#progress summary");
    await playShortGame(page, shortLesson());
    const dir = folder();
    const bundle = await download(page, dir);
    const parts = bundle.trim().split("\n").map((l) => JSON.parse(l));
    const games = parts.filter((p) => !p.bundle);
    assert.equal(games.length, 1);
    assert.deepEqual(parts.filter((p) => p.bundle === "record").map((p) => p.name), [games[0].record]);
    // Every text the run opened (the default lesson and SHORT.DAT), once.
    assert.deepEqual(parts.filter((p) => p.bundle === "text").map((p) => p.name).sort(),
      [...new Set(Object.values(games[0].files))].sort());
    const history = join(dir, "history");
    const bundlePath = join(dir, "driftkey-history.jsonl");
    for (let i = 0; i < 2; ++i) assert.equal(runStats(["--history", history, "--import", bundlePath]).status, 0);
    const lines = readFileSync(join(history, "history.jsonl"), "utf8").trim().split("\n");
    assert.equal(lines.length, 1, "imported twice, the game is kept once");
    assert.equal(JSON.parse(lines[0]).where, "page");
    assert.match(readFileSync(join(history, JSON.parse(lines[0]).record), "utf8"), /^record 1$/m);
    const report = runStats(["--history", history]);
    assert.equal(report.status, 0, report.stderr);
    assert.match(report.stdout, /SHORT\.DAT/);
    // The page's disk holds the whole lesson set, which the chooser listed:
    // the replay lists the same names and proves the game.
    assert.ok(games[0].listed.some((l) => l.names.length > 2), JSON.stringify(games[0].listed));
    const verified = runStats(["--history", history, "--verify"]);
    assert.equal(verified.status, 0, `${verified.stdout}${verified.stderr}`);
    assert.match(verified.stdout, /1 of 1 history lines reproduced/);
    // The panel's chart is driftkey-stats' of the same history, pixel for pixel.
    await page.waitForFunction(() => window.driftkey.chartsDrawn > 0, { timeout: 10000 });
    const chartPath = join(dir, "chart.png");
    const charted = runStats(["--history", history, "--chart", chartPath]);
    assert.equal(charted.status, 0, charted.stderr);
    const native = readIndexedPng(chartPath);
    const shown = await canvasPicture(page, "#tables canvas.chart");
    assert.deepEqual([shown.width, shown.height], [640, 480]);
    assert.deepEqual([native.width, native.height], [640, 480]);
    assert.ok(shown.rgb.equals(native.rgb), "the page's chart differs from driftkey-stats --chart");
    assert.deepEqual(errors, []);
    await close(page);

    // Brought into a page of its own twice: the game once; a line that is
    // not one is named and left out.
    const other = await open(`time=${startTime}`);
    const upload = async (path) => {
      await other.page.$eval("#note", (note) => { note.textContent = ""; });
      await (await other.page.$("#import")).uploadFile(path);
      await other.page.waitForFunction(() => document.getElementById("note").textContent !== "", { timeout: 5000 });
      return other.page.$eval("#note", (note) => note.textContent);
    };
    assert.match(await upload(bundlePath), /1 game taken in, 0 known already\.$/);
    const spoiled = join(dir, "spoiled.jsonl");
    writeFileSync(spoiled, bundle + "{not json\n");
    assert.ok((await upload(spoiled)).endsWith(
      `0 games taken in, 1 known already; left out: line ${parts.length + 1}: not JSON.`));
    const kept = await storedHistory(other.page);
    assert.equal(kept["history.jsonl"].trim().split("\n").length, 1);
    assert.ok(Object.keys(kept).some((path) => path.startsWith("records/")));
    await other.page.click("#progress summary");
    await other.page.waitForFunction(() => document.getElementById("tables").textContent !== "", { timeout: 5000 });
    assert.match(await other.page.$eval("#tables", (t) => t.textContent), /SHORT\.DAT/);
    assert.deepEqual(other.errors, []);
    await close(other.page);
  });

  test("Practise my weak keys puts a lesson of them on the disk, which the chooser lists and a game plays", async () => {
    const { page, errors } = await open(`menu&time=${startTime}`);
    const weakNote = async () => {
      await page.$eval("#note", (note) => { note.textContent = ""; });
      await page.click("#weak");
      await page.waitForFunction(() => document.getElementById("note").textContent !== "", { timeout: 5000 });
      return page.$eval("#note", (note) => note.textContent);
    };
    await page.click("#progress summary");
    assert.match(await weakNote(), /No game is kept yet/);
    await playShortGame(page, shortLesson());
    assert.match(await weakNote(), /^WEAK\.DAT drills your weakest keys/);
    const lesson = await page.evaluate(async () => {
      const uploads = await driftkeyStorage.get("driftkey.uploads");
      return new TextDecoder().decode(uploads.find((u) => u.name === "WEAK.DAT").bytes);
    });
    const practice = lesson.split(/\r?\n/).filter((l) => l !== "" && !l.startsWith(";"));
    assert.ok(practice.length >= 2, lesson);
    assert.ok(practice[0].includes("o"), "the first line drills the key typed wrong");
    // The next game's chooser lists it, and a game of it plays its line.
    await page.click("#again");
    await page.waitForFunction(() => window.driftkey.runs === 2 && window.driftkey.frames > 0, { timeout: 5000 });
    await sleep(1500);
    await page.keyboard.press("Digit1");
    await sleep(1100);
    const stdout = await page.evaluate(() => window.driftkey.stdout);
    assert.ok(stdout.slice(stdout.lastIndexOf("Press [ENTER] to continue")).includes("WEAK.DAT"));
    await page.keyboard.type("WEAK.DAT", { delay: 60 });
    await page.keyboard.press("Enter");
    await sleep(2200);
    const kept = await page.evaluate(() => window.driftkey.historyKept);
    await page.keyboard.press("Digit2");
    await sleep(2200);
    await page.keyboard.type(practice[0].slice(0, 12), { delay: 100 });
    await page.keyboard.press("Escape");
    await page.waitForFunction((k) => window.driftkey.historyKept > k, { timeout: 10000 }, kept);
    const games = (await storedHistory(page))["history.jsonl"].trim().split("\n").map((l) => JSON.parse(l));
    const weak = games[games.length - 1];
    assert.equal(weak.file, "WEAK.DAT");
    assert.equal(weak.ended, "escape");
    const presses = Object.values(weak.keys).reduce((sum, k) => sum + k.presses, 0);
    const wrong = Object.values(weak.keys).reduce((sum, k) => sum + k.wrong, 0);
    assert.equal(presses, 12);
    assert.equal(wrong, 0, "the keys typed are the lesson's own line");
    assert.deepEqual(errors, []);
    await close(page);
  });
});
