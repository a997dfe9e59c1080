// The designer page in a real browser against the real `lpda serve`: what a builder types,
// sees, switches and takes away, compared with what lpda's command line prints.
//   LPDA=build/bin/lpda LPDA_WEB_MODULES=.../node_modules node web/tests/browser.mjs
// With LPDA_WINE_LPDA (harness.mjs) the server is the Windows lpda.exe under wine, and what it
// answers is compared with the Linux lpda of LPDA. Exit status 77 (skipped) without a browser.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import {
  browserAvailable,
  cutListShown,
  launchBrowser,
  lpda,
  require,
  runLpda,
  startServer,
  startServerWithEndlessNec2c,
  stopServer,
  underWine,
  wineNec2cProcesses,
} from "./harness.mjs";

if (!browserAvailable()) {
  console.log("no chromium: the browser tests are skipped");
  process.exit(77);
}

const server = await startServer();
const browser = await launchBrowser();
const results = [];

async function test(name, body) {
  const context = await browser.newContext({ acceptDownloads: true, locale: "en-GB" });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  // A refused design's 422 is an answer the page shows, not a fault of the page.
  page.on("console", (message) => {
    if (message.type() === "error" && !/status of 422/.test(message.text())) problems.push(message.text());
  });
  try {
    await body(page, context, problems);
    results.push([name, null]);
    console.log(`ok - ${name}`);
  } catch (error) {
    results.push([name, error]);
    console.log(`not ok - ${name}\n${String(error.stack ?? error).replace(/^/gm, "    ")}`);
  } finally {
    await context.close();
  }
}

/// Types into the field as a user does and waits for the page's answer.
async function type(page, field, text) {
  await page.fill(`#field-${field}`, "");
  await page.type(`#field-${field}`, text);
  await page.waitForFunction(() => !window.lpda.pending);
}

async function settled(page) {
  await page.waitForFunction(() => window.lpda && !window.lpda.pending && (window.lpda.table || window.lpda.refusal));
}

/// The server's figures against the Linux lpda's: the same program gives the same bits; the
/// Windows build's maths library may round the last bit of a double otherwise (a hypot, a
/// logarithm), so under wine numbers agree to 1e-12 of their size.
function assertSameFigures(actual, expected, message) {
  if (!underWine) return assert.deepEqual(actual, expected, message);
  const near = (a, b, where) => {
    if (typeof a === "number" && typeof b === "number") {
      assert.ok(Math.abs(a - b) <= 1e-12 * Math.max(Math.abs(a), Math.abs(b)), `${message ?? ""} ${where}: ${a} against ${b}`);
    } else if (a !== null && b !== null && typeof a === "object" && typeof b === "object") {
      assert.deepEqual(Object.keys(a), Object.keys(b), `${message ?? ""} ${where}`);
      for (const key of Object.keys(a)) near(a[key], b[key], `${where}.${key}`);
    } else {
      assert.deepEqual(a, b, `${message ?? ""} ${where}`);
    }
  };
  near(actual, expected, "");
}

const design14to30 = ["--lower", "14", "--upper", "30", "--factor", ".9"];

