// The designer page's files, built into lpda from web/ (Vite's output, embedded at build time).
#pragma once

#include <string_view>

namespace lpda::cli {

/// One built-in file of the page.
struct WebFile {
    std::string_view path;  // "/index.html", "/assets/index-1a2b.js"
    std::string_view type;  // its Content-Type
    std::string_view body;
};

/// The file at that address, or none.
const WebFile* webFileOf(std::string_view path);

}  // namespace lpda::cli
