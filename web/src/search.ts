// The Search tab: lpda optimise's search of the form's band, ground and height for the goal and
// constraints given here. Each design lpda evaluates fills in the map of τ × σ as it comes, the
// best so far beside it; at the end lpda's winner (the JSON of `lpda optimise --json`), which
// "Use this design" puts into the form. Cancel, or closing the tab, ends the runs. As `lpda
// optimise` does, the search has a termination of its own (a matched load unless chosen) and
// searches the feeder, and the stub behind a short, itself: the form's are not sent.
import { currentTokenHeaders, readStreamedAnswer } from "./api";
import { element } from "./dom";
import { currentLanguage, N_, numberText, tr } from "./i18n";

/// An item of `lpda optimise --json`'s "evaluated".
export interface SearchedDesign {
  series: string;
  tau: number;
  sigma: number;
  feeder_ohm: number;
  stub_cm: number;
  stage: string;
  objective: number;
  violation: number;
  figures: { built: boolean; why_not?: string; worst_gain_dbi?: number; max_swr?: number; min_front_to_back_db?: number; boom_cm?: number; elements?: number };
}

/// What of `lpda optimise --json` the page shows.
export interface SearchResult {
  goal_met: boolean;
  goal: { text: string };
  space: { tau: { low: number; high: number }; sigma: { low: number; high: number } };
  winner: { variables: { series: string; tau: number; sigma: number; feeder_ohm: number; stub_cm: number }; fine_figures: SearchedDesign["figures"] };
  evaluated: SearchedDesign[];
  notes: string[];
}

/// What the winner puts into the form: its variables and the termination it was searched behind.
export interface Winner {
  series: string;
  tau: number;
  sigma: number;
  feeder_ohm: number;
  stub_cm: number;
  termination: string;
}

interface GoalField {
  key: string;
  label: string;
  kind: "number" | "select";
  value: string;
  choices?: [string, string][];
}

const goalFields: GoalField[] = [
  { key: "goal", label: N_("goal"), kind: "select", value: "gain", choices: [["gain", N_("the highest worst-case gain")], ["flat", N_("the least spread of the gain")]] },
  { key: "series", label: N_("element series"), kind: "select", value: "any", choices: [["any", N_("classic or carrel")], ["classic", "classic"], ["carrel", "carrel"]] },
  {
    key: "termination",
    label: N_("termination behind the longest element"),
    kind: "select",
    value: "resistor",
    choices: [["resistor", N_("matched load")], ["short", N_("shorted stub, its length searched")], ["open", N_("open")]],
  },
  { key: "max_swr", label: N_("SWR at most"), kind: "number", value: "2" },
  { key: "min_fb_db", label: N_("F/B at least (dB)"), kind: "number", value: "15" },
  { key: "max_boom_cm", label: N_("boom at most (cm)"), kind: "number", value: "" },
  { key: "max_elements", label: N_("elements at most"), kind: "number", value: "" },
  { key: "max_takeoff_deg", label: N_("take-off at most (degrees, over ground)"), kind: "number", value: "" },
  { key: "tau_min", label: N_("τ from"), kind: "number", value: "0.8" },
  { key: "tau_max", label: N_("τ to"), kind: "number", value: "0.97" },
  { key: "sigma_min", label: N_("σ from"), kind: "number", value: "0.05" },
  { key: "sigma_max", label: N_("σ to"), kind: "number", value: "0.19" },
  { key: "grid", label: N_("grid steps per axis"), kind: "number", value: "5" },
  { key: "starts", label: N_("local searches per series"), kind: "number", value: "2" },
];

const values: Record<string, string> = Object.fromEntries(goalFields.map((f) => [f.key, f.value]));
let designs: SearchedDesign[] = [];
let result: SearchResult | undefined;
/// The termination the shown designs were searched behind.
let searchedTermination = values.termination;
let running: AbortController | undefined;
let statusText = "";

/// What the tests read of the search (never the token).
export const searchObserved = { running: false, designs: 0, result: undefined as SearchResult | undefined };
(window as unknown as { lpdaSearch: typeof searchObserved }).lpdaSearch = searchObserved;

function numberOf(text: string): number | undefined {
  const trimmed = text.trim().replace(",", ".");
  return trimmed === "" ? undefined : Number(trimmed);
}

