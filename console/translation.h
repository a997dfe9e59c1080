// lpda's words in the language of the locale (gettext's catalogue "lpda"); numbers keep the
// program's own form in every language. One source for each system: without a catalogue
// runtime (Windows) every text stays English. Here, below lpda/, so the NEC model's lines
// are translated too; only lpda sets it up, so for every other program tr() is English.
#pragma once

#include <cstddef>
#include <string>

namespace lpda {

/// Chooses the language from the environment (LC_MESSAGES and LC_CTYPE only, never
/// LC_NUMERIC: numbers are written by the program itself) and finds the catalogue in
/// ../share/locale beside the program's folder, in the build tree as once installed.
void setUpTranslation();

/// The text in the chosen language, or the English text itself.
std::string tr(const char* english);

/// The singular or the plural for the count, in the chosen language.
std::string trn(const char* singular, const char* plural, unsigned long count);

/// Marks a text for the catalogue where it is translated later, by tr() of a variable.
#define N_(text) text

/// While one lives, tr() and trn() give English on this thread: for what is read by
/// programs (CSV, JSON, NEC-2 decks, Touchstone files), which never changes with the locale.
class EnglishOnly {
  public:
    EnglishOnly();
    ~EnglishOnly();
    EnglishOnly(const EnglishOnly&) = delete;
    EnglishOnly& operator=(const EnglishOnly&) = delete;

  private:
    bool previous_;
};

/// The width of a UTF-8 text in columns: one per character (lpda's texts hold no wide ones).
std::size_t columnsOf(const std::string& text);

}  // namespace lpda
