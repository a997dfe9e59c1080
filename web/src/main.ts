// The designer page of `lpda serve`. The address is #TOKEN&DESIGN: the token lets the page
// talk to its server; the design after it makes a copied link open the same antenna.
import "./style.css";
// First: it sends the first request before the rest of the program is even run.
import { addressDesign, addressToken, firstAnswer, firstRequest } from "./first";
import { postBytes, Table } from "./api";
import { element } from "./dom";
import {
  askTable,
  designAddress,
  designDocument,
  DesignState,
  drawTopView,
  FieldRefusal,
  fieldOfMessage,
  fillCutList,
} from "./design";
import { drawChart, drawSmith, loadCharts, simulate, Simulation, SimulationState } from "./simulate";
import { postSimulationFile } from "./files";
import { patternSection, pickFrequency, pickFromSmith } from "./pattern";
import { searchSection, Winner } from "./search";
import { currentLanguage, Language, N_, numberText, setLanguage, tr } from "./i18n";

interface Field {
  key: keyof DesignState;
  label: string;
  kind: "number" | "check" | "select";
  unit?: string;
  hint?: string;
  choices?: [string, string][];
}

const fieldsets: { legend: string; fields: Field[] }[] = [
  {
    legend: N_("Band"),
    fields: [
      { key: "lower", label: N_("lower limit frequency"), kind: "number", unit: "MHz" },
      { key: "upper", label: N_("upper limit frequency"), kind: "number", unit: "MHz" },
      { key: "dual", label: N_("dual band"), kind: "check" },
    ],
  },
  {
    legend: N_("Series"),
    fields: [
      { key: "factor", label: N_("shortening factor τ (at most .989)"), kind: "number" },
      {
        key: "spacing",
        label: N_("spacing factor σ (at most .19)"),
        kind: "number",
        hint: N_("empty: the guide value"),
      },
      { key: "guide", label: N_("use the spacing guide value"), kind: "check" },
      {
        key: "series",
        label: N_("element series"),
        kind: "select",
        choices: [
          ["classic", N_("classic (lpdacalc's)")],
          ["carrel", N_("carrel (every length and spacing τ times the previous one)")],
        ],
      },
    ],
  },
  {
    legend: N_("Construction"),
    fields: [
      {
        key: "boomShape",
        label: N_("booms"),
        kind: "select",
        choices: [
          ["", N_("not given")],
          ["round", N_("round tube")],
          ["square", N_("square tube")],
        ],
      },
      { key: "boomMm", label: N_("boom diameter or side"), kind: "number", unit: "mm" },
      {
        key: "mount",
        label: N_("mounting"),
        kind: "select",
        choices: [
          ["", N_("not given")],
          ["feeder-boom", N_("each half on its own boom, the booms the feeder")],
          ["through-boom", N_("through one metal support boom, insulated")],
        ],
      },
      { key: "clampMm", label: N_("length held in the clamp"), kind: "number", unit: "mm" },
      { key: "taper", label: N_("element diameters tapered"), kind: "check" },
      { key: "diameter", label: N_("element 1's diameter"), kind: "number", unit: "mm", hint: N_("empty: the default") },
      { key: "feedOhm", label: N_("feed impedance"), kind: "number", unit: "Ω", hint: N_("empty: the default") },
    ],
  },
  {
    legend: N_("Model"),
    fields: [
      { key: "feederOhm", label: N_("impedance of the boom line"), kind: "number", unit: "Ω", hint: N_("empty: from the feed") },
      {
        key: "termination",
        label: N_("termination behind the longest element"),
        kind: "select",
        choices: [
          ["short", N_("shorted stub")],
          ["resistor", N_("matched load")],
          ["open", N_("open")],
        ],
      },
      {
        key: "lineCm",
        label: N_("length of the stub (or the load's line)"),
        kind: "number",
        unit: "cm",
        hint: N_("empty: λ/8, the default"),
      },
      {
        key: "ground",
        label: N_("ground"),
        kind: "select",
        choices: [
          ["free", N_("free space")],
          ["perfect", N_("perfect ground")],
          ["average", N_("average ground")],
          ["poor", N_("poor ground")],
          ["good", N_("good ground")],
          ["sea", N_("sea water")],
          ["fresh-water", N_("fresh water")],
        ],
      },
      { key: "heightM", label: N_("height of the boom over ground"), kind: "number", unit: "m" },
      { key: "points", label: N_("frequency points per band"), kind: "number", hint: N_("empty: the default") },
    ],
  },
];

