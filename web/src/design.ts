// The Design tab: the inputs of `lpda table`, checked by lpda itself on every change, and
// what it answers drawn at once: the cut list, the antenna from above to scale, the boom
// length and lpdacalc's table estimate of the gain.
import { post, Refusal, Table } from "./api";
import { numberText, tr } from "./i18n";

/// The design as the page holds it: the options of the command line, without their dashes.
export interface DesignState {
  lower: string;
  upper: string;
  factor: string;
  spacing: string;
  dual: boolean;
  guide: boolean;
  series: string;
  boomShape: string;
  boomMm: string;
  mount: string;
  clampMm: string;
  taper: boolean;
  diameter: string;
  feedOhm: string;
  feederOhm: string;
  termination: string;
  lineCm: string;
  ground: string;
  heightM: string;
  points: string;
}

export const sampleDesign: DesignState = {
  lower: "144",
  upper: "146",
  factor: "0.93",
  spacing: "",
  dual: false,
  guide: false,
  series: "classic",
  boomShape: "",
  boomMm: "30",
  mount: "",
  clampMm: "0",
  taper: false,
  diameter: "",
  feedOhm: "",
  feederOhm: "",
  termination: "short",
  lineCm: "",
  ground: "free",
  heightM: "",
  points: "",
};

const keys = Object.keys(sampleDesign) as (keyof DesignState)[];

/// The design from the address's part after the token ("lower=144&upper=146&...").
export function designFromAddress(text: string): DesignState {
  const parameters = new URLSearchParams(text);
  const design: DesignState = { ...sampleDesign };
  for (const key of keys) {
    const value = parameters.get(key);
    if (value === null) continue;
    if (typeof sampleDesign[key] === "boolean") {
      (design[key] as boolean) = value === "1";
    } else {
      (design[key] as string) = value;
    }
  }
  return design;
}

export function designAddress(design: DesignState): string {
  const parameters = new URLSearchParams();
  for (const key of keys) {
    const value = design[key];
    parameters.set(key, typeof value === "boolean" ? (value ? "1" : "0") : value);
  }
  return parameters.toString();
}

/// A number typed with a point or a comma; NaN for anything else.
function numberOf(text: string): number {
  const trimmed = text.trim().replace(",", ".");
  return /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(trimmed) ? Number(trimmed) : NaN;
}

/// The design document (NAME.lpda) of the form; the field whose text is no number is named.
export function designDocument(design: DesignState): { document?: Record<string, unknown>; badField?: keyof DesignState } {
  const numbers: Partial<Record<keyof DesignState, number>> = {};
  const optional: (keyof DesignState)[] = ["spacing", "diameter", "feedOhm", "feederOhm", "lineCm", "heightM", "points", "clampMm"];
  for (const key of ["lower", "upper", "factor", "boomMm", ...optional] as (keyof DesignState)[]) {
    const text = String(design[key]).trim();
    if (text === "" && optional.includes(key)) continue;
    if (key === "boomMm" && design.boomShape === "") continue;
    const value = numberOf(text);
    if (Number.isNaN(value)) return { badField: key };
    numbers[key] = value;
  }
  const document: Record<string, unknown> = {
    lpda: 1,
    bands: [{ lower_mhz: numbers.lower, upper_mhz: numbers.upper }],
    dual_band: design.dual,
    series: design.series,
    tau: numbers.factor,
    sigma: design.guide || numbers.spacing === undefined ? "guide" : numbers.spacing,
    elements: { taper: design.taper, ...(numbers.diameter !== undefined ? { diameter_mm: numbers.diameter } : {}) },
  };
  if (numbers.feedOhm !== undefined || numbers.feederOhm !== undefined) {
    document.feed = {
      ...(numbers.feedOhm !== undefined ? { impedance_ohm: numbers.feedOhm } : {}),
      ...(numbers.feederOhm !== undefined ? { feeder_ohm: numbers.feederOhm } : {}),
    };
  }
  if (design.boomShape !== "") {
    document.booms = { shape: design.boomShape, width_mm: numbers.boomMm };
    if (design.mount !== "") document.mount = { kind: design.mount, clamp_mm: numbers.clampMm ?? 0 };
  }
  document.termination = { kind: design.termination, ...(numbers.lineCm !== undefined ? { line_cm: numbers.lineCm } : {}) };
  document.ground = {
    kind: design.ground,
    ...(design.ground !== "free" && numbers.heightM !== undefined ? { height_m: numbers.heightM } : {}),
  };
  if (numbers.points !== undefined) document.frequencies = { points: numbers.points };
  return { document };
}