/// The form's design with the search's termination, goal, constraints and bounds as a design
/// document holds them; without the form's feeder and line, which the search finds.
function searchDocument(base: Record<string, unknown>): object {
  const plan: Record<string, unknown> = { goal: values.goal, series: values.series };
  for (const key of ["max_swr", "min_fb_db", "max_boom_cm", "max_elements", "max_takeoff_deg"]) {
    const value = numberOf(values[key]);
    if (value !== undefined) plan[key] = value;
  }
  for (const name of ["tau", "sigma"]) {
    const low = numberOf(values[`${name}_min`]);
    const high = numberOf(values[`${name}_max`]);
    if (low !== undefined && high !== undefined) plan[name] = { min: low, max: high };
  }
  const searched: Record<string, unknown> = { ...base, termination: { kind: values.termination }, optimise: plan };
  const feed = { ...((base.feed ?? {}) as Record<string, unknown>) };
  delete feed.feeder_ohm;
  delete searched.feed;
  if (Object.keys(feed).length > 0) searched.feed = feed;
  return searched;
}

/// The better of two as lpda ranks them: one that holds every constraint over one that breaks
/// any; among those that hold the larger objective, among the others the smaller violation.
function better(a: SearchedDesign, b: SearchedDesign): boolean {
  if ((a.violation === 0) !== (b.violation === 0)) return a.violation === 0;
  return a.violation === 0 ? a.objective > b.objective : a.violation < b.violation;
}

/// A design's variables; the stub only where it is one (behind a load or an open end the line is
/// the default, not searched).
function designText(d: { series: string; tau: number; sigma: number; feeder_ohm: number; stub_cm: number }): string {
  const end =
    searchedTermination === "short"
      ? `${tr("stub")} ${numberText(d.stub_cm, 1)} cm`
      : tr(searchedTermination === "open" ? "open" : "matched load");
  return `${d.series}, τ ${numberText(d.tau, 4)}, σ ${numberText(d.sigma, 4)}, ${tr("feeder")} ${numberText(d.feeder_ohm, 1)} Ω, ${end}`;
}

function figuresText(figures: SearchedDesign["figures"]): string {
  if (!figures.built) return `${tr("no design")}: ${figures.why_not ?? ""}`;
  return `${tr("worst gain")} ${numberText(figures.worst_gain_dbi ?? NaN, 2)} dBi, SWR ≤ ${numberText(figures.max_swr ?? NaN, 2)}, F/B ≥ ${numberText(figures.min_front_to_back_db ?? NaN, 1)} dB, ${figures.elements} ${tr("elements")}, ${tr("boom")} ${numberText(figures.boom_cm ?? NaN, 1)} cm`;
}

const svgNamespace = "http://www.w3.org/2000/svg";

