// The page's words: English as written here, German from lpda's catalogue (po/de.po, taken in
// at build time). The language follows the browser's until the page's own switch is used.
import catalogue from "virtual:catalogue";

export type Language = "en" | "de";

let language: Language = navigator.language.toLowerCase().startsWith("de") ? "de" : "en";

export function currentLanguage(): Language {
  return language;
}

export function setLanguage(next: Language): void {
  language = next;
  document.documentElement.lang = next;
}

/// The text in the page's language.
export function tr(english: string): string {
  return language === "de" ? (catalogue.de[english] ?? english) : english;
}

/// A number as lpda writes it in this language: German with a decimal comma.
export function numberText(value: number, places: number): string {
  return value.toLocaleString(language === "de" ? "de-DE" : "en-GB", {
    minimumFractionDigits: places,
    maximumFractionDigits: places,
    useGrouping: false,
  });
}

/// Marks a text for the catalogue that tr() translates later, from a variable.
export function N_(english: string): string {
  return english;
}
