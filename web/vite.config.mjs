// The designer page, built into lpda: every file local (no CDN), names with their content's
// hash, and the page's German taken from lpda's own catalogue at build time.
import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import { defineConfig } from "vite";

const here = dirname(fileURLToPath(import.meta.url));
const catalogue = process.env.LPDA_CATALOGUE ?? join(here, "..", "po", "de.po");

/// The C-like string of a PO file or a source ("a\"b\n") as its text.
function unquoted(text) {
  return JSON.parse(`"${text}"`);
}

/// msgid -> msgstr of the catalogue's translated, not fuzzy, current messages.
function translations(poText) {
  const entries = new Map();
  for (const block of poText.split(/\n\s*\n/)) {
    if (/^#, .*fuzzy/m.test(block) || /^#~/m.test(block) || /^msgid_plural/m.test(block)) {
      continue;
    }
    const id = /^msgid ((?:".*"\n?)+)/m.exec(block);
    const str = /^msgstr ((?:".*"\n?)+)/m.exec(block);
    if (!id || !str) continue;
    const join = (lines) =>
      lines
        .trim()
        .split("\n")
        .map((line) => unquoted(line.trim().slice(1, -1)))
        .join("");
    const english = join(id[1]);
    const german = join(str[1]);
    if (english && german) entries.set(english, german);
  }
  return entries;
}

/// Every text the page marks with tr("...").
function markedTexts(folder) {
  const texts = new Set();
  for (const name of readdirSync(folder)) {
    if (!name.endsWith(".ts")) continue;
    const source = readFileSync(join(folder, name), "utf8");
    for (const match of source.matchAll(/\b(?:tr|N_)\(\s*"((?:[^"\\]|\\.)*)"\s*\)/g)) {
      texts.add(unquoted(match[1]));
    }
  }
  return texts;
}

function cataloguePlugin() {
  const id = "virtual:catalogue";
  return {
    name: "lpda-catalogue",
    resolveId(source) {
      return source === id ? "\0" + id : null;
    },
    load(resolved) {
      if (resolved !== "\0" + id) return null;
      this.addWatchFile(catalogue);
      const all = translations(readFileSync(catalogue, "utf8"));
      const german = {};
      const missing = [];
      for (const text of markedTexts(join(here, "src"))) {
        if (all.has(text)) german[text] = all.get(text);
        else missing.push(text);
      }
      if (missing.length > 0) {
        this.error(`the catalogue lacks the page's texts:\n  ${missing.join("\n  ")}`);
      }
      return `export default ${JSON.stringify({ de: german })};`;
    },
  };
}

export default defineConfig({
  root: here,
  base: "/",
  plugins: [cataloguePlugin()],
  build: {
    outDir: process.env.LPDA_WEB_OUT ?? join(here, "dist"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: "es2022",
    reportCompressedSize: false,
  },
});
