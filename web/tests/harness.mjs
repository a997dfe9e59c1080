// What the designer page's browser runs share: lpda serve started as a user starts it (its
// address read from its output), and Debian's chromium driven by playwright-core (the system
// browser, never one of Playwright's own downloads).
//   LPDA               the lpda program: the server (but under wine), and the command line the
//                      page is compared with
//   LPDA_WEB_MODULES   the node_modules folder of the page's build
//   CHROMIUM           the browser (default /usr/bin/chromium)
// The Windows lpda under wine, compared with the Linux lpda of LPDA:
//   LPDA_WINE_LPDA            the lpda.exe that serves, started through wine (WINEPREFIX as set)
//   LPDA_WINE_ENDLESS_NEC2C   a nec2c.exe that never ends, for the runs a Cancel must end
import { spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

const modules = process.env.LPDA_WEB_MODULES;
if (!modules) throw new Error("LPDA_WEB_MODULES names the page's node_modules");
export const require = createRequire(modules.replace(/\/?$/, "/"));
export const { chromium } = require("playwright-core");
export const lpda = process.env.LPDA ?? "lpda";
export const browserPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const wineLpda = process.env.LPDA_WINE_LPDA || null;
export const underWine = wineLpda !== null;
// A first start under wine may wait for the prefix's services and a cold file cache.
const startPatienceMs = underWine ? 120_000 : 10_000;

/// The command that starts the program serving: the lpda.exe in `folder` through wine, or lpda.
function serveCommand(folder = null) {
  if (!underWine) return [lpda];
  return ["wine", folder ? join(folder, basename(wineLpda)) : wineLpda];
}

export function browserAvailable() {
  return existsSync(browserPath);
}

/// Starts `lpda serve --no-open`; resolves to { address, process, output } once it printed the
/// address.
export function startServer(extra = [], environment = process.env, command = serveCommand()) {
  return new Promise((resolve, reject) => {
    const [program, ...before] = command;
    const child = spawn(program, [...before, "serve", "--no-open", ...extra], { stdio: ["ignore", "pipe", "pipe"], env: environment });
    let output = "";
    const timer = setTimeout(() => reject(new Error(`lpda serve said nothing: ${output}`)), startPatienceMs);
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

/// Ends the server as Ctrl+C does and waits for it (wine turns SIGINT into the console's Ctrl+C
/// event for the Windows program).
export function stopServer(server) {
  return new Promise((resolve) => {
    if (server.process.exitCode !== null) return resolve(server.process.exitCode);
    server.process.removeAllListeners("exit");
    server.process.on("exit", (code) => resolve(code));
    server.process.kill("SIGINT");
  });
}

/// The nec2c processes running of this wine prefix (their command line names nec2c.exe, their
/// environment the prefix), whose command line holds `part` when given. Another prefix's are
/// another machine's.
export function wineNec2cProcesses(part = "") {
  const prefix = process.env.WINEPREFIX ?? "";
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const commandLine = readFileSync(`/proc/${pid}/cmdline`, "latin1").replaceAll("\0", " ");
      if (!/nec2c\.exe/i.test(commandLine) || !commandLine.includes(part)) continue;
      const environment = readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
      const own = environment.find((entry) => entry.startsWith("WINEPREFIX="))?.slice("WINEPREFIX=".length) ?? "";
      if (own === prefix) found.push(Number(pid));
    } catch {
      // ended while looked at
    }
  }
  return found;
}

/// Starts `lpda serve` with a nec2c that never finishes; resolves to { server, started(),
/// running(), close() }: whether a nec2c was started, the ones still running, and the end of
/// the server. On Linux the nec2c is a script first on the path that writes its process id; the
/// Windows lpda takes the nec2c.exe beside itself, so a copy of it is put beside the endless one.
export async function startServerWithEndlessNec2c() {
  const folder = mkdtempSync(join(tmpdir(), "lpda-endless-"));
  let server;
  let started;
  let running;
  if (underWine) {
    const endless = process.env.LPDA_WINE_ENDLESS_NEC2C;
    if (!endless) throw new Error("LPDA_WINE_ENDLESS_NEC2C names a nec2c.exe that never ends");
    copyFileSync(wineLpda, join(folder, basename(wineLpda)));
    copyFileSync(endless, join(folder, "nec2c.exe"));
    const seen = new Set();
    running = () => {
      const now = wineNec2cProcesses(`\\${basename(folder)}\\`);
      now.forEach((pid) => seen.add(pid));
      return now;
    };
    started = () => running().length > 0 || seen.size > 0;
    server = await startServer([], process.env, serveCommand(folder));
  } else {
    const pids = join(folder, "pids");
    writeFileSync(join(folder, "nec2c"), `#!/bin/sh\necho $$ >> ${pids}\nexec /bin/sleep 60\n`);
    chmodSync(join(folder, "nec2c"), 0o755);
    started = () => existsSync(pids);
    running = () =>
      (existsSync(pids) ? readFileSync(pids, "utf8").trim().split("\n") : []).map(Number).filter((pid) => {
        try {
          process.kill(pid, 0);
          return true;
        } catch {
          return false;
        }
      });
    server = await startServer([], { ...process.env, PATH: `${folder}:${process.env.PATH}` });
  }
  return {
    server,
    started,
    running,
    async close() {
      await stopServer(server);
      rmSync(folder, { recursive: true, force: true });
    },
  };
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