/// What the Take away section offers: each the bytes lpda writes for the design.
/// Those `simulated` run nec2c first, as `lpda sheet` and `lpda simulate` do.
const takeAway: { label: string; path: string; name: string; simulated?: boolean }[] = [
  { label: N_("design file"), path: "/api/design-file", name: "design.lpda" },
  { label: N_("build sheet (PDF)"), path: "/api/simulation-file?as=sheet", name: "design.pdf", simulated: true },
  { label: N_("NEC-2 deck"), path: "/api/nec", name: "design.nec" },
  { label: N_("cut list (CSV)"), path: "/api/table-csv", name: "cut-list.csv" },
  { label: N_("cut list (JSON)"), path: "/api/table", name: "cut-list.json" },
  { label: N_("simulation (CSV)"), path: "/api/simulation-file?as=csv", name: "simulation.csv", simulated: true },
  { label: N_("simulation (JSON)"), path: "/api/simulation-file?as=json", name: "simulation.json", simulated: true },
  { label: N_("Touchstone file (.s1p)"), path: "/api/simulation-file?as=s1p", name: "design.s1p", simulated: true },
  { label: N_("lpdacalc's data set"), path: "/api/data-set", name: "DESIGN.DAT" },
];

const tokenPart = addressToken;
let design: DesignState = addressDesign;
let lastTable: Table | undefined;
let inFlight: AbortController | undefined;
/// The performance mark of the page's first cut list.
const interactiveMark = "lpda-interactive";

/// What the page measured and answered, for its tests and its timing (never the token).
const observed = {
  timings: [] as number[],
  table: undefined as Table | undefined,
  refusal: "",
  pending: false,
  simulating: false,
  simulation: undefined as Simulation | undefined,
  /// Whether every section is there (those below the Design one come after the first answer).
  built: false,
  /// How the page writes a number, in the page's language.
  numberText,
};
(window as unknown as { lpda: typeof observed }).lpda = observed;

function buildPage(): void {
  // The header as the document has it in English: set only when it changes, so that the first
  // load lays it out no second time.
  const retitle = (target: { textContent: string | null }, text: string) => {
    if (target.textContent !== text) target.textContent = text;
  };
  if (document.title !== tr("LPDA designer")) document.title = tr("LPDA designer");
  retitle(document.getElementById("title")!, tr("LPDA designer"));
  retitle(document.getElementById("language-label")!, tr("Language"));
  const page = document.getElementById("page")!;
  page.replaceChildren();

  const designTab = element<HTMLElement>("section", { id: "design", "aria-labelledby": "design-heading" });
  designTab.append(element("h2", { id: "design-heading" }, tr("Design")));
  const layout = element<HTMLDivElement>("div", { class: "layout" });
  const form = element<HTMLFormElement>("form", { id: "design-form", novalidate: "" });
  form.addEventListener("submit", (event) => event.preventDefault());
  // The fields as one text for the browser's parser, far quicker than element by element; a
  // field's own value and choice set as properties, as typed ones are.
  form.innerHTML =
    fieldsets
      .map((set) => `<fieldset><legend>${escaped(tr(set.legend))}</legend>${set.fields.map(fieldRow).join("")}</fieldset>`)
      .join("") + `<p id="design-message" class="message" role="alert"></p>`;
  for (const set of fieldsets) {
    for (const field of set.fields) {
      const input = form.elements.namedItem(field.key) as HTMLInputElement | HTMLSelectElement;
      if (input instanceof HTMLInputElement && input.type === "checkbox") input.checked = Boolean(design[field.key]);
      else input.value = String(design[field.key]);
    }
  }
  // A number field is taken as it is typed, a box or a choice as it changes.
  const changed = (kind: Field["kind"]) => (event: Event) => {
    const input = event.target as HTMLInputElement | HTMLSelectElement;
    const field = fieldsets.flatMap((set) => set.fields).find((f) => f.key === input.name);
    if (!field || (field.kind === "number") !== (kind === "number")) return;
    const value = input instanceof HTMLInputElement && input.type === "checkbox" ? input.checked : input.value;
    design = { ...design, [field.key]: value };
    update(performance.now());
  };
  form.addEventListener("input", changed("number"));
  form.addEventListener("change", changed("check"));
  layout.append(form);

  const results = element<HTMLElement>("section", { id: "results", "aria-live": "polite", "aria-labelledby": "results-heading" });
  results.append(element("h3", { id: "results-heading" }, tr("The design")));
  results.append(element("dl", { id: "figures" }));
  const figure = element<HTMLElement>("figure");
  const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  svg.id = "top-view";
  figure.append(svg, element("figcaption", {}, tr("The antenna from above, to scale")));
  results.append(figure);
  const tableWrap = element<HTMLDivElement>("div", { class: "table-wrap", tabindex: "0", role: "region", "aria-label": tr("cut list") });
  const table = element<HTMLTableElement>("table", { id: "cut-list" });
  table.append(element("caption", {}, tr("cut list")));
  tableWrap.append(table);
  results.append(tableWrap);
  layout.append(results);
  designTab.append(layout);
  if (answered) {
    page.append(designTab);
    if (lastTable) showTable(lastTable);
    buildRest();
  } else {
    heldDesign = designTab;
  }
}