await test("a typed band shows the cut list of lpda table", async (page, _context, problems) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "lower", "14");
  await type(page, "upper", "30");
  await type(page, "factor", "0.9");
  const shown = await page.evaluate(() => window.lpda.table);
  const expected = JSON.parse(await runLpda(["table", "--json", ...design14to30]));
  assertSameFigures(shown, expected);
  // The rows show lpda's lengths as its table rounds them.
  const rows = await page.$$eval("#cut-list tbody tr", (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
  assert.equal(rows.length, expected.elements.length);
  expected.elements.forEach((element, index) => {
    assert.equal(rows[index][0], String(element.element));
    assert.equal(rows[index][2], element.full_length_cm.toFixed(1));
    assert.equal(rows[index][4], element.position_cm.toFixed(1));
  });
  const text = await page.textContent("#figures");
  assert.match(text, new RegExp(`${expected.header.boom_length_cm.toFixed(1)} cm`));
  assert.match(text, /lpdacalc's table estimate/);
  // Drawn to scale: one line per element, the boom as long as the boom.
  assert.equal(await page.locator("#top-view line.element").count(), expected.elements.length);
  const boomEnd = Number(await page.getAttribute("#top-view line.boom", "x2"));
  assert.ok(Math.abs(boomEnd - expected.header.boom_length_cm) < 1e-6);
  assert.deepEqual(problems, []);
  // The address holds the design: a copied link opens the same antenna.
  const copied = await page.context().newPage();
  await copied.goto(page.url());
  await cutListShown(copied);
  assertSameFigures(await copied.evaluate(() => window.lpda.table), expected);
  await copied.close();
});

await test("a refused input says lpda's refusal beside its field", async (page) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "factor", "1.3");
  assert.match(await page.textContent("#field-factor-message"), /the shortening factor is at most \.989/);
  assert.equal(await page.getAttribute("#field-factor", "aria-invalid"), "true");
  await type(page, "lower", "abc");
  assert.equal(await page.textContent("#field-lower-message"), "Give a number here.");
  await type(page, "lower", "144");
  await type(page, "factor", "0.93");
  assert.equal(await page.textContent("#field-factor-message"), "");
});

await test("the files taken away are lpda's bytes", async (page) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "lower", "14");
  await type(page, "upper", "30");
  await type(page, "factor", "0.9");
  await page.selectOption("#field-ground", "average");
  await type(page, "heightM", "15");
  // The page's outputs are those of its document, design.lpda, which they name.
  const designPath = join(mkdtempSync(join(tmpdir(), "lpda-files-")), "design.lpda");
  const files = [
    ["design.lpda", null],
    ["design.nec", ["nec", designPath]],
    ["cut-list.csv", ["table", "--csv", designPath]],
  ];
  for (const [name, command] of files) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(`button[data-file="${name}"]`)]);
    assert.equal(download.suggestedFilename(), name);
    const bytes = readFileSync(await download.path(), "utf8");
    if (command) {
      assert.equal(bytes, await runLpda(command), name);
    } else {
      const document = JSON.parse(bytes);
      assert.deepEqual(document.bands, [{ lower_mhz: 14, upper_mhz: 30 }]);
      assert.deepEqual(document.ground, { kind: "average", height_m: 15 });
      writeFileSync(designPath, bytes);
    }
  }
});

await test("the build sheet taken away reads as lpda sheet's; no data set of a carrel design", async (page) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "factor", "0.95");
  await type(page, "spacing", "0.1805");
  const folder = mkdtempSync(join(tmpdir(), "lpda-sheet-"));
  try {
    const [designFile] = await Promise.all([page.waitForEvent("download"), page.click('button[data-file="design.lpda"]')]);
    writeFileSync(join(folder, "design.lpda"), readFileSync(await designFile.path()));
    const [sheet] = await Promise.all([
      page.waitForEvent("download", { timeout: 120_000 }),
      page.click('button[data-file="design.pdf"]'),
    ]);
    assert.equal(sheet.suggestedFilename(), "design.pdf");
    const shown = execFileSync("pdftotext", ["-layout", await sheet.path(), "-"], { encoding: "utf8" });
    // The same command in the folder of the design file, as the sheet's footer names it.
    execFileSync(lpda, ["sheet", "design.lpda", "-o", "design.pdf"], { cwd: folder, stdio: "ignore" });
    const printed = execFileSync("pdftotext", ["-layout", join(folder, "design.pdf"), "-"], { encoding: "utf8" });
    assert.equal(shown, printed);
    assert.match(shown, /made by: lpda sheet design\.lpda -o design\.pdf/);
    assert.equal(shown.split("\f").filter((pageText) => pageText.trim()).length, 2, "page 2 of the simulation");
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  await page.selectOption("#field-series", "carrel");
  await page.waitForFunction(() => !window.lpda.pending);
  await page.click('button[data-file="DESIGN.DAT"]');
  await page.waitForFunction(() => document.getElementById("take-away-message").textContent !== "");
  assert.match(await page.textContent("#take-away-message"), /a carrel design is no data set lpdacalc can compute/);
});

