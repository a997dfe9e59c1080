// The pattern at a picked frequency: lpda's own cuts (the item of `lpda simulate --at MHZ
// --json`'s "patterns", from lpda serve) drawn as polar charts, the azimuth cut and, over
// ground, the vertical cut, and the whole sphere in 3-D (three.js, loaded only when a pattern
// is first shown). A frequency is picked by clicking a point of any chart of Simulate or by
// typing it. The page only draws what lpda computed.
import { currentTokenHeaders } from "./api";
import { currentLanguage, numberText, tr } from "./i18n";

export interface PatternPoint {
  theta_deg: number;
  phi_deg: number;
  gain_dbi: number | null;
}

/// The server's answer: simulate's pattern item, the sphere, and the wires of the model.
export interface Pattern {
  frequency_mhz: number;
  azimuth: PatternPoint[];
  azimuth_elevation_deg?: number;
  elevation?: PatternPoint[];
  sphere: PatternPoint[];
  wires: { x_m: number; half_length_m: number }[];
  height_m: number;
}

const svgNamespace = "http://www.w3.org/2000/svg";
/// The charts' range below the strongest point of the pattern.
const rangeDb = 30;

interface Observed {
  pattern?: Pattern;
  patternPending?: boolean;
  patternError?: string;
}
const observed = (): Observed => (window as unknown as { lpda: Observed }).lpda;

let designText: () => object | undefined = () => undefined;
let asking: AbortController | undefined;
let shown: Pattern | undefined;

function made<T extends Element>(tag: string, attributes: Record<string, string | number> = {}, text = "", namespace?: string): T {
  const element = (namespace ? document.createElementNS(namespace, tag) : document.createElement(tag)) as T;
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  if (text) element.textContent = text;
  return element;
}

/// The section of the Simulate tab; `documentOf` gives the design document in force (or
/// nothing when a field is refused).
export function patternSection(documentOf: () => object | undefined): HTMLElement {
  designText = documentOf;
  const section = made<HTMLElement>("section", { id: "pattern", "aria-labelledby": "pattern-heading" });
  section.append(made("h3", { id: "pattern-heading" }, tr("The pattern at one frequency")));
  const form = made<HTMLFormElement>("form", { id: "pattern-form", class: "controls", novalidate: "" });
  const label = made<HTMLLabelElement>("label", { for: "pattern-mhz" }, `${tr("frequency")} (MHz)`);
  const input = made<HTMLInputElement>("input", {
    id: "pattern-mhz",
    type: "text",
    inputmode: "decimal",
    autocomplete: "off",
    "aria-describedby": "pattern-status",
  });
  input.placeholder = tr("or click a chart");
  const show = made<HTMLButtonElement>("button", { type: "submit", id: "pattern-show" }, tr("Show the pattern"));
  form.append(label, input, show);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    pickFrequency(input.value.trim().replace(",", "."));
  });
  const cuts = made<HTMLDivElement>("div", { class: "pattern-cuts" });
  for (const [id, caption] of [
    ["pattern-azimuth", tr("Azimuth")],
    ["pattern-elevation", tr("Vertical cut (forward right)")],
  ]) {
    const figure = made<HTMLElement>("figure", { id: `${id}-figure`, hidden: "" });
    figure.append(made("svg", { id, class: "polar" }, "", svgNamespace), made("figcaption", {}, caption));
    cuts.append(figure);
  }
  section.append(
    form,
    made("p", { id: "pattern-status", role: "status" }),
    made("p", { id: "pattern-readout", class: "readout", "aria-live": "polite" }),
    cuts,
    made("div", { id: "pattern-3d", class: "pattern-3d", hidden: "" }),
  );
  if (shown) queueMicrotask(() => showPattern(shown!));
  return section;
}

/// Clicking a point of the Smith chart picks its frequency (the points in the figures' order).
export function pickFromSmith(svg: SVGSVGElement, frequencies: number[]): void {
  svg.querySelectorAll("circle.smith-point").forEach((point, index) => {
    point.addEventListener("click", () => pickFrequency(String(frequencies[index])));
  });
}

function status(text: string): void {
  const line = document.getElementById("pattern-status");
  if (line) line.textContent = text;
}

/// Asks lpda serve for the pattern at the frequency and shows it.
export function pickFrequency(mhz: string): void {
  const input = document.getElementById("pattern-mhz") as HTMLInputElement | null;
  if (input && input.value !== mhz) input.value = mhz;
  const design = designText();
  if (!design) {
    status(tr("Give a number here."));
    return;
  }
  asking?.abort();
  const controller = new AbortController();
  asking = controller;
  observed().patternPending = true;
  observed().patternError = "";
  status(`${tr("Computing the pattern at")} ${mhz} MHz…`);
  askPattern(design, mhz, controller.signal)
    .then((pattern) => {
      if (controller.signal.aborted) return;
      shown = pattern;
      observed().pattern = pattern;
      status(`${tr("The pattern at")} ${numberText(pattern.frequency_mhz, 3)} MHz`);
      showPattern(pattern);
    })
    .catch((error: unknown) => {
      if (controller.signal.aborted) return;
      const message = error instanceof Error ? error.message : String(error);
      observed().patternError = message;
      status(message);
    })
    .finally(() => {
      if (asking === controller) observed().patternPending = false;
    });
}

