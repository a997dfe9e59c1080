// The Simulate tab: lpda's simulation of the design (the JSON of `lpda simulate --json`),
// its progress as frequencies finish, a Cancel that ends the runs, and the figures over
// frequency drawn as charts (uPlot, loaded with the first simulation, not with the page) and on a
// Smith chart. Every figure is lpda's; the page only
// draws them.
import type uPlot from "uplot";
import { currentTokenHeaders, readStreamedAnswer } from "./api";
import { currentLanguage, numberText, tr } from "./i18n";

export interface FrequencyFigures {
  frequency_mhz: number;
  r_ohm: number;
  x_ohm: number;
  swr: number;
  gain_dbi: number;
  gain_dbd: number;
  front_to_back_db: number;
  beamwidth_deg: number | null;
  max_gain_dbi: number;
  beam_forward: boolean;
  takeoff_deg: number | null;
  added: boolean;
}

export interface PatternPoint {
  theta_deg: number;
  phi_deg: number;
  gain_dbi: number | null; // none: a null of the pattern, below any scale
}

export interface Pattern {
  frequency_mhz: number;
  azimuth: PatternPoint[];
  elevation?: PatternPoint[];
}

export interface MeasuredFigures {
  frequency_mhz: number;
  r_ohm: number;
  x_ohm: number;
  swr: number;
}

export interface Simulation {
  frequencies: FrequencyFigures[];
  measured?: MeasuredFigures[];
  patterns?: Pattern[];
  summary: { z0_ohm: number; points: number; beam_off_forward: number; gain_estimate_dbd: number };
  model: { ground: string; segments: number; choices: string[] };
}

export type SimulationState =
  | { kind: "waiting" }
  | { kind: "progress"; done: number; total: number }
  | { kind: "result"; simulation: Simulation; text: string }
  | { kind: "error"; message: string };

/// Runs the simulation of the document; `onState` hears every line of the server's answer.
/// Aborting the signal closes the connection, and the server ends the nec2c runs.
export async function simulate(
  document: object,
  atMHz: number[],
  measured: File | undefined,
  signal: AbortSignal,
  onState: (state: SimulationState) => void,
): Promise<void> {
  const query = atMHz.length > 0 ? `?at=${atMHz.join(",")}` : "";
  // With a measured file, the design and the file go as a form; the server reads the file
  // with lpda's own reader.
  let body: BodyInit = JSON.stringify(document);
  const headers: Record<string, string> = { ...currentTokenHeaders(), "X-LPDA-Language": currentLanguage() };
  if (measured) {
    const form = new FormData();
    form.append("design", new Blob([JSON.stringify(document)], { type: "application/json" }), "design.lpda");
    form.append("measured", measured, measured.name);
    body = form;
  } else {
    headers["Content-Type"] = "application/json";
  }
  const response = await fetch(`/api/simulate${query}`, { method: "POST", headers, body, signal });
  if (!response.ok || !response.body) {
    const answer = await response.json().catch(() => ({ error: response.statusText }));
    onState({ kind: "error", message: String(answer.error ?? response.statusText) });
    return;
  }
  const { tail, rest: buffer } = await readStreamedAnswer(response.body, (line) => {
    if (line === "waiting") onState({ kind: "waiting" });
    else if (line.startsWith("progress ")) {
      const [, doneText, totalText] = line.split(" ");
      onState({ kind: "progress", done: Number(doneText), total: Number(totalText) });
    }
  });
  if (tail === "result") onState({ kind: "result", simulation: JSON.parse(buffer) as Simulation, text: buffer });
  else if (tail === "error") onState({ kind: "error", message: buffer.trim() });
  else onState({ kind: "error", message: tr("The simulation ended without a result.") });
}

let charts: Promise<typeof uPlot> | undefined;
let Plot: typeof uPlot | undefined;

/// uPlot and its style, fetched once, when the first simulation starts or is shown: the page's
/// first load goes without them. drawChart needs them loaded.
export function loadCharts(): Promise<typeof uPlot> {
  charts ??= import("./charts").then((module) => {
    Plot = module.default;
    return Plot;
  });
  return charts;
}