await test("the sample simulated: the charts' data is lpda simulate's CSV", async (page, _context, problems) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "factor", "0.95");
  await type(page, "spacing", "0.1805");
  await page.click("#simulate-start");
  await page.waitForFunction(() => window.lpda.simulation && !window.lpda.simulating, null, { timeout: 120_000 });
  const shown = await page.evaluate(() => window.lpda.simulation.frequencies);
  const csv = (await runLpda(["simulate", "--csv", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing", ".1805"]))
    .trim()
    .split("\n");
  const columns = csv[0].split(",");
  assert.equal(shown.length, csv.length - 1);
  csv.slice(1).forEach((line, index) => {
    const fields = line.split(",");
    for (const name of ["frequency_mhz", "r_ohm", "x_ohm", "gain_dbi", "front_to_back_db"]) {
      const column = columns.indexOf(name);
      assert.ok(Math.abs(Number(fields[column]) - shown[index][name]) < 0.006, `${name} at ${fields[0]} MHz`);
    }
  });
  // Four charts and a Smith chart with a point per frequency.
  assert.equal(await page.locator("#charts .uplot").count(), 4);
  assert.equal(await page.locator("#smith circle.smith-point").count(), shown.length);
  assert.equal(await page.textContent("#simulate-status"), "Done.");
  assert.deepEqual(problems, []);
});

/// Picks the frequency by typing it, waits for the pattern and returns what the page was given.
async function patternAt(page, mhz) {
  await page.fill("#pattern-mhz", mhz);
  await page.click("#pattern-show");
  await page.waitForFunction(() => window.lpda.pattern && !window.lpda.patternPending, null, { timeout: 60_000 });
  return page.evaluate(() => window.lpda.pattern);
}

/// The cuts the page was given against those `lpda simulate --at MHZ --json` prints.
function assertCutsOfLpda(shown, printed, name) {
  for (const key of Object.keys(printed)) assertSameFigures(shown[key], printed[key], `${name}: ${key}`);
}

const sample = ["--lower", "144", "--upper", "146", "--factor", ".95", "--spacing", ".1805"];

await test("145.5 MHz picked on the sample: its pattern is lpda simulate --at's, in 3-D too", async (page, _context, problems) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "factor", "0.95");
  await type(page, "spacing", "0.1805");
  const shown = await patternAt(page, "145.5");
  const printed = JSON.parse(await runLpda(["simulate", "--json", ...sample, "--at", "145.5"])).patterns[0];
  assertCutsOfLpda(shown, printed, "free space");
  assert.equal(shown.sphere.length, 37 * 73);
  // The azimuth cut drawn, the vertical cut only over ground, the sphere in 3-D with its antenna.
  assert.equal(await page.isVisible("#pattern-azimuth .polar-curve"), true);
  assert.equal(await page.isHidden("#pattern-elevation-figure"), true);
  await page.waitForSelector("#pattern-3d-canvas");
  assert.match(await page.getAttribute("#pattern-3d-canvas", "aria-label"), /145\.500 MHz/);
  // Hover shows lpda's value of the point under the pointer: forward is up.
  await page.locator("#pattern-azimuth").scrollIntoViewIfNeeded();
  const box = await page.locator("#pattern-azimuth").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height * 0.1);
  const forward = printed.azimuth.find((p) => p.phi_deg === 0).gain_dbi;
  assert.match(await page.textContent("#pattern-readout"), new RegExp(`azimuth 0°, ${forward.toFixed(2)} dBi`));
  // The keyboard turns the picture.
  const before = await page.getAttribute("#pattern-3d-canvas", "aria-label");
  await page.focus("#pattern-3d-canvas");
  await page.keyboard.press("ArrowLeft");
  assert.notEqual(await page.getAttribute("#pattern-3d-canvas", "aria-label"), before);
  // Clicking a point of a chart picks its frequency.
  await page.click("#simulate-start");
  await page.waitForFunction(() => window.lpda.simulation && !window.lpda.simulating, null, { timeout: 120_000 });
  await page.locator("#chart-swr .u-over").scrollIntoViewIfNeeded();
  const over = await page.locator("#chart-swr .u-over").boundingBox();
  await page.mouse.click(over.x + over.width * 0.25, over.y + over.height / 2);
  await page.waitForFunction(() => !window.lpda.patternPending && window.lpda.pattern.frequency_mhz !== 145.5, null, { timeout: 60_000 });
  // The frequency under the pointer, a quarter of the chart's width into the band.
  const picked = await page.evaluate(() => window.lpda.pattern.frequency_mhz);
  assert.ok(picked > 144.2 && picked < 145, `picked ${picked} MHz`);
  assert.equal(Number(await page.inputValue("#pattern-mhz")), picked);
  assert.deepEqual(problems, []);
});