/// Before lpda's first answer the Design section waits outside the page, so that the browser
/// lays it out once, with the answer drawn in it, rather than once without and again with it.
let heldDesign: HTMLElement | undefined;
/// Whether lpda's first answer (a cut list or a refusal) came: then the page is built whole.
let answered = false;

/// The Design section into the page: at the first answer, or at the latest after a moment, so
/// that a slow answer does not keep the form away.
function placeDesign(): void {
  if (!heldDesign) return;
  document.getElementById("page")!.append(heldDesign);
  heldDesign = undefined;
}

/// The sections below the Design one: built once the first answer is drawn and painted, so that
/// the first screen's form and cut list do not wait for their style and layout.
function buildRest(): void {
  const page = document.getElementById("page")!;
  if (document.getElementById("simulate")) return;
  const simulateTab = element<HTMLElement>("section", { id: "simulate", "aria-labelledby": "simulate-heading" });
  simulateTab.append(element("h2", { id: "simulate-heading" }, tr("Simulate")));
  const controls = element<HTMLDivElement>("div", { class: "controls" });
  const start = element<HTMLButtonElement>("button", { type: "button", id: "simulate-start" }, tr("Simulate with NEC-2"));
  const cancel = element<HTMLButtonElement>("button", { type: "button", id: "simulate-cancel", disabled: "" }, tr("Cancel"));
  start.addEventListener("click", () => startSimulation());
  cancel.addEventListener("click", cancelSimulation);
  controls.append(start, cancel);
  const bar = element<HTMLProgressElement>("progress", { id: "simulate-progress", max: "1", value: "0", "aria-label": tr("frequencies finished") });
  simulateTab.append(
    controls,
    bar,
    element("p", { id: "simulate-status", role: "status" }),
    element("div", { id: "simulate-summary" }),
    element("div", { id: "charts", class: "charts" }),
  );
  // Measured: a VNA's .s1p chosen or dropped here goes with each simulation.
  const measuredBox = element<HTMLDivElement>("div", { id: "measured", class: "field measured" });
  const measuredInput = element<HTMLInputElement>("input", { id: "measured-file", type: "file", accept: ".s1p,.S1P" });
  measuredInput.addEventListener("change", () => takeMeasured(measuredInput.files?.[0]));
  measuredBox.append(element("label", { for: "measured-file" }, tr("measured (a VNA's .s1p file; or drop it here)")), measuredInput);
  measuredBox.append(element("p", { id: "measured-name" }, measuredFile ? measuredFile.name : ""));
  measuredBox.addEventListener("dragover", (event) => event.preventDefault());
  measuredBox.addEventListener("drop", (event) => {
    event.preventDefault();
    takeMeasured(event.dataTransfer?.files[0]);
  });
  simulateTab.append(measuredBox);
  const smithFigure = element<HTMLElement>("figure", { id: "smith-figure", hidden: "" });
  const smith = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  smith.id = "smith";
  smithFigure.append(smith, element("figcaption", {}, tr("Smith chart")));
  simulateTab.append(smithFigure, patternSection(() => designDocument(design).document));
  page.append(simulateTab);
  if (lastSimulation) void showSimulation(lastSimulation);
  page.append(searchSection(() => designDocument(design).document, useWinner));

  const takeAwayTab = element<HTMLElement>("section", { id: "take-away", "aria-labelledby": "take-away-heading" });
  takeAwayTab.append(element("h2", { id: "take-away-heading" }, tr("Take away")));
  takeAwayTab.append(element("p", {}, tr("Each file holds the bytes lpda writes for this design.")));
  const list = element<HTMLUListElement>("ul", { class: "downloads" });
  for (const item of takeAway) {
    const button = element<HTMLButtonElement>("button", { type: "button", "data-file": item.name }, tr(item.label));
    button.addEventListener("click", () => download(item.path, item.name, item.simulated ?? false));
    const entry = element<HTMLLIElement>("li");
    entry.append(button);
    list.append(entry);
  }
  takeAwayTab.append(
    list,
    element("p", { id: "take-away-status", role: "status" }),
    element("p", { id: "take-away-message", class: "message", role: "alert" }),
  );
  page.append(takeAwayTab);
  observed.built = true;
}

