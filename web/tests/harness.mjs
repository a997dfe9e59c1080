// What the designer page's browser runs share: lpda serve started as a user starts it (its
// address read from its output), and Debian's chromium driven by playwright-core (the system
// browser, never one of Playwright's own downloads).
//   LPDA       the lpda program
//   LPDA_WEB_MODULES   the node_modules folder of the page's build
//   CHROMIUM   the browser (default /usr/bin/chromium)
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";

const modules = process.env.LPDA_WEB_MODULES;
if (!modules) throw new Error("LPDA_WEB_MODULES names the page's node_modules");
export const require = createRequire(modules.replace(/\/?$/, "/"));
export const { chromium } = require("playwright-core");
export const lpda = process.env.LPDA ?? "lpda";
export const browserPath = process.env.CHROMIUM ?? "/usr/bin/chromium";

export function browserAvailable() {
  return existsSync(browserPath);
}

/// Starts `lpda serve --no-open`; resolves to { address, process, output } once it printed the
/// address.
export function startServer(extra = [], environment = process.env) {
  return new Promise((resolve, reject) => {
    const child = spawn(lpda, ["serve", "--no-open", ...extra], { stdio: ["ignore", "pipe", "pipe"], env: environment });
    let output = "";
    const timer = setTimeout(() => reject(new Error(`lpda serve said nothing: ${output}`)), 10_000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const match = /http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]+/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ address: match[0], process: child, output });
      }
    });
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("exit", (code) => reject(new Error(`lpda serve ended (${code}): ${output}`)));
  });
}

/// Ends the server as Ctrl+C does and waits for it.
export function stopServer(server) {
  return new Promise((resolve) => {
    if (server.process.exitCode !== null) return resolve(server.process.exitCode);
    server.process.removeAllListeners("exit");
    server.process.on("exit", (code) => resolve(code));
    server.process.kill("SIGINT");
  });
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: browserPath,
    // WebGL (the pattern in 3-D) in software: the pages tested are the project's own.
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--enable-unsafe-swiftshader"],
  });
}

/// Runs lpda with the arguments; resolves to its standard output.
export function runLpda(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(lpda, args, { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stderr.on("data", (chunk) => (err += chunk));
    child.on("exit", (code) => (code === 0 ? resolve(out) : reject(new Error(`lpda ${args.join(" ")}: ${err}`))));
  });
}

/// Waits until the page shows a cut list for its design (the page keeps what it was answered).
export async function cutListShown(page) {
  await page.waitForFunction(() => window.lpda && window.lpda.table && document.querySelector("#cut-list tbody tr"));
}
