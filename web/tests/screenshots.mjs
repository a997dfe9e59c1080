// The pictures of docs/designer.md, taken from the real page of `lpda serve` in Debian's
// chromium: the Design tab of an HF design, the sample simulated, its pattern, a search run to
// its end, a phone's width, German.
//   LPDA=... LPDA_WEB_MODULES=... node web/tests/screenshots.mjs DOCS_FOLDER
import { cutListShown, launchBrowser, startServer, stopServer } from "./harness.mjs";

const docs = process.argv[2];
if (!docs) throw new Error("usage: screenshots.mjs DOCS_FOLDER");
const server = await startServer();
const browser = await launchBrowser();

async function shoot(name, { width = 1280, height = 900, locale = "en-GB", prepare, selector } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.goto(server.address);
  await cutListShown(page);
  if (prepare) await prepare(page);
  const target = selector ? page.locator(selector) : page;
  await target.screenshot({ path: `${docs}/${name}`, ...(selector ? {} : { fullPage: false }) });
  await context.close();
  console.log(`${docs}/${name}`);
}

async function type(page, field, text) {
  await page.fill(`#field-${field}`, text);
  await page.waitForFunction(() => !window.lpda.pending);
}

const hf = async (page) => {
  await type(page, "lower", "14");
  await type(page, "upper", "30");
  await type(page, "factor", "0.9");
};

await shoot("designer-design.png", { prepare: hf });
await shoot("designer-simulate.png", {
  height: 1900,
  selector: "#simulate",
  prepare: async (page) => {
    await type(page, "factor", "0.95");
    await type(page, "spacing", "0.1805");
    await page.click("#simulate-start");
    await page.waitForFunction(() => window.lpda.simulation && !window.lpda.simulating, null, { timeout: 120_000 });
  },
});
// The pattern at 145.5 MHz over average ground: both cuts and the sphere in 3-D.
await shoot("designer-pattern.png", {
  selector: "#pattern",
  prepare: async (page) => {
    await type(page, "factor", "0.95");
    await type(page, "spacing", "0.1805");
    await page.selectOption("#field-ground", "average");
    await type(page, "heightM", "10");
    await page.fill("#pattern-mhz", "145.5");
    await page.click("#pattern-show");
    await page.waitForFunction(() => window.lpda.pattern && !window.lpda.patternPending, null, { timeout: 120_000 });
    await page.waitForSelector("#pattern-3d-canvas");
    await page.locator("#pattern-azimuth").scrollIntoViewIfNeeded();
    const box = await page.locator("#pattern-azimuth").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height * 0.12);
  },
});
// A small search of the sample's band under a boom of 1.5 m run to its end: the map filled in,
// lpda's winner beside it.
await shoot("designer-search.png", {
  selector: "#search",
  prepare: async (page) => {
    for (const [field, value] of [["tau_min", "0.85"], ["tau_max", "0.96"], ["sigma_min", "0.06"], ["sigma_max", "0.18"], ["grid", "4"], ["starts", "1"], ["max_boom_cm", "150"]]) {
      await page.fill(`#search-${field}`, value);
    }
    await page.click("#search-start");
    await page.waitForFunction(() => window.lpdaSearch.result && !window.lpdaSearch.running, null, { timeout: 300_000 });
    await page.locator("#search").scrollIntoViewIfNeeded();
  },
});
await shoot("designer-phone.png", { width: 360, height: 740 });
await shoot("designer-de.png", { locale: "de-DE", prepare: hf });

await browser.close();
await stopServer(server);