/// The map: each design where its τ and σ lie, coloured by its worst gain (light: low, dark:
/// high), a design that breaks a constraint drawn as a ring, the best so far circled.
function drawMap(svg: SVGSVGElement): void {
  svg.replaceChildren();
  const tauLow = numberOf(values.tau_min) ?? 0.8;
  const tauHigh = numberOf(values.tau_max) ?? 0.97;
  const sigmaLow = numberOf(values.sigma_min) ?? 0.05;
  const sigmaHigh = numberOf(values.sigma_max) ?? 0.19;
  const [width, height, margin] = [320, 220, 36];
  svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
  svg.setAttribute("role", "img");
  svg.setAttribute("aria-labelledby", "search-map-title");
  const add = (name: string, attributes: Record<string, string | number>, text = "") => {
    const made = document.createElementNS(svgNamespace, name);
    for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, String(value));
    if (text) made.textContent = text;
    svg.append(made);
    return made;
  };
  const shown = designs.filter((d) => d.figures.built);
  const holding = shown.filter((d) => d.violation === 0).length;
  add("title", { id: "search-map-title" }, `${tr("The map of the search: τ across, σ up")}; ${designs.length} ${tr("designs")}, ${holding} ${tr("within the constraints")}`);
  const x = (tau: number) => margin + ((tau - tauLow) / (tauHigh - tauLow || 1)) * (width - margin - 8);
  const y = (sigma: number) => height - margin - ((sigma - sigmaLow) / (sigmaHigh - sigmaLow || 1)) * (height - margin - 8);
  add("rect", { x: margin, y: 8, width: width - margin - 8, height: height - margin - 8, class: "search-frame" });
  add("text", { x: margin, y: height - 20, class: "search-axis" }, numberText(tauLow, 3));
  add("text", { x: width - 8, y: height - 20, class: "search-axis", "text-anchor": "end" }, numberText(tauHigh, 3));
  add("text", { x: (width + margin) / 2, y: height - 6, class: "search-axis", "text-anchor": "middle" }, "τ");
  add("text", { x: margin - 4, y: height - margin + 4, class: "search-axis", "text-anchor": "end" }, numberText(sigmaLow, 3));
  add("text", { x: margin - 4, y: 18, class: "search-axis", "text-anchor": "end" }, numberText(sigmaHigh, 3));
  add("text", { x: 10, y: (height - margin) / 2, class: "search-axis" }, "σ");
  const gains = shown.map((d) => d.figures.worst_gain_dbi ?? 0);
  const low = Math.min(...gains);
  const high = Math.max(...gains);
  let best: SearchedDesign | undefined;
  for (const d of designs) if (!best || better(d, best)) best = d;
  for (const d of shown) {
    const share = high > low ? ((d.figures.worst_gain_dbi ?? low) - low) / (high - low) : 1;
    const colour = `hsl(210, 80%, ${Math.round(78 - share * 58)}%)`;
    const breaks = d.violation > 0;
    const point = add("circle", {
      cx: x(d.tau),
      cy: y(d.sigma),
      r: 4,
      class: breaks ? "search-point search-breaks" : "search-point",
      fill: breaks ? "none" : colour,
      stroke: breaks ? "#a50e0e" : colour,
      "data-tau": d.tau,
      "data-sigma": d.sigma,
    });
    const hover = document.createElementNS(svgNamespace, "title");
    hover.textContent = `${designText(d)}: ${figuresText(d.figures)}${breaks ? `; ${tr("breaks a constraint")}` : ""}`;
    point.append(hover);
  }
  if (best && best.figures.built) add("circle", { cx: x(best.tau), cy: y(best.sigma), r: 8, class: "search-best" });
}

function showBest(): void {
  const holder = document.getElementById("search-best");
  if (!holder) return;
  let best: SearchedDesign | undefined;
  for (const d of designs) if (!best || better(d, best)) best = d;
  const use = document.getElementById("search-use") as HTMLButtonElement;
  if (result) {
    const winner = result.winner;
    holder.textContent = `${result.goal_met ? `${tr("goal met")}:` : tr("no design in reach meets the constraints; the closest:")} ${designText(winner.variables)}; ${figuresText(winner.fine_figures)}`;
    use.disabled = false;
  } else {
    holder.textContent = best ? `${tr("best so far")}: ${designText(best)}; ${figuresText(best.figures)}` : "";
    use.disabled = true;
  }
  // lpda's notes on the winner, in its words: a winner that held on the search's sweep but not
  // on the fine one is said there.
  const notes = document.getElementById("search-notes");
  if (notes) notes.textContent = result ? result.notes.join(" ") : "";
}

function setStatus(text: string): void {
  statusText = text;
  const status = document.getElementById("search-status");
  if (status) status.textContent = text;
}

function redraw(): void {
  const svg = document.getElementById("search-map") as unknown as SVGSVGElement | null;
  if (svg) drawMap(svg);
  showBest();
}

async function runSearch(document_: Record<string, unknown>, signal: AbortSignal): Promise<void> {
  const query = `?grid=${encodeURIComponent(values.grid.trim())}&starts=${encodeURIComponent(values.starts.trim())}`;
  const response = await fetch(`/api/search${query}`, {
    method: "POST",
    headers: { ...currentTokenHeaders(), "X-LPDA-Language": currentLanguage(), "Content-Type": "application/json" },
    body: JSON.stringify(searchDocument(document_)),
    signal,
  });
  if (!response.ok || !response.body) {
    const answer = await response.json().catch(() => ({ error: response.statusText }));
    setStatus(String(answer.error ?? response.statusText));
    return;
  }
  let changed = false;
  const { tail, rest: buffer } = await readStreamedAnswer(
    response.body,
    (line) => {
      if (line === "waiting") setStatus(tr("Waiting: other simulations take every place."));
      else if (line.startsWith("design ")) {
        designs.push(JSON.parse(line.slice(7)) as SearchedDesign);
        searchObserved.designs = designs.length;
        changed = true;
      }
    },
    () => {
      if (changed) {
        setStatus(`${designs.length} ${tr("designs evaluated")}`);
        redraw();
        changed = false;
      }
    },
  );
  if (tail === "result") {
    result = JSON.parse(buffer) as SearchResult;
    searchObserved.result = result;
    setStatus(`${tr("Done.")} ${result.evaluated.length} ${tr("designs evaluated")}`);
    redraw();
  } else if (tail === "error") setStatus(buffer.trim());
  else setStatus(tr("The search ended without a result."));
}