/// One chart over frequency: the series named, the beam-off points marked; a click picks the
/// frequency under the cursor. Call once loadCharts() is done.
export function drawChart(
  holder: HTMLElement,
  title: string,
  figures: FrequencyFigures[],
  series: { label: string; value: (f: FrequencyFigures) => number | null; colour: string }[],
  onPick?: (mhz: number) => void,
  measured?: { label: string; points: [number, number][] },
): uPlot {
  if (!Plot) throw new Error("drawChart before loadCharts");
  holder.replaceChildren();
  let frequencies = figures.map((f) => f.frequency_mhz);
  let data: (number | null)[][] = [frequencies, ...series.map((s) => figures.map(s.value))];
  if (measured && measured.points.length > 0) {
    // The measured points on their own frequencies: both on one axis, gaps where one has none.
    const joined = Plot.join([
      data as uPlot.AlignedData,
      [measured.points.map((p) => p[0]), measured.points.map((p) => p[1])] as uPlot.AlignedData,
    ]) as (number | null)[][];
    data = joined;
    frequencies = joined[0] as number[];
    const index = new Map(figures.map((f, i) => [f.frequency_mhz, i]));
    figures = frequencies.map((mhz) => figures[index.get(mhz) ?? -1] ?? ({ beam_forward: true } as FrequencyFigures));
  }
  const marked = figures.map((f, index) => (f.beam_forward ? null : (data[1][index] ?? null)));
  const withMarks = figures.some((f) => !f.beam_forward);
  if (withMarks) data.push(marked);
  const width = Math.max(280, Math.min(holder.clientWidth || 600, 900));
  const plot = new Plot(
    {
      title,
      width,
      height: 220,
      scales: { x: { time: false } },
      axes: [{ label: "MHz" }, {}],
      series: [
        { label: "MHz", value: (_u, v) => (v == null ? "" : numberText(v, 3)) },
        ...series.map((s) => ({ label: s.label, stroke: s.colour, width: 2, value: (_u: uPlot, v: number | null) => (v == null ? "" : numberText(v, 2)) })),
        ...(measured && measured.points.length > 0
          ? [{ label: measured.label, stroke: "#b45f06", width: 2, spanGaps: true, value: (_u: uPlot, v: number | null) => (v == null ? "" : numberText(v, 2)) }]
          : []),
        ...(withMarks
          ? [{ label: tr("beam off forward"), stroke: "#a50e0e", width: 0, points: { show: true, size: 9, fill: "#a50e0e" } }]
          : []),
      ],
    },
    data as uPlot.AlignedData,
    holder,
  );
  if (onPick) {
    plot.over.addEventListener("click", () => {
      const left = plot.cursor.left;
      if (left !== undefined && left >= 0) onPick(plot.posToVal(left, "x"));
    });
  }
  return plot;
}

const svgNamespace = "http://www.w3.org/2000/svg";

/// The impedances on a Smith chart of the reference impedance: the circles of constant
/// resistance and reactance, the curve of the points, each point's values in its title.
export function drawSmith(
  svg: SVGSVGElement,
  figures: FrequencyFigures[],
  referenceOhm: number,
  measured: MeasuredFigures[] = [],
): void {
  svg.replaceChildren();
  svg.setAttribute("viewBox", "-1.1 -1.1 2.2 2.2");
  svg.setAttribute("role", "img");
  const title = document.createElementNS(svgNamespace, "title");
  title.textContent = `${tr("Smith chart")} (Z0 ${numberText(referenceOhm, 0)} Ω)`;
  svg.append(title);
  const add = (name: string, attributes: Record<string, string | number>) => {
    const element = document.createElementNS(svgNamespace, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
    svg.append(element);
    return element;
  };
  add("circle", { cx: 0, cy: 0, r: 1, class: "smith-grid" });
  for (const r of [0.2, 0.5, 1, 2, 5]) add("circle", { cx: r / (1 + r), cy: 0, r: 1 / (1 + r), class: "smith-grid" });
  add("line", { x1: -1, y1: 0, x2: 1, y2: 0, class: "smith-grid" });
  // The circles of constant reactance, inside the chart's circle alone.
  const clip = document.createElementNS(svgNamespace, "clipPath");
  clip.id = "smith-inside";
  const inside = document.createElementNS(svgNamespace, "circle");
  for (const [key, value] of Object.entries({ cx: 0, cy: 0, r: 1 })) inside.setAttribute(key, String(value));
  clip.append(inside);
  svg.append(clip);
  for (const x of [0.2, 0.5, 1, 2, 5]) {
    for (const sign of [1, -1]) {
      add("circle", { cx: 1, cy: (-sign * 1) / x, r: 1 / x, class: "smith-grid", "clip-path": "url(#smith-inside)" });
    }
  }
  // Each impedance where it lies on the chart of Z0.
  const points = figures.map((f) => {
    const zr = f.r_ohm / referenceOhm;
    const zx = f.x_ohm / referenceOhm;
    const denominator = (zr + 1) * (zr + 1) + zx * zx;
    return { u: (zr * zr + zx * zx - 1) / denominator, v: (2 * zx) / denominator, f };
  });
  add("polyline", { points: points.map((p) => `${p.u},${-p.v}`).join(" "), class: "smith-curve" });
  if (measured.length > 0) {
    const onChart = measured.map((m) => {
      const zr = m.r_ohm / referenceOhm;
      const zx = m.x_ohm / referenceOhm;
      const denominator = (zr + 1) * (zr + 1) + zx * zx;
      return `${(zr * zr + zx * zx - 1) / denominator},${(-2 * zx) / denominator}`;
    });
    add("polyline", { points: onChart.join(" "), class: "smith-measured" });
  }
  for (const p of points) {
    const dot = add("circle", { cx: p.u, cy: -p.v, r: 0.02, class: "smith-point" });
    const hover = document.createElementNS(svgNamespace, "title");
    hover.textContent = `${numberText(p.f.frequency_mhz, 3)} MHz: ${numberText(p.f.r_ohm, 1)} ${p.f.x_ohm < 0 ? "−" : "+"} j${numberText(Math.abs(p.f.x_ohm), 1)} Ω, SWR ${numberText(p.f.swr, 2)}`;
    dot.append(hover);
  }
}