await test("over ground the pattern has its vertical cut, as lpda simulate --at's", async (page, _context, problems) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "factor", "0.95");
  await type(page, "spacing", "0.1805");
  await page.selectOption("#field-ground", "average");
  await type(page, "heightM", "10");
  const shown = await patternAt(page, "145.5");
  const printed = JSON.parse(
    await runLpda(["simulate", "--json", ...sample, "--ground", "average", "--height", "10", "--at", "145.5"]),
  ).patterns[0];
  assert.ok(printed.elevation.length > 0);
  assertCutsOfLpda(shown, printed, "over ground");
  assert.equal(shown.sphere.length, 19 * 73);
  assert.equal(await page.isVisible("#pattern-elevation .polar-curve"), true);
  // A frequency outside the band is refused in lpda's words.
  await page.fill("#pattern-mhz", "150");
  await page.click("#pattern-show");
  await page.waitForFunction(() => !window.lpda.patternPending);
  assert.match(await page.textContent("#pattern-status"), /from 144 to 146 MHz, not 150/);
  assert.deepEqual(problems, []);
});

await test("a dropped .s1p is laid over the SWR and the Smith chart as --measured lays it", async (page, _context, problems) => {
  await page.goto(server.address);
  await cutListShown(page);
  await type(page, "factor", "0.95");
  await type(page, "spacing", "0.1805");
  const vna = new URL("../../docs/ini-vna.s1p", import.meta.url).pathname;
  await page.setInputFiles("#measured-file", vna);
  await page.waitForFunction(() => window.lpda.simulation?.measured?.length && !window.lpda.simulating, null, { timeout: 120_000 });
  const expected = JSON.parse(
    await runLpda(["simulate", "--json", "--lower", "144", "--upper", "146", "--factor", ".95", "--spacing", ".1805", "--measured", vna]),
  ).measured;
  assertSameFigures(await page.evaluate(() => window.lpda.simulation.measured), expected);
  assert.equal(await page.locator("#smith polyline.smith-measured").count(), 1);
  assert.match(await page.textContent("#chart-swr"), /measured/);
  // A file lpda refuses: its words, and nothing simulated.
  const folder = mkdtempSync(join(tmpdir(), "lpda-browser-"));
  writeFileSync(join(folder, "broken.s1p"), "# MHZ S RI R 50\n145 0.1\n");
  await page.setInputFiles("#measured-file", join(folder, "broken.s1p"));
  await page.waitForFunction(() => /broken\.s1p: /.test(document.getElementById("simulate-status").textContent));
  rmSync(folder, { recursive: true, force: true });
  assert.deepEqual(problems, []);
});