/// The rest of the page, after the first answer: in the task after the frame that paints it (or
/// soon, where a hidden tab paints no frame).
function buildRestSoon(): void {
  placeDesign();
  if (answered) return;
  answered = true;
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    buildRest();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, 250);
}

/// Saves the server's bytes for the design as a file of the browser's downloads: made in memory,
/// never a path of the machine.
function download(path: string, name: string, simulated: boolean): void {
  const { document: designText } = designDocument(design);
  const message = document.getElementById("take-away-message")!;
  const status = document.getElementById("take-away-status")!;
  message.textContent = "";
  if (!designText) {
    message.textContent = tr("Give a number here.");
    return;
  }
  const bytes = simulated
    ? postSimulationFile(path, designText, (state) => {
        status.textContent =
          state.kind === "waiting"
            ? tr("Waiting: other simulations take every place.")
            : `${name}: ${state.done} / ${state.total} ${tr("frequencies finished")}`;
      })
    : postBytes(path, designText);
  bytes
    .then((blob) => {
      status.textContent = "";
      const address = URL.createObjectURL(blob);
      const link = element<HTMLAnchorElement>("a", { href: address, download: name });
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(address), 10_000);
    })
    .catch((error: unknown) => {
      status.textContent = "";
      message.textContent = error instanceof Error ? error.message : String(error);
    });
}

let running: AbortController | undefined;
let measuredFile: File | undefined;

/// The measured file for the simulations from now on; simulated again at once when one was shown.
function takeMeasured(file: File | undefined): void {
  if (!file) return;
  measuredFile = file;
  document.getElementById("measured-name")!.textContent = file.name;
  startSimulation();
}
let lastSimulation: Simulation | undefined;

function simulateStatus(text: string): void {
  document.getElementById("simulate-status")!.textContent = text;
}

function startSimulation(atMHz: number[] = []): void {
  const { document: designText } = designDocument(design);
  if (!designText) {
    simulateStatus(tr("Give a number here."));
    return;
  }
  running?.abort();
  void loadCharts();
  const controller = new AbortController();
  running = controller;
  observed.simulating = true;
  (document.getElementById("simulate-cancel") as HTMLButtonElement).disabled = false;
  (document.getElementById("simulate-start") as HTMLButtonElement).disabled = true;
  const bar = document.getElementById("simulate-progress") as HTMLProgressElement;
  bar.value = 0;
  simulateStatus(tr("Starting nec2c…"));
  const finished = () => {
    if (running !== controller) return;
    running = undefined;
    observed.simulating = false;
    (document.getElementById("simulate-cancel") as HTMLButtonElement).disabled = true;
    (document.getElementById("simulate-start") as HTMLButtonElement).disabled = false;
  };
  simulate(designText, atMHz, measuredFile, controller.signal, (state: SimulationState) => {
    if (state.kind === "waiting") simulateStatus(tr("Waiting: other simulations take every place."));
    else if (state.kind === "progress") {
      bar.value = state.total > 0 ? state.done / state.total : 0;
      simulateStatus(`${state.done} / ${state.total} ${tr("frequencies")}`);
    } else if (state.kind === "result") {
      bar.value = 1;
      lastSimulation = state.simulation;
      simulateStatus(tr("Done."));
      const simulation = state.simulation;
      void showSimulation(simulation).then(() => {
        observed.simulation = simulation;
      });
    } else {
      simulateStatus(state.message);
    }
  })
    .catch((error: unknown) => {
      simulateStatus(controller.signal.aborted ? tr("Cancelled.") : String(error));
    })
    .finally(finished);
}

function cancelSimulation(): void {
  running?.abort();
}