/// The Search tab. `documentOf` gives the form's design document (none while a field holds no
/// number); `useDesign` puts the winner into the form.
export function searchSection(documentOf: () => Record<string, unknown> | undefined, useDesign: (winner: Winner) => void): HTMLElement {
  const tab = element<HTMLElement>("section", { id: "search", "aria-labelledby": "search-heading" });
  tab.append(element("h2", { id: "search-heading" }, tr("Search")));
  tab.append(element("p", {}, tr("lpda optimise's search for the band, ground and height of the form.")));
  const form = element<HTMLFormElement>("form", { id: "search-form", novalidate: "" });
  form.addEventListener("submit", (event) => event.preventDefault());
  const fieldset = element<HTMLFieldSetElement>("fieldset");
  fieldset.append(element("legend", {}, tr("The goal and the constraints")));
  for (const field of goalFields) {
    const row = element<HTMLDivElement>("div", { class: "field" });
    const id = `search-${field.key}`;
    row.append(element("label", { for: id }, tr(field.label)));
    let input: HTMLInputElement | HTMLSelectElement;
    if (field.kind === "select") {
      input = element<HTMLSelectElement>("select", { id });
      for (const [value, text] of field.choices ?? []) input.append(element("option", { value }, tr(text)));
    } else {
      input = element<HTMLInputElement>("input", { id, type: "text", inputmode: "decimal", autocomplete: "off" });
    }
    input.value = values[field.key];
    input.addEventListener(field.kind === "number" ? "input" : "change", () => {
      values[field.key] = input.value;
    });
    row.append(input);
    fieldset.append(row);
  }
  form.append(fieldset);
  tab.append(form);
  const controls = element<HTMLDivElement>("div", { class: "controls" });
  const start = element<HTMLButtonElement>("button", { type: "button", id: "search-start" }, tr("Search with NEC-2"));
  const cancel = element<HTMLButtonElement>("button", { type: "button", id: "search-cancel", disabled: "" }, tr("Cancel"));
  const use = element<HTMLButtonElement>("button", { type: "button", id: "search-use", disabled: "" }, tr("Use this design"));
  controls.append(start, cancel, use);
  tab.append(controls, element("p", { id: "search-status", role: "status" }, statusText));
  const figure = element<HTMLElement>("figure", { class: "search-figure" });
  const svg = document.createElementNS(svgNamespace, "svg");
  svg.id = "search-map";
  figure.append(svg, element("figcaption", {}, tr("Each design evaluated: darker for a higher worst gain, a red ring where it breaks a constraint, the best circled")));
  tab.append(figure, element("p", { id: "search-best", "aria-live": "polite" }), element("p", { id: "search-notes" }));
  const running_ = (on: boolean) => {
    start.disabled = on;
    cancel.disabled = !on;
    searchObserved.running = on;
  };
  start.addEventListener("click", () => {
    const base = documentOf();
    if (!base) {
      setStatus(tr("Give a number here."));
      return;
    }
    running?.abort();
    const controller = new AbortController();
    running = controller;
    designs = [];
    result = undefined;
    searchedTermination = values.termination;
    searchObserved.designs = 0;
    searchObserved.result = undefined;
    redraw();
    running_(true);
    setStatus(tr("Starting nec2c…"));
    runSearch(base, controller.signal)
      .catch((error: unknown) => setStatus(controller.signal.aborted ? tr("Cancelled.") : String(error)))
      .finally(() => {
        if (running !== controller) return;
        running = undefined;
        running_(false);
      });
  });
  cancel.addEventListener("click", () => running?.abort());
  use.addEventListener("click", () => {
    if (result) useDesign({ ...result.winner.variables, termination: searchedTermination });
  });
  // Rebuilt (another language): what the search has shown so far stays.
  queueMicrotask(() => {
    redraw();
    if (running) running_(true);
  });
  return tab;
}
