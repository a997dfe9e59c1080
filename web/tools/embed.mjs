// Writes the built page (the folder Vite made) as a C++ source of lpda: one table of files,
// each with its address, its type and its bytes, so that an installed lpda serves the page
// without any file beside it.
//   node tools/embed.mjs DIST OUT.cpp
import { readdirSync, readFileSync, statSync, writeFileSync, existsSync } from "node:fs";
import { join, relative, extname } from "node:path";

const [dist, out] = process.argv.slice(2);
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

function filesOf(folder) {
  return readdirSync(folder)
    .sort()
    .flatMap((name) => {
      const path = join(folder, name);
      return statSync(path).isDirectory() ? filesOf(path) : [path];
    });
}

const files = filesOf(dist);
let body = "";
let table = "";
files.forEach((path, index) => {
  const address = "/" + relative(dist, path).split("\\").join("/");
  const type = types[extname(path)];
  if (type === undefined) {
    throw new Error(`embed: no type for ${address}`);
  }
  const bytes = readFileSync(path);
  const lines = [];
  for (let start = 0; start < bytes.length; start += 24) {
    lines.push(Array.from(bytes.subarray(start, start + 24)).join(","));
  }
  body += `const unsigned char file${index}[] = {\n${lines.join(",\n")}${bytes.length ? "," : ""}0};\n`;
  table += `    {"${address}", "${type}", {reinterpret_cast<const char*>(file${index}), ${bytes.length}}},\n`;
});

const text = `// Generated from the built page by web/tools/embed.mjs; do not edit.
#include <algorithm>
#include <iterator>

#include "lpda/command/web_files.h"

namespace lpda::cli {
namespace {

${body}
const WebFile files[] = {
${table}};

}  // namespace

const WebFile* webFileOf(std::string_view path) {
    const auto found = std::find_if(std::begin(files), std::end(files),
                                    [&](const WebFile& file) { return file.path == path; });
    return found == std::end(files) ? nullptr : &*found;
}

}  // namespace lpda::cli
`;
if (!existsSync(out) || readFileSync(out, "utf8") !== text) {
  writeFileSync(out, text);
}