await test("Cancel ends the runs at once, and no nec2c is left", async () => {
  const endless = await startServerWithEndlessNec2c();
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(endless.server.address);
    await cutListShown(page);
    await page.click("#simulate-start");
    await page.waitForFunction(() => /frequencies/.test(document.getElementById("simulate-status").textContent));
    await nec2cStarted(endless);
    await page.click("#simulate-cancel");
    await page.waitForFunction(() => !window.lpda.simulating);
    assert.equal(await page.textContent("#simulate-status"), "Cancelled.");
    await noNec2cLeft(endless);
  } finally {
    await context.close();
    await endless.close();
  }
});

async function nec2cStarted(endless) {
  for (let attempt = 0; attempt < 250 && !endless.started(); ++attempt) await new Promise((r) => setTimeout(r, 40));
  assert.ok(endless.started(), "no nec2c started");
}

async function noNec2cLeft(endless) {
  for (let attempt = 0; attempt < 50 && endless.running().length > 0; ++attempt) await new Promise((r) => setTimeout(r, 40));
  assert.deepEqual(endless.running(), [], "nec2c left running after Cancel");
}

/// The search's own fields: the sample's band with a small search of lpda optimise.
async function smallSearch(page) {
  await page.selectOption("#search-series", "classic");
  for (const [field, value] of [["tau_min", "0.85"], ["tau_max", "0.9"], ["sigma_min", "0.1"], ["sigma_max", "0.15"], ["grid", "2"], ["starts", "1"]]) {
    await page.fill(`#search-${field}`, value);
  }
}

await test("a small search fills the map with lpda optimise's designs, and its winner goes into the form", async (page, _context, problems) => {
  await page.goto(server.address);
  await cutListShown(page);
  await smallSearch(page);
  // The document the page sends is the design file lpda optimise is given.
  let sent = "";
  page.on("request", (request) => {
    if (request.url().includes("/api/search")) sent = request.postData() ?? "";
  });
  await page.click("#search-start");
  await page.waitForFunction(() => window.lpdaSearch.result && !window.lpdaSearch.running, null, { timeout: 120_000 });
  const result = await page.evaluate(() => window.lpdaSearch.result);
  const folder = mkdtempSync(join(tmpdir(), "lpda-browser-"));
  writeFileSync(join(folder, "search.lpda"), sent);
  const printed = JSON.parse(await runLpda(["optimise", join(folder, "search.lpda"), "--grid", "2", "--starts", "1", "--json"]));
  rmSync(folder, { recursive: true, force: true });
  assert.equal(JSON.parse(sent).optimise.series, "classic");
  delete result.search.seconds;
  delete printed.search.seconds;
  assertSameFigures(result, printed);
  // Searched as lpda optimise searches by default: behind a matched load, the feeder its own.
  assert.deepEqual(JSON.parse(sent).termination, { kind: "resistor" });
  const plain = JSON.parse(
    await runLpda(["optimise", "--lower", "144", "--upper", "146", "--series", "classic", "--tau", "0.85:0.9", "--sigma", "0.1:0.15", "--grid", "2", "--starts", "1", "--json"]),
  );
  assertSameFigures([result.winner, result.evaluated, result.space], [plain.winner, plain.evaluated, plain.space]);
  // Every design on the map, those that break a constraint marked, the map named for screen readers.
  const built = printed.evaluated.filter((d) => d.figures.built);
  assert.equal(await page.locator("#search-map circle.search-point").count(), built.length);
  assert.equal(await page.locator("#search-map circle.search-breaks").count(), built.filter((d) => d.violation > 0).length);
  assert.match(await page.textContent("#search-map-title"), new RegExp(`${printed.evaluated.length} designs`));
  assert.match(await page.textContent("#search-best"), printed.goal_met ? /goal met/ : /the closest/);
  assert.equal(await page.textContent("#search-notes"), printed.notes.join(" "));
  await page.click("#search-use");
  await page.waitForFunction(() => !window.lpda.pending);
  // τ and σ as the search rounds them, to 1e-4.
  const tau = Number(printed.winner.variables.tau.toFixed(4));
  const sigma = Number(printed.winner.variables.sigma.toFixed(4));
  assert.equal(await page.inputValue("#field-factor"), String(tau));
  assert.equal(await page.inputValue("#field-spacing"), String(sigma));
  const table = await page.evaluate(() => window.lpda.table);
  const expected = JSON.parse(await runLpda(["table", "--json", "--lower", "144", "--upper", "146", "--factor", String(tau), "--spacing", String(sigma)]));
  assertSameFigures(table.elements, expected.elements);
  assert.deepEqual(problems, []);
});

