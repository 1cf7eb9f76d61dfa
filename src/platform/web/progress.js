// The player's progress in the page: the history the page's program keeps
// (history.jsonl, records/, texts/, the same files as the window's, see
// docs/progress.md), kept in the browser's storage as one value, its chart
// (driftkey-stats' own, from the page's chart module) and tables, its
// download as one bundle file and the upload of one.
//
// A history here is an object of the folder's files by their path in it
// ("history.jsonl", "records/NAME.rec", "texts/HASH") to their bytes.
"use strict";
window.driftkeyProgress = (() => {
  const historyFile = "history.jsonl";
  const utf8 = new TextEncoder();
  const fromUtf8 = new TextDecoder();
  const recordName = /^records\/[A-Za-z0-9._-]+$/;
  const textName = /^[0-9a-f]{64}$/;

  // The history's lines as text, without their empty ones.
  function historyLines(history) {
    const bytes = history[historyFile];
    if (!bytes) return [];
    return fromUtf8.decode(bytes).split("\n").filter((line) => line !== "");
  }
  // The entries of lines, skipping what is not a history line.
  function entriesOf(lines) {
    const entries = [];
    for (const line of lines) {
      try {
        const entry = JSON.parse(line);
        if (entry && entry.format === 1 && typeof entry.when === "string" && !("bundle" in entry)) entries.push(entry);
      } catch { /* a torn line: the others stand */ }
    }
    return entries;
  }
  // A game's identity, as the import of driftkey-stats takes it: its record
  // and its start on the record's clock; without a record, its whole line.
  function identity(line) {
    try {
      const entry = JSON.parse(line);
      if (entry && typeof entry.record === "string" && entry.record !== "") return entry.record + "@" + entry.start_s;
    } catch { /* not JSON: known by its text */ }
    return line;
  }
  // The lines of added that base does not hold yet, in their order.
  function newLines(baseLines, added) {
    const known = new Set(baseLines.map(identity));
    const fresh = [];
    for (const line of added) {
      const id = identity(line);
      if (known.has(id)) continue;
      known.add(id);
      fresh.push(line);
    }
    return fresh;
  }
  // Two histories as one: every file of both (a record or text of one path
  // is the same file, or the longer of a record still being written), and
  // every game of both once, base's first.
  function merge(base, other) {
    const merged = { ...base };
    for (const [path, bytes] of Object.entries(other)) {
      if (path === historyFile) continue;
      if (!(path in merged) || merged[path].length < bytes.length) merged[path] = bytes;
    }
    const lines = historyLines(base);
    const fresh = newLines(lines, historyLines(other));
    if (lines.length + fresh.length > 0) merged[historyFile] = utf8.encode([...lines, ...fresh].join("\n") + "\n");
    return merged;
  }

  // Base64 (RFC 4648, with padding), as a bundle carries bytes.
  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function fromBase64(text) {
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0) return null;
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  async function sha256Hex(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
  }

  // The whole history as one JSON Lines file that driftkey-stats --import
  // reads: the history's lines, then a bundle line for each record and text.
  function bundle(history) {
    const lines = historyLines(history);
    for (const [path, bytes] of Object.entries(history).sort(([a], [b]) => (a < b ? -1 : 1))) {
      if (recordName.test(path)) {
        lines.push(JSON.stringify({ format: 1, bundle: "record", name: path, data: toBase64(bytes) }));
      } else if (path.startsWith("texts/") && textName.test(path.slice(6))) {
        lines.push(JSON.stringify({ format: 1, bundle: "text", name: path.slice(6), data: toBase64(bytes) }));
      }
    }
    return lines.join("\n") + (lines.length ? "\n" : "");
  }
  // A bundle read back into a history of its own, with each line it leaves
  // out named by its number: a line that is not JSON, a bundle line of
  // another format or a name with a folder in it, a text whose bytes do not
  // hash to its name, a record that the history holds with other contents.
  async function readBundle(text, history) {
    const taken = {};
    const games = [];
    const problems = [];
    const lines = text.split(/\r?\n/);
    for (let i = 0; i < lines.length; ++i) {
      const line = lines[i];
      if (line.trim() === "") continue;
      const where = "line " + (i + 1) + ": ";
      let value;
      try { value = JSON.parse(line); } catch { problems.push(where + "not JSON"); continue; }
      if (!value || typeof value !== "object" || value.format !== 1) {
        problems.push(where + "not a history line of format 1");
        continue;
      }
      if (!("bundle" in value)) {
        if (entriesOf([line]).length === 0) problems.push(where + "not a history line");
        else games.push(line);
        continue;
      }
      const bytes = typeof value.data === "string" ? fromBase64(value.data) : null;
      if (bytes === null) { problems.push(where + "its data is not base64"); continue; }
      if (value.bundle === "record" && typeof value.name === "string" && recordName.test(value.name)) {
        const kept = history[value.name];
        if (kept && !(kept.length >= bytes.length && kept.subarray(0, bytes.length).every((b, k) => b === bytes[k]))) {
          problems.push(where + value.name + " is kept here with other contents");
          continue;
        }
        taken[value.name] = bytes;
      } else if (value.bundle === "text" && typeof value.name === "string" && textName.test(value.name)) {
        if ((await sha256Hex(bytes)) !== value.name) {
          problems.push(where + "the text's bytes do not hash to " + value.name);
          continue;
        }
        taken["texts/" + value.name] = bytes;
      } else {
        problems.push(where + "not a record or a text of a plain name");
      }
    }
    if (games.length > 0) taken[historyFile] = utf8.encode(games.join("\n") + "\n");
    return { taken, games: games.length, problems };
  }

  // What driftkey-stats shows of the games: each game's figures, the best of
  // each file and level, every key's and the keys typed for others.
  const levelNames = { 2: "beginner", 3: "touch-typist", 4: "expert" };
  const keyLabel = (key) => (key === "\r" ? "Enter" : key === " " ? "Space" : key);
  function summarise(entry) {
    const drill = entry.kind !== "guided";
    const lines = entry.lines || [];
    let wpm = 0;
    if (drill) {
      wpm = lines.length > 0 ? lines[lines.length - 1].average || 0 : 0;
    } else {
      const measured = lines.filter((l) => l.measured);
      wpm = measured.length ? measured.reduce((sum, l) => sum + l.measured.net_wpm, 0) / measured.length : 0;
    }
    let presses = 0, wrong = 0;
    for (const k of Object.values(entry.keys || {})) { presses += k.presses; wrong += k.wrong; }
    return {
      date: entry.when.slice(0, 16).replace("T", " "),
      file: entry.file, level: drill ? entry.level : 0,
      levelName: drill ? levelNames[entry.level] || String(entry.level) : "guided",
      wpm, accuracy: presses ? (100 * (presses - wrong)) / presses : 0,
      bestBurst: drill ? entry.best_burst || 0 : 0,
    };
  }
  function report(entries) {
    const games = entries.map(summarise);
    const bests = new Map();
    for (const g of games) {
      const key = g.file + "\u0000" + g.level;
      const b = bests.get(key) || { file: g.file, level: g.level, levelName: g.levelName, games: 0, wpm: 0, accuracy: 0, bestBurst: 0 };
      b.games++;
      b.wpm = Math.max(b.wpm, g.wpm);
      b.accuracy = Math.max(b.accuracy, g.accuracy);
      b.bestBurst = Math.max(b.bestBurst, g.bestBurst);
      bests.set(key, b);
    }
    const keys = new Map();
    const swaps = new Map();
    for (const entry of entries) {
      for (const [key, k] of Object.entries(entry.keys || {})) {
        const s = keys.get(key) || { key, presses: 0, wrong: 0, timed: 0, totalMs: 0 };
        s.presses += k.presses;
        s.wrong += k.wrong;
        if (k.timed > 0 && typeof k.mean_ms === "number") { s.timed += k.timed; s.totalMs += k.mean_ms * k.timed; }
        keys.set(key, s);
        for (const [typed, times] of Object.entries(k.instead || {})) {
          const id = typed + "\u0000" + key;
          const p = swaps.get(id) || { typed, expected: key, times: 0 };
          p.times += times;
          swaps.set(id, p);
        }
      }
    }
    const keyList = [...keys.values()].map((s) => ({ ...s, errorsPer100: s.presses ? (100 * s.wrong) / s.presses : 0,
      meanMs: s.timed ? s.totalMs / s.timed : 0 }));
    return {
      games,
      bests: [...bests.values()].sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : a.level - b.level)),
      weakest: keyList.filter((k) => k.wrong > 0)
        .sort((a, b) => b.errorsPer100 - a.errorsPer100 || b.wrong - a.wrong || (a.key < b.key ? -1 : 1)).slice(0, 10),
      swaps: [...swaps.values()].sort((a, b) => b.times - a.times || (a.expected < b.expected ? -1 : 1)).slice(0, 10),
    };
  }

  // The chart of driftkey-stats --chart, drawn by its own code in the
  // page's second module (driftkey-chart.js), which is loaded the first time
  // a chart is wanted: the game's start never waits for it.
  let chartModule = null;
  function loadChart() {
    if (chartModule === null) {
      chartModule = new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = "driftkey-chart.js";
        script.onload = () => createDriftkeyChart().then(resolve, reject);
        script.onerror = () => reject(new Error("driftkey-chart.js did not load"));
        document.head.appendChild(script);
      });
      chartModule.catch(() => { chartModule = null; });  // a later opening tries again
    }
    return chartModule;
  }
  // Draws the chart of history onto canvas at its own size (640x480, the
  // VGA screen's); resolves with the milliseconds the module took to load
  // (0 once loaded) and to draw. The module reads the whole history (about
  // 0.4 ms a game): a history whose file is the very one drawn last (the
  // panel opened again, no game kept since) takes the picture drawn then.
  let lastChart = { bytes: null, image: null };
  async function drawChart(canvas, history) {
    const asked = performance.now();
    const chart = await loadChart();
    const loaded = performance.now();
    const bytes = history[historyFile] || new Uint8Array(0);
    if (lastChart.bytes === bytes) {
      paint(canvas, lastChart.image);
      return { loadMs: loaded - asked, drawMs: performance.now() - loaded };
    }
    const text = chart._malloc(Math.max(1, bytes.length));
    let image;
    try {
      chart.HEAPU8.set(bytes, text);
      image = chart._driftkey_chart(text, bytes.length);
    } finally {
      chart._free(text);
    }
    if (image === 0) throw new Error("the chart could not be drawn");
    // { width, height, rgba, games }: four 32-bit words (a pointer is one).
    const at = image >> 2;
    const width = chart.HEAP32[at], height = chart.HEAP32[at + 1], rgba = chart.HEAPU32[at + 2];
    const pixels = new Uint8ClampedArray(chart.HEAPU8.buffer, rgba, width * height * 4).slice();
    lastChart = { bytes, image: new ImageData(pixels, width, height) };
    paint(canvas, lastChart.image);
    return { loadMs: loaded - asked, drawMs: performance.now() - loaded };
  }
  function paint(canvas, image) {
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext("2d").putImageData(image, 0, 0);
  }

  function table(caption, head, rows) {
    const t = document.createElement("table");
    t.createCaption().textContent = caption;
    const h = t.createTHead().insertRow();
    for (const name of head) h.appendChild(document.createElement("th")).textContent = name;
    const body = t.createTBody();
    for (const row of rows) {
      const r = body.insertRow();
      for (const cell of row) r.insertCell().textContent = cell;
    }
    return t;
  }
  const whole = (n) => String(Math.round(n));
  const percent = (n) => n.toFixed(1) + " %";
  // The chart, then the tables. Resolves once the chart is on its canvas
  // (with drawChart's times), or with null when there is no game to chart.
  function render(container, history) {
    const r = report(entriesOf(historyLines(history)));
    container.replaceChildren();
    if (r.games.length === 0) {
      container.append("No game kept yet: play one, and it is here.");
      return Promise.resolve(null);
    }
    const canvas = document.createElement("canvas");
    canvas.className = "chart";
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", "Speed and accuracy game after game, and the keyboard's errors and slow keys");
    container.append(
      canvas,
      table("The last games", ["when", "file", "level", "WPM", "accuracy", "best burst"],
        r.games.slice(-10).reverse().map((g) => [g.date, g.file, g.levelName, whole(g.wpm), percent(g.accuracy), whole(g.bestBurst)])),
      table("The best ever", ["file", "level", "games", "WPM", "accuracy", "best burst"],
        r.bests.map((b) => [b.file, b.levelName, String(b.games), whole(b.wpm), percent(b.accuracy), whole(b.bestBurst)])),
      table("The weakest keys", ["key", "presses", "wrong", "errors / 100", "mean ms"],
        r.weakest.map((k) => [keyLabel(k.key), String(k.presses), String(k.wrong), k.errorsPer100.toFixed(1), k.timed ? whole(k.meanMs) : "-"])),
      table("Keys typed for others", ["typed", "for", "times"],
        r.swaps.map((s) => [keyLabel(s.typed), keyLabel(s.expected), String(s.times)])),
    );
    return drawChart(canvas, history).catch((error) => {
      const note = document.createElement("p");
      note.textContent = "The chart could not be drawn (" + error.message + ").";
      canvas.replaceWith(note);
      throw error;
    });
  }

  return { historyFile, historyLines, entriesOf, merge, newLines, bundle, readBundle, report, render, toBase64 };
})();