/// The answer of POST /api/pattern: lines of waiting and progress, then the result or lpda's
/// refusal. Aborting closes the connection, which ends the nec2c run.
async function askPattern(design: object, mhz: string, signal: AbortSignal): Promise<Pattern> {
  const response = await fetch(`/api/pattern?mhz=${encodeURIComponent(mhz)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", ...currentTokenHeaders(), "X-LPDA-Language": currentLanguage() },
    body: JSON.stringify(design),
    signal,
  });
  const text = await response.text();
  if (!response.ok) {
    let message = response.statusText;
    try {
      message = String(JSON.parse(text).error ?? message);
    } catch {
      // not JSON: the status's text
    }
    throw new Error(message);
  }
  for (let at = 0; ; ) {
    const end = text.indexOf("\n", at);
    if (end < 0) break;
    const line = text.slice(at, end);
    if (line === "result") return JSON.parse(text.slice(end + 1)) as Pattern;
    if (line === "error") throw new Error(text.slice(end + 1).trim());
    at = end + 1;
  }
  throw new Error(tr("The simulation ended without a result."));
}

function gainText(gain: number | null): string {
  return gain == null ? tr("no field") : `${numberText(gain, 2)} dBi`;
}

function strongest(points: PatternPoint[]): number {
  return Math.max(...points.map((p) => p.gain_dbi ?? -Infinity));
}

function showPattern(pattern: Pattern): void {
  const overGround = Boolean(pattern.elevation?.length);
  const top = strongest(pattern.sphere.length ? pattern.sphere : pattern.azimuth);
  const azimuth = document.getElementById("pattern-azimuth") as unknown as SVGSVGElement | null;
  if (!azimuth) return;
  const azimuthTitle = overGround
    ? `${tr("Azimuth at elevation")} ${numberText(pattern.azimuth_elevation_deg ?? 0, 0)}°, ${numberText(pattern.frequency_mhz, 3)} MHz`
    : `${tr("Azimuth in the plane of the elements")}, ${numberText(pattern.frequency_mhz, 3)} MHz`;
  drawPolar(azimuth, azimuthTitle, top, pattern.azimuth.map((p) => ({ angle: p.phi_deg, point: p, label: `${tr("azimuth")} ${numberText(p.phi_deg, 0)}°` })));
  document.getElementById("pattern-azimuth-figure")!.hidden = false;
  document.querySelector("#pattern-azimuth-figure figcaption")!.textContent = `${azimuthTitle} (${tr("forward up")})`;
  const elevationFigure = document.getElementById("pattern-elevation-figure")!;
  elevationFigure.hidden = !overGround;
  if (overGround) {
    // Elevation from the horizon; forward (phi 0) on the right, backward on the left.
    const points = pattern.elevation!.map((p) => {
      const elevation = 90 - p.theta_deg;
      const forward = Math.abs(p.phi_deg) < 90;
      return {
        angle: forward ? 90 - elevation : 270 + elevation,
        point: p,
        label: `${tr("elevation")} ${numberText(elevation, 0)}° ${forward ? tr("forward") : tr("backward")}`,
      };
    });
    // From the horizon behind over the zenith to the horizon in front.
    const key = (angle: number) => (angle >= 180 ? angle - 360 : angle);
    points.sort((a, b) => key(a.angle) - key(b.angle));
    drawPolar(
      document.getElementById("pattern-elevation") as unknown as SVGSVGElement,
      `${tr("Vertical cut")}, ${numberText(pattern.frequency_mhz, 3)} MHz`,
      top,
      points,
      true,
    );
  }
  const holder = document.getElementById("pattern-3d")!;
  holder.hidden = false;
  import("./pattern3d")
    .then((module) => module.showSphere(holder, pattern, top, rangeDb, readout))
    .catch((error: unknown) => {
      holder.textContent = `${tr("The picture in 3-D cannot be drawn here:")} ${error instanceof Error ? error.message : String(error)}`;
    });
}

function readout(text: string): void {
  const line = document.getElementById("pattern-readout");
  if (line) line.textContent = text;
}

/// A polar chart of gains: angle 0 up, clockwise; the radius in dB from the strongest point
/// down to `rangeDb` below it, rings every 10 dB. Hover (or focus and the arrow keys) shows a
/// point's values.
function drawPolar(
  svg: SVGSVGElement,
  title: string,
  top: number,
  points: { angle: number; point: PatternPoint; label: string }[],
  upperHalf = false,
): void {
  svg.replaceChildren();
  svg.setAttribute("viewBox", upperHalf ? "-1.2 -1.2 2.4 1.3" : "-1.2 -1.2 2.4 2.4");
  svg.setAttribute("role", "img");
  svg.setAttribute("tabindex", "0");
  const id = svg.id;
  const forward = upperHalf ? undefined : points.find((p) => p.angle === 0);
  const best = points.reduce((a, b) => ((b.point.gain_dbi ?? -Infinity) > (a.point.gain_dbi ?? -Infinity) ? b : a), points[0]);
  const titleElement = made("title", { id: `${id}-title` }, title, svgNamespace);
  const description = made(
    "desc",
    { id: `${id}-desc` },
    `${tr("strongest")}: ${gainText(best?.point.gain_dbi ?? null)}, ${best?.label ?? ""}` +
      (forward ? `; ${tr("forward")}: ${gainText(forward.point.gain_dbi)}` : "") +
      `. ${tr("Rings every 10 dB below the pattern's strongest point")} (${numberText(top, 2)} dBi). ${tr("Arrow keys step through the points.")}`,
    svgNamespace,
  );
  svg.setAttribute("aria-labelledby", `${id}-title`);
  svg.setAttribute("aria-describedby", `${id}-desc`);
  svg.append(titleElement, description);
  const add = (name: string, attributes: Record<string, string | number>, text = "") => {
    const element = made<SVGElement>(name, attributes, text, svgNamespace);
    svg.append(element);
    return element;
  };
  const radiusOf = (gain: number | null) => (gain == null ? 0 : Math.max(0, (gain - (top - rangeDb)) / rangeDb));
  const place = (angle: number, radius: number) => {
    const radians = (angle * Math.PI) / 180;
    return [radius * Math.sin(radians), -radius * Math.cos(radians)];
  };
  for (let ring = 0; ring <= rangeDb; ring += 10) {
    const r = 1 - ring / rangeDb;
    if (r <= 0) continue;
    // Over ground the upper half alone: under the horizon there is no field.
    if (upperHalf) add("path", { d: `M${-r},0 A${r},${r} 0 0 1 ${r},0`, class: "polar-grid" });
    else add("circle", { cx: 0, cy: 0, r, class: "polar-grid" });
    add("text", { x: 0.02, y: -r - 0.02, class: "polar-label" }, ring === 0 ? `${numberText(top, 1)} dBi` : `−${ring} dB`);
  }
  for (let angle = 0; angle < 360; angle += 30) {
    if (upperHalf && angle > 90 && angle < 270) continue;  // under the ground
    const [x, y] = place(angle, 1);
    add("line", { x1: 0, y1: 0, x2: x, y2: y, class: "polar-grid" });
    const [lx, ly] = place(angle, 1.1);
    // Over ground the elevation from the horizon, else the azimuth.
    const shown = upperHalf ? (angle <= 90 ? 90 - angle : angle - 270) : angle;
    add("text", { x: lx, y: ly, class: "polar-label polar-angle" }, `${shown}°`);
  }
  const path = points.map((p, index) => {
    const [x, y] = place(p.angle, radiusOf(p.point.gain_dbi));
    return `${index === 0 ? "M" : "L"}${x.toFixed(4)},${y.toFixed(4)}`;
  });
  add("path", { d: path.join(" ") + (upperHalf ? "" : " Z"), class: "polar-curve" });
  const marker = add("circle", { r: 0.035, class: "polar-marker", visibility: "hidden" });
  let current = 0;
  const mark = (index: number) => {
    current = (index + points.length) % points.length;
    const p = points[current];
    const [x, y] = place(p.angle, radiusOf(p.point.gain_dbi));
    marker.setAttribute("cx", String(x));
    marker.setAttribute("cy", String(y));
    marker.setAttribute("visibility", "visible");
    readout(`${title}: ${p.label}, ${gainText(p.point.gain_dbi)}`);
  };
  svg.addEventListener("pointermove", (event) => {
    const box = svg.getBoundingClientRect();
    const view = svg.viewBox.baseVal;
    const x = view.x + ((event.clientX - box.left) / box.width) * view.width;
    const y = view.y + ((event.clientY - box.top) / box.height) * view.height;
    const angle = ((Math.atan2(x, -y) * 180) / Math.PI + 360) % 360;
    let nearest = 0;
    points.forEach((p, index) => {
      const gap = (a: number) => Math.min(Math.abs(a - angle), 360 - Math.abs(a - angle));
      if (gap(p.angle) < gap(points[nearest].angle)) nearest = index;
    });
    mark(nearest);
  });
  svg.addEventListener("keydown", (event) => {
    if (event.key === "ArrowRight" || event.key === "ArrowDown") mark(current + 1);
    else if (event.key === "ArrowLeft" || event.key === "ArrowUp") mark(current - 1);
    else return;
    event.preventDefault();
  });
}
