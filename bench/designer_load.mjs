// The designer page's first load against a bare page of the same server, in the same run:
// each round starts `lpda serve --no-open` afresh and opens one page in a fresh browser
// context (nothing cached), alternately
//   the page:  its address, until its own mark "lpda-interactive" (the form filled and the
//              cut list of its design drawn, lpda's answer to its first /api/table in hand);
//   the floor: the bare page (below) from the same server, until its load event;
// each timed by the browser from the navigation's start. Prints the medians and their ratio.
//   LPDA=... LPDA_WEB_MODULES=... node bench/designer_load.mjs [ROUNDS]
//
// The bare page is the page's own document with scripts switched off in its context: the same
// address of the same server, the same headers and stylesheet, the header bar drawn — the page
// without its program, so that no route of the server is there for the benchmark alone.
import { launchBrowser, startServer, stopServer } from "../web/tests/harness.mjs";

const rounds = Number(process.argv[2] ?? 7);
const browser = await launchBrowser();

/// Said on the console when the page sets its mark: the benchmark waits for the message rather
/// than polling the page, which would run Playwright's scripts in it while it loads.
const markSaid = `new PerformanceObserver((list) => {
  if (list.getEntriesByName("lpda-interactive").length > 0) console.debug("lpda-interactive");
}).observe({ type: "mark" });`;

/// Milliseconds from the navigation's start to the page's interactive mark.
async function pageLoad() {
  const server = await startServer();
  const context = await browser.newContext();
  try {
    await context.addInitScript(markSaid);
    const page = await context.newPage();
    const said = page.waitForEvent("console", { predicate: (message) => message.text() === "lpda-interactive", timeout: 30_000 });
    await page.goto(server.address, { waitUntil: "commit" });
    await said;
    return await page.evaluate(() => performance.getEntriesByName("lpda-interactive")[0].startTime);
  } finally {
    await context.close();
    await stopServer(server);
  }
}

/// Milliseconds from the navigation's start to the end of the bare page's load event: the same
/// address, scripts off.
async function floorLoad() {
  const server = await startServer();
  const context = await browser.newContext({ javaScriptEnabled: false });
  try {
    await context.addInitScript(markSaid);
    const page = await context.newPage();
    await page.goto(server.address, { waitUntil: "load" });
    return await page.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd);
  } finally {
    await context.close();
    await stopServer(server);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

// One of each first, not counted: the browser's own first start of a renderer.
await pageLoad();
await floorLoad();
const pages = [];
const floors = [];
for (let round = 0; round < rounds; ++round) {
  pages.push(await pageLoad());
  floors.push(await floorLoad());
}
await browser.close();
const page = median(pages);
const floor = median(floors);
console.log(
  `${"first-load".padEnd(28)} page ${page.toFixed(1).padStart(6)} ms  bare page ${floor.toFixed(1).padStart(6)} ms  ratio ${(page / floor).toFixed(3)}`,
);