/// Which field lpda's refusal speaks of, by the option it names (the first that matches: the
/// height's refusals name the boom and the element diameter too).
export function fieldOfMessage(message: string): keyof DesignState | undefined {
  const options: [RegExp, keyof DesignState][] = [
    [/--lower|lower limit|lower_mhz/, "lower"],
    [/--upper|upper limit|upper_mhz/, "upper"],
    [/--factor|shortening|\/tau/i, "factor"],
    [/--spacing|spacing factor|\/sigma/i, "spacing"],
    [/--feeder-ohm|feeder_ohm|feeder impedance|Impedanz der Speiseleitung/i, "feederOhm"],
    [/--stub-cm|line_cm|the stub must|Stichleitung muss/i, "lineCm"],
    [/--height|height|Höhe/i, "heightM"],
    [/--diameter|diameter/i, "diameter"],
    [/--boom|boom/i, "boomMm"],
    [/--clamp|clamp/i, "clampMm"],
    [/--points|points/i, "points"],
    [/--feed-ohm|impedance_ohm|feed impedance|Impedanz am Speisepunkt/i, "feedOhm"],
  ];
  return options.find(([pattern]) => pattern.test(message))?.[1];
}

/// A field the page refuses before asking lpda: its text is no number.
export class FieldRefusal extends Refusal {
  constructor(readonly field: keyof DesignState) {
    super(tr("Give a number here."), 400);
  }
}

/// What the server answers for the form's design document at `path`.
export function ask<T>(path: string, design: DesignState, signal?: AbortSignal): Promise<T> {
  const { document, badField } = designDocument(design);
  if (!document) {
    return Promise.reject(new FieldRefusal(badField ?? "lower"));
  }
  return post<T>(path, document, signal);
}

export function askTable(design: DesignState, signal?: AbortSignal): Promise<Table> {
  return ask<Table>("/api/table", design, signal);
}

const svgNamespace = "http://www.w3.org/2000/svg";

function svgElement(name: string, attributes: Record<string, string | number>): SVGElement {
  const element = document.createElementNS(svgNamespace, name);
  for (const [key, value] of Object.entries(attributes)) {
    element.setAttribute(key, String(value));
  }
  return element;
}

/// The antenna from above, to scale: the boom along the width, each element across it.
export function drawTopView(svg: SVGSVGElement, table: Table): void {
  const elements = table.elements;
  const boom = table.header.boom_length_cm;
  const widest = Math.max(...elements.map((e) => e.full_length_cm));
  const margin = Math.max(boom, widest) * 0.06 + 4;
  const width = boom + 2 * margin;
  const height = widest + 2 * margin;
  svg.replaceChildren();
  svg.setAttribute("viewBox", `${-margin} ${-height / 2} ${width} ${height}`);
  svg.setAttribute("role", "img");
  const title = svgElement("title", {});
  title.textContent = tr("The antenna from above, to scale");
  svg.append(title);
  const stroke = Math.max(width, height) / 300;
  svg.append(
    svgElement("line", { x1: 0, y1: 0, x2: boom, y2: 0, class: "boom", "stroke-width": stroke * 2.5 }),
  );
  for (const element of elements) {
    const x = element.position_cm;
    const half = element.full_length_cm / 2;
    svg.append(
      svgElement("line", { x1: x, y1: -half, x2: x, y2: half, class: "element", "stroke-width": stroke * 1.5 }),
    );
  }
  const label = svgElement("text", {
    x: boom / 2,
    y: height / 2 - margin / 3,
    "text-anchor": "middle",
    "font-size": margin / 2.2,
    class: "dimension",
  });
  label.textContent = `${tr("boom length")} ${numberText(boom, 1)} cm`;
  svg.append(label);
}

function cell(row: HTMLTableRowElement, text: string, header = false): void {
  const element = document.createElement(header ? "th" : "td");
  element.textContent = text;
  if (header) element.setAttribute("scope", "row");
  row.append(element);
}

/// The cut list as `lpda table` prints it: cm to one decimal and mm, of each element.
export function fillCutList(table: HTMLTableElement, answer: Table): void {
  const withTube = answer.elements.some((e) => e.tube_mm !== undefined);
  const withDiameter = answer.elements.some((e) => e.diameter_mm !== undefined);
  const head = table.createTHead();
  head.replaceChildren();
  const headings = [
    tr("element"),
    tr("half length") + " (cm)",
    tr("full length") + " (cm)",
    tr("spacing to next") + " (cm)",
    tr("position on boom") + " (cm)",
  ];
  if (withDiameter) headings.push(tr("diameter") + " (mm)");
  if (withTube) headings.push(tr("tube to cut") + " (mm)");
  const headRow = head.insertRow();
  for (const text of headings) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = text;
    headRow.append(th);
  }
  const body = table.tBodies[0] ?? table.createTBody();
  body.replaceChildren();
  for (const element of answer.elements) {
    const row = body.insertRow();
    cell(row, String(element.element), true);
    cell(row, numberText(element.half_length_cm, 1));
    cell(row, numberText(element.full_length_cm, 1));
    cell(row, element.spacing_cm === null ? "" : numberText(element.spacing_cm, 1));
    cell(row, numberText(element.position_cm, 1));
    if (withDiameter) cell(row, element.diameter_mm === undefined ? "" : numberText(element.diameter_mm, 1));
    if (withTube) cell(row, element.tube_mm === undefined ? "" : numberText(element.tube_mm, 0));
  }
}
