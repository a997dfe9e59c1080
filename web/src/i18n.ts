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
  // Only a change: a new lang makes the browser resolve the whole page's style and fonts again.
  if (document.documentElement.lang !== next) document.documentElement.lang = next;
}

/// The text in the page's language.
export function tr(english: string): string {
  return language === "de" ? (catalogue.de[english] ?? english) : english;
}

/// A number as lpda writes it (C's "%.*f") in this language, German with a decimal comma: the
/// number's exact binary value rounded, an exact tie to the even neighbour, a negative number's
/// sign kept when it rounds to 0. Without Intl: the first format a page makes loads the
/// locale's data, which cost more than the whole first cut list.
export function numberText(value: number, places: number): string {
  const size = Math.abs(value);
  if (!Number.isFinite(value) || size >= 1e21) {
    return value.toLocaleString(language === "de" ? "de-DE" : "en-GB", { useGrouping: false });
  }
  // toFixed rounds the exact value too, but takes an exact tie to the larger neighbour; its
  // last digit is then odd, and the even one is one below.
  let digits = size.toFixed(places).replace(".", "");
  const last = Number(digits[digits.length - 1]);
  if (last % 2 === 1 && exactTie(size, places)) digits = digits.slice(0, -1) + String(last - 1);
  digits = digits.padStart(places + 1, "0");
  const sign = value < 0 || Object.is(value, -0) ? "-" : "";
  if (places === 0) return sign + digits;
  return sign + digits.slice(0, -places) + (language === "de" ? "," : ".") + digits.slice(-places);
}

/// Whether the number lies exactly halfway between two of `places` decimals: its decimals end
/// in a 5 right after them. A tie has no more decimals than that, so a hundred show it whole.
function exactTie(size: number, places: number): boolean {
  const exact = size.toFixed(100);
  const decimals = exact.slice(exact.indexOf(".") + 1);
  return decimals[places] === "5" && /^0*$/.test(decimals.slice(places + 1));
}

/// Marks a text for the catalogue that tr() translates later, from a variable.
export function N_(english: string): string {
  return english;
}