/// Draws the simulation once the charts are loaded; resolves when it is shown.
async function showSimulation(simulation: Simulation): Promise<void> {
  await loadCharts();
  const figures = simulation.frequencies;
  const summary = document.getElementById("simulate-summary")!;
  summary.replaceChildren(
    element("p", {}, `${tr("points")}: ${simulation.summary.points}; ${tr("segments")}: ${simulation.model.segments}; Z0 ${numberText(simulation.summary.z0_ohm, 0)} Ω`),
  );
  const charts = document.getElementById("charts")!;
  charts.replaceChildren();
  // Every place first, so that each chart takes the width of its own column.
  const holders = new Map<string, HTMLDivElement>();
  for (const id of ["chart-gain", "chart-swr", "chart-fb", "chart-rx"]) {
    const holder = element<HTMLDivElement>("div", { id, class: "chart" });
    charts.append(holder);
    holders.set(id, holder);
  }
  const chart = (id: string) => holders.get(id)!;
  // A click on a chart asks for the pattern at its frequency.
  const pick = (mhz: number) => pickFrequency(mhz.toFixed(3));
  drawChart(chart("chart-gain"), tr("Gain (dBi)"), figures, [
    { label: tr("forward gain"), value: (f) => f.gain_dbi, colour: "#0b5394" },
    { label: tr("the sphere's maximum"), value: (f) => f.max_gain_dbi, colour: "#38761d" },
  ], pick);
  const measured = simulation.measured ?? [];
  drawChart(chart("chart-swr"), "SWR", figures, [{ label: "SWR", value: (f) => f.swr, colour: "#0b5394" }], pick, {
    label: tr("measured"),
    points: measured.map((m) => [m.frequency_mhz, m.swr]),
  });
  drawChart(chart("chart-fb"), tr("F/B (dB)"), figures, [{ label: "F/B", value: (f) => f.front_to_back_db, colour: "#0b5394" }], pick);
  drawChart(chart("chart-rx"), tr("R and X (Ω)"), figures, [
    { label: "R", value: (f) => f.r_ohm, colour: "#0b5394" },
    { label: "X", value: (f) => f.x_ohm, colour: "#b45f06" },
  ], pick);
  document.getElementById("smith-figure")!.hidden = false;
  drawSmith(document.getElementById("smith") as unknown as SVGSVGElement, figures, simulation.summary.z0_ohm, measured);
  pickFromSmith(document.getElementById("smith") as unknown as SVGSVGElement, figures.map((f) => f.frequency_mhz));
  if (measuredFile && measured.length === 0) {
    simulateStatus(`${measuredFile.name}${tr(": no measured point lies within the band")}`);
  }
}

