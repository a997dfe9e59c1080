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

/// A number as lpda writes it in this language: German with a decimal comma. Written as Intl's
/// format writes it (the shortest decimal of the number rounded half away from zero, a negative
/// number's sign kept when it rounds to 0), without Intl: the first format a page makes loads the
/// locale's data, which cost more than the whole first cut list.
export function numberText(value: number, places: number): string {
  if (!Number.isFinite(value)) {
    return value.toLocaleString(language === "de" ? "de-DE" : "en-GB");
  }
  // The shortest digits that give the number back, and where its decimal point goes.
  const [mantissa, exponent] = Math.abs(value).toExponential().split("e");
  const digits = mantissa.replace(".", "");
  const kept = Number(exponent) + 1 + places;
  let whole = kept <= 0 ? "" : digits.slice(0, kept).padEnd(kept, "0");
  if (kept >= 0 && (digits[kept] ?? "0") >= "5") {
    let last = whole.length;
    while (last > 0 && whole[last - 1] === "9") --last;
    const zeros = "0".repeat(whole.length - last);
    whole = last === 0 ? "1" + zeros : whole.slice(0, last - 1) + String(Number(whole[last - 1]) + 1) + zeros;
  }
  whole = whole.padStart(places + 1, "0");
  const sign = value < 0 || Object.is(value, -0) ? "-" : "";
  if (places === 0) return sign + whole;
  return sign + whole.slice(0, -places) + (language === "de" ? "," : ".") + whole.slice(-places);
}

/// Marks a text for the catalogue that tr() translates later, from a variable.
export function N_(english: string): string {
  return english;
}