/// What a design of the search's fine check says of each frequency, from a simulation's figures.
function fineFigures(frequencies, keys) {
  return frequencies.map((figures) => Object.fromEntries(keys.map((key) => [key, figures[key]])));
}

await test("the search's winner used and simulated gives the search's fine check, behind a load and a stub", async (page, _context, problems) => {
  await page.goto(server.address);
  await cutListShown(page);
  await smallSearch(page);
  assert.equal(await page.inputValue("#search-termination"), "resistor");
  for (const termination of ["resistor", "short"]) {
    await page.selectOption("#search-termination", termination);
    await page.click("#search-start");
    await page.waitForFunction(() => window.lpdaSearch.result && !window.lpdaSearch.running, null, { timeout: 120_000 });
    const result = await page.evaluate(() => window.lpdaSearch.result);
    const winner = result.winner.variables;
    await page.click("#search-use");
    await page.waitForFunction(() => !window.lpda.pending);
    // The feeder and the stub to 0.1, as the search rounds them; behind a load the default line.
    const feeder = String(Number(winner.feeder_ohm.toFixed(1)));
    const line = termination === "short" ? String(Number(winner.stub_cm.toFixed(1))) : "";
    assert.equal(await page.inputValue("#field-termination"), termination);
    assert.equal(await page.inputValue("#field-feederOhm"), feeder);
    assert.equal(await page.inputValue("#field-lineCm"), line);
    const address = new URLSearchParams(new URL(page.url()).hash.replace(/^#[^&]*&/, ""));
    assert.deepEqual([address.get("feederOhm"), address.get("termination"), address.get("lineCm")], [feeder, termination, line]);
    // Simulated on the fine check's points: the search's figures of its winner.
    await type(page, "points", String(result.search.fine_points));
    await page.evaluate(() => (window.lpda.simulation = undefined));
    await page.click("#simulate-start");
    await page.waitForFunction(() => window.lpda.simulation && !window.lpda.simulating, null, { timeout: 120_000 });
    const simulated = await page.evaluate(() => window.lpda.simulation.frequencies);
    assert.deepEqual(fineFigures(simulated, Object.keys(result.fine_sweep[0])), result.fine_sweep, termination);
  }
  assert.deepEqual(problems, []);
});

await test("the boom line and the stub refused as lpda refuses them, beside their fields", async (page) => {
  await page.goto(server.address);
  await cutListShown(page);
  for (const [field, text, refusal] of [
    ["feederOhm", "-5", /the feeder impedance must be positive, not -5 ohm/],
    ["lineCm", "0", /the stub must be longer than 0, not 0 m/],
  ]) {
    await type(page, field, text);
    assert.match(await page.textContent(`#field-${field}-message`), refusal);
    assert.equal(await page.getAttribute(`#field-${field}`, "aria-invalid"), "true");
    await type(page, field, "");
    assert.equal(await page.textContent(`#field-${field}-message`), "");
  }
  await type(page, "lineCm", "x");
  assert.equal(await page.textContent("#field-lineCm-message"), "Give a number here.");
});

await test("Cancel ends a search's runs at once, and no nec2c is left", async () => {
  const endless = await startServerWithEndlessNec2c();
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(endless.server.address);
    await cutListShown(page);
    await smallSearch(page);
    await page.click("#search-start");
    await nec2cStarted(endless);
    await page.click("#search-cancel");
    await page.waitForFunction(() => !window.lpdaSearch.running);
    assert.equal(await page.textContent("#search-status"), "Cancelled.");
    await noNec2cLeft(endless);
  } finally {
    await context.close();
    await endless.close();
  }
});

await test("German from the browser's language and from the switch", async (_page, context) => {
  const german = await browser.newContext({ locale: "de-DE" });
  const page = await german.newPage();
  await page.goto(server.address);
  await cutListShown(page);
  assert.equal(await page.textContent("h1"), "LPDA-Entwurf");
  assert.equal(await page.getAttribute("html", "lang"), "de");
  assert.match(await page.textContent("label[for=field-lower]"), /untere Grenzfrequenz|Grenzfrequenz/);
  await page.selectOption("#language", "en");
  await page.waitForFunction(() => document.querySelector("h1").textContent === "LPDA designer");
  await german.close();
  void context;
});

/// A number as C's "%.*f" writes it: the double's exact value (from its bits) rounded, an exact
/// tie to the even neighbour.
function printfFixed(value, places) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  const bits = view.getBigUint64(0);
  const biased = Number((bits >> 52n) & 0x7ffn);
  let mantissa = bits & ((1n << 52n) - 1n);
  if (biased !== 0) mantissa |= 1n << 52n;
  const power = biased === 0 ? -1074 : biased - 1075;
  let numerator = mantissa * 10n ** BigInt(places);
  let denominator = 1n;
  if (power >= 0) numerator <<= BigInt(power);
  else denominator <<= BigInt(-power);
  let rounded = numerator / denominator;
  const twice = 2n * (numerator - rounded * denominator);
  if (twice > denominator || (twice === denominator && rounded % 2n === 1n)) rounded += 1n;
  const digits = rounded.toString().padStart(places + 1, "0");
  const text = places === 0 ? digits : `${digits.slice(0, -places)}.${digits.slice(-places)}`;
  return (bits >> 63n === 1n ? "-" : "") + text;
}