/// A text as HTML shows it.
function escaped(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/// A field's row as HTML: its label (with the unit), its input and the place of its message.
function fieldRow(field: Field): string {
  const id = `field-${field.key}`;
  const common = `id="${id}" name="${field.key}" aria-describedby="${id}-message"`;
  const label = `<label for="${id}">${escaped(tr(field.label) + (field.unit ? ` (${field.unit})` : ""))}</label>`;
  const message = `<p id="${id}-message" class="field-message"></p>`;
  let input: string;
  if (field.kind === "select") {
    const options = (field.choices ?? []).map(([value, text]) => `<option value="${escaped(value)}">${escaped(tr(text))}</option>`);
    input = `<select ${common}>${options.join("")}</select>`;
  } else if (field.kind === "check") {
    input = `<input ${common} type="checkbox">`;
  } else {
    const hint = field.hint ? ` placeholder="${escaped(tr(field.hint))}"` : "";
    input = `<input ${common} type="text" inputmode="decimal" autocomplete="off"${hint}>`;
  }
  const row = field.kind === "check" ? input + label + message : label + input + message;
  return `<div class="field field-${field.kind}">${row}</div>`;
}

/// The search's winner in the form: its series, τ and σ as the search rounds them (to 1e-4), its
/// feeder and stub (to 0.1 Ω and 0.1 cm) and the termination it was searched behind, so that a
/// simulation is the search's fine check. Behind a load or an open end the line stays the
/// default, as the search had it.
function useWinner(winner: Winner): void {
  const rounded = (value: number, places: number) => String(Number(value.toFixed(places)));
  design = {
    ...design,
    series: winner.series,
    factor: rounded(winner.tau, 4),
    spacing: rounded(winner.sigma, 4),
    guide: false,
    feederOhm: rounded(winner.feeder_ohm, 1),
    termination: winner.termination,
    lineCm: winner.termination === "short" ? rounded(winner.stub_cm, 1) : "",
  };
  for (const key of ["series", "factor", "spacing", "feederOhm", "termination", "lineCm"] as const) {
    const input = document.getElementById(`field-${key}`) as HTMLInputElement | HTMLSelectElement | null;
    if (input) input.value = String(design[key]);
  }
  const guide = document.getElementById("field-guide") as HTMLInputElement | null;
  if (guide) guide.checked = false;
  update(performance.now());
  document.getElementById("design-heading")?.scrollIntoView();
}

function showMessage(field: keyof DesignState | undefined, text: string): void {
  for (const input of document.querySelectorAll<HTMLElement>("#design-form [aria-invalid]")) {
    input.removeAttribute("aria-invalid");
  }
  for (const message of document.querySelectorAll<HTMLElement>(".field-message")) message.textContent = "";
  document.getElementById("design-message")!.textContent = text && !field ? text : "";
  if (field && text) {
    document.getElementById(`field-${field}`)?.setAttribute("aria-invalid", "true");
    document.getElementById(`field-${field}-message`)!.textContent = text;
  }
  observed.refusal = text;
}

function showTable(table: Table): void {
  const figures = document.getElementById("figures")!;
  figures.replaceChildren();
  const rows: [string, string][] = [
    [tr("elements"), String(table.header.elements)],
    [tr("boom length"), `${numberText(table.header.boom_length_cm, 1)} cm`],
    [tr("gain estimate (lpdacalc's table estimate, not a simulation)"), `${numberText(table.header.gain_dbd, 2)} dBd`],
    [tr("spacing factor"), numberText(table.spacing_factor.value, 4)],
    [tr("spacing guide value"), numberText(table.header.spacing_guide, 4)],
    [tr("shortest element"), `${numberText(table.header.shortest_element_cm, 2)} cm`],
  ];
  for (const [term, value] of rows) {
    figures.append(element("dt", {}, term), element("dd", {}, value));
  }
  drawTopView(document.getElementById("top-view") as unknown as SVGSVGElement, table);
  fillCutList(document.getElementById("cut-list") as HTMLTableElement, table);
  const spacing = document.getElementById("field-spacing") as HTMLInputElement | null;
  if (spacing) spacing.placeholder = `${tr("empty: the guide value")} ${numberText(table.header.spacing_guide, 4)}`;
}

/// Asks lpda for the design's cut list and draws it; `sent` is a request already sent for it.
function update(started: number, sent?: { answer: Promise<Table>; controller: AbortController }): void {
  inFlight?.abort();
  const controller = sent?.controller ?? new AbortController();
  inFlight = controller;
  observed.pending = true;
  const answer = sent?.answer ?? askTable(design, controller.signal);
  // The address holds the design: at once after a change, after the first cut list on the
  // first load (whose address came with its design or with the sample's).
  const holdAddress = () => history.replaceState(null, "", `#${tokenPart}&${designAddress(design)}`);
  if (sent) void answer.catch(() => undefined).finally(() => setTimeout(holdAddress, 0));
  else holdAddress();
  answer
    .then((table) => {
      if (controller.signal.aborted) return;
      placeDesign();
      lastTable = table;
      observed.table = table;
      showMessage(undefined, "");
      showTable(table);
      observed.timings.push(performance.now() - started);
      // The first load's end: the form filled and the cut list drawn (read by the benchmark).
      if (performance.getEntriesByName(interactiveMark).length === 0) performance.mark(interactiveMark);
      observed.pending = false;
      buildRestSoon();
    })
    .catch((error: unknown) => {
      if (controller.signal.aborted) return;
      placeDesign();
      observed.pending = false;
      buildRestSoon();
      if (error instanceof FieldRefusal) {
        showMessage(error.field, error.message);
      } else if (error instanceof Error) {
        showMessage(fieldOfMessage(error.message), error.message);
      }
    });
}

const languageSelect = document.getElementById("language") as HTMLSelectElement;
setLanguage(currentLanguage());
languageSelect.value = currentLanguage();
languageSelect.addEventListener("change", () => {
  setLanguage(languageSelect.value as Language);
  buildPage();
  update(performance.now());
});
// The cut list was asked for first: lpda answers while the page is built.
update(performance.now(), { answer: firstAnswer, controller: firstRequest });
buildPage();
setTimeout(placeDesign, 100);