await test("numbers are written as lpda writes them (C's %.*f), in English and German", async (page) => {
  await page.goto(server.address);
  await cutListShown(page);
  // Exact ties (to the even neighbour), near-ties that are not (1.005 is below its tie), signs
  // of zero, carries, the ends of a double's range, and a spread of magnitudes from a fixed seed.
  const values = [0, -0, 0.5, 1.5, 2.5, -1.5, -2.5, 0.125, 0.375, 12.25, 12.35, 1.005, 2.675, 1.0049999, -0.004, -0.005, 0.045,
    9.995, 99.95, 0.999, 9.9999999, 123456.789, 1e20, 1e-7, 5e-324, 0.1 + 0.2, 144.000001, 1 / 3, 2 / 3, Number.MAX_SAFE_INTEGER];
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let i = 0; i < 3000; ++i) values.push((next() - 0.3) * 10 ** Math.floor(next() * 16 - 6));
  // Halves of every kind, as lengths in cm come out of float arithmetic.
  for (let i = 0; i < 400; ++i) values.push(Math.fround(i / 8 + 100 * next()));
  for (const [language, heading, comma] of [["en", "LPDA designer", "."], ["de", "LPDA-Entwurf", ","]]) {
    await page.selectOption("#language", language);
    await page.waitForFunction((text) => document.querySelector("h1").textContent === text, heading);
    const written = await page.evaluate((values) => values.map((value) => [0, 1, 2, 4, 6].map((places) => window.lpda.numberText(value, places))), values);
    const wrong = [];
    values.forEach((value, index) =>
      [0, 1, 2, 4, 6].forEach((places, at) => {
        const expected = printfFixed(value, places).replace(".", comma);
        if (written[index][at] !== expected) wrong.push(`${value} to ${places}: ${written[index][at]}, not ${expected}`);
      }),
    );
    assert.deepEqual(wrong.slice(0, 10), [], language);
  }
});

await test("a phone's width: one column, nothing wider than the screen", async (page) => {
  await page.setViewportSize({ width: 360, height: 740 });
  await page.goto(server.address);
  await cutListShown(page);
  // The sections below the Design one come a frame after the cut list.
  await page.waitForFunction(() => window.lpda.built);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 360, `the page is ${width} px wide`);
});

await test("every control is reached with the keyboard", async (page) => {
  await page.goto(server.address);
  await cutListShown(page);
  await page.waitForFunction(() => window.lpda.built);
  const reached = new Set();
  for (let step = 0; step < 60; ++step) {
    await page.keyboard.press("Tab");
    const id = await page.evaluate(() => document.activeElement?.id || document.activeElement?.dataset?.file || "");
    if (id) reached.add(id);
  }
  for (const id of ["language", "field-lower", "field-upper", "field-factor", "field-ground", "design.lpda"]) {
    assert.ok(reached.has(id), `${id} is not reached by Tab`);
  }
});

await test("no accessibility violation (axe-core)", async () => {
  // axe is put into the page from outside: the page's own policy admits no other script.
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  await page.goto(server.address);
  await cutListShown(page);
  // With everything shown: the charts, the Smith chart and a pattern.
  await page.click("#simulate-start");
  await page.waitForFunction(() => window.lpda.simulation && !window.lpda.simulating, null, { timeout: 120_000 });
  await page.fill("#pattern-mhz", "145");
  await page.click("#pattern-show");
  await page.waitForFunction(() => window.lpda.pattern && !window.lpda.patternPending, null, { timeout: 60_000 });
  await page.waitForSelector("#pattern-3d-canvas");
  await page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
  const outcome = await page.evaluate(() => window.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] }));
  await context.close();
  const violations = outcome.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  assert.deepEqual(violations, []);
});

await test("without the token the page gets no design", async (page) => {
  await page.goto(server.address.replace(/#.*/, "#0123"));
  await page.waitForFunction(() => window.lpda && window.lpda.refusal);
  assert.equal(await page.evaluate(() => window.lpda.table), undefined);
  assert.match(await page.evaluate(() => window.lpda.refusal), /token/);
});

await test("the redraw after a change, in the page's own timing", async (page) => {
  await page.goto(server.address);
  await cutListShown(page);
  await page.evaluate(() => (window.lpda.timings.length = 0));
  for (const factor of ["0.91", "0.92", "0.93", "0.94", "0.95", "0.96", "0.9", "0.89", "0.88", "0.87"]) {
    await type(page, "factor", factor);
  }
  const timings = (await page.evaluate(() => window.lpda.timings)).sort((a, b) => a - b);
  const median = timings[Math.floor(timings.length / 2)];
  // A figure for docs/performance.md, not a pass mark.
  console.log(`# redraw after a change: median ${median.toFixed(1)} ms of ${timings.length}`);
  assert.ok(timings.length > 0);
});

await browser.close();
const status = await stopServer(server);
results.push(["lpda serve ends with status 0 at Ctrl+C", status === 0 ? null : new Error(String(status))]);
console.log(status === 0 ? "ok - lpda serve ends at Ctrl+C" : `not ok - lpda serve ended with ${status}`);
if (underWine) {
  // The wine prefix is this run's alone: every nec2c.exe in it was started by the servers.
  let left = wineNec2cProcesses();
  for (let attempt = 0; attempt < 50 && left.length > 0; ++attempt) {
    await new Promise((r) => setTimeout(r, 40));
    left = wineNec2cProcesses();
  }
  results.push(["no nec2c.exe left once the servers ended", left.length === 0 ? null : new Error(left.join(" "))]);
  console.log(left.length === 0 ? "ok - no nec2c.exe left" : `not ok - nec2c.exe left running: ${left.join(" ")}`);
}
const failures = results.filter(([, error]) => error).length;
console.log(`${results.length - failures} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
