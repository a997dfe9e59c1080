// The whole pattern in 3-D (three.js), the antenna drawn inside it: the sphere of lpda's
// answer (theta and phi every few degrees, as nec2c computed them) as a surface whose radius
// is the gain in dB down to a range below the strongest point, coloured by the gain. Turned by
// dragging or with the arrow keys (+ and − zoom), the value under the pointer shown. Loaded
// only when a pattern is first shown: three.js stays out of the page's first load.
import {
  BufferAttribute,
  BufferGeometry,
  Color,
  DoubleSide,
  Group,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  Raycaster,
  Scene,
  Vector2,
  Vector3,
  WebGLRenderer,
} from "three";
import { numberText, tr } from "./i18n";
import type { Pattern, PatternPoint } from "./pattern";

interface View {
  renderer: WebGLRenderer;
  camera: PerspectiveCamera;
  scene: Scene;
  content: Group;
  azimuth: number; // of the eye, degrees from forward
  elevation: number;
  distance: number;
  centre: Vector3; // looked at: the middle of the pattern's box
  canvas: HTMLCanvasElement;
  points: PatternPoint[];
  mesh?: Mesh;
  title: string;
}

let view: View | undefined;

/// The colour of a share of the range (0 weakest, 1 strongest): blue over green to red.
function colourOf(share: number): Color {
  return new Color().setHSL((1 - Math.min(1, Math.max(0, share))) * 0.66, 0.85, 0.45);
}

function direction(point: PatternPoint): Vector3 {
  const theta = (point.theta_deg * Math.PI) / 180;
  const phi = (point.phi_deg * Math.PI) / 180;
  // NEC's axes: x forward, y along the elements, z up.
  return new Vector3(Math.sin(theta) * Math.cos(phi), Math.sin(theta) * Math.sin(phi), Math.cos(theta));
}

function render(current: View): void {
  const a = (current.azimuth * Math.PI) / 180;
  const e = (current.elevation * Math.PI) / 180;
  current.camera.position.set(
    current.centre.x + current.distance * Math.cos(e) * Math.cos(a),
    current.centre.y + current.distance * Math.cos(e) * Math.sin(a),
    current.centre.z + current.distance * Math.sin(e),
  );
  current.camera.lookAt(current.centre);
  current.renderer.render(current.scene, current.camera);
  current.canvas.setAttribute(
    "aria-label",
    `${current.title}. ${tr("Seen from azimuth")} ${numberText(((current.azimuth % 360) + 360) % 360, 0)}°, ${tr("elevation")} ${numberText(current.elevation, 0)}°. ${tr("Arrow keys turn it, + and − zoom.")}`,
  );
}

function makeView(holder: HTMLElement, readout: (text: string) => void): View {
  const canvas = document.createElement("canvas");
  canvas.id = "pattern-3d-canvas";
  canvas.tabIndex = 0;
  canvas.setAttribute("role", "img");
  const width = Math.max(240, Math.min(holder.clientWidth || 480, 640));
  const height = Math.round(width * 0.8);
  const renderer = new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
  renderer.setSize(width, height);
  renderer.setClearColor(0xffffff);
  const camera = new PerspectiveCamera(40, width / height, 0.1, 20);
  camera.up.set(0, 0, 1);
  const scene = new Scene();
  const content = new Group();
  scene.add(content);
  const current: View = { renderer, camera, scene, content, azimuth: -115, elevation: 25, distance: 2.6, centre: new Vector3(), canvas, points: [], title: "" };
  // Dragging turns the pattern; the value under the pointer is read out.
  let dragging: { x: number; y: number } | undefined;
  canvas.addEventListener("pointerdown", (event) => {
    dragging = { x: event.clientX, y: event.clientY };
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener("pointerup", () => (dragging = undefined));
  canvas.addEventListener("pointermove", (event) => {
    if (dragging) {
      current.azimuth -= (event.clientX - dragging.x) * 0.5;
      current.elevation = Math.max(-89, Math.min(89, current.elevation + (event.clientY - dragging.y) * 0.5));
      dragging = { x: event.clientX, y: event.clientY };
      render(current);
      return;
    }
    const box = canvas.getBoundingClientRect();
    const pointer = new Vector2(((event.clientX - box.left) / box.width) * 2 - 1, -((event.clientY - box.top) / box.height) * 2 + 1);
    const ray = new Raycaster();
    ray.setFromCamera(pointer, current.camera);
    const hit = current.mesh ? ray.intersectObject(current.mesh)[0] : undefined;
    if (!hit || !hit.face) return;
    // The grid point nearest to where the pointer meets the surface.
    const corners = [hit.face.a, hit.face.b, hit.face.c];
    const position = current.mesh!.geometry.getAttribute("position");
    let nearest = corners[0];
    let gap = Infinity;
    for (const corner of corners) {
      const d = new Vector3().fromBufferAttribute(position, corner).distanceTo(hit.point);
      if (d < gap) {
        gap = d;
        nearest = corner;
      }
    }
    const point = current.points[nearest];
    readout(
      `${current.title}: ${tr("azimuth")} ${numberText(point.phi_deg, 0)}°, ${tr("elevation")} ${numberText(90 - point.theta_deg, 0)}°, ` +
        (point.gain_dbi == null ? tr("no field") : `${numberText(point.gain_dbi, 2)} dBi`),
    );
  });
  canvas.addEventListener("keydown", (event) => {
    const steps: Record<string, () => void> = {
      ArrowLeft: () => (current.azimuth -= 15),
      ArrowRight: () => (current.azimuth += 15),
      ArrowUp: () => (current.elevation = Math.min(89, current.elevation + 15)),
      ArrowDown: () => (current.elevation = Math.max(-89, current.elevation - 15)),
      "+": () => (current.distance = Math.max(1.6, current.distance - 0.3)),
      "=": () => (current.distance = Math.max(1.6, current.distance - 0.3)),
      "-": () => (current.distance = Math.min(8, current.distance + 0.3)),
    };
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    step();
    render(current);
  });
  holder.replaceChildren(canvas, Object.assign(document.createElement("p"), { className: "hint", textContent: tr("Drag or use the arrow keys to turn it, + and − to zoom.") }));
  return current;
}

/// Draws the pattern's sphere in the holder (made once, redrawn for every pattern).
export function showSphere(holder: HTMLElement, pattern: Pattern, top: number, rangeDb: number, readout: (text: string) => void): void {
  if (!view || !holder.contains(view.canvas)) {
    view?.renderer.dispose();
    view = makeView(holder, readout);
  }
  const current = view;
  current.content.clear();
  current.title = `${tr("The pattern in 3-D at")} ${numberText(pattern.frequency_mhz, 3)} MHz`;
  const points = pattern.sphere;
  current.points = points;
  // The grid as nec2c lists it: a run of theta for each phi.
  let columns = 0;
  while (columns < points.length && points[columns].phi_deg === points[0].phi_deg) ++columns;
  const rows = Math.floor(points.length / Math.max(1, columns));
  const positions = new Float32Array(points.length * 3);
  const colours = new Float32Array(points.length * 3);
  points.forEach((point, index) => {
    const share = point.gain_dbi == null ? 0 : Math.max(0, (point.gain_dbi - (top - rangeDb)) / rangeDb);
    direction(point).multiplyScalar(share).toArray(positions, index * 3);
    colourOf(share).toArray(colours, index * 3);
  });
  const order: number[] = [];
  for (let row = 0; row + 1 < rows; ++row) {
    for (let column = 0; column + 1 < columns; ++column) {
      const a = row * columns + column;
      const b = a + 1;
      const c = a + columns;
      const d = c + 1;
      order.push(a, c, b, b, c, d);
    }
  }
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(positions, 3));
  geometry.setAttribute("color", new BufferAttribute(colours, 3));
  geometry.setIndex(order);
  const mesh = new Mesh(geometry, new MeshBasicMaterial({ vertexColors: true, side: DoubleSide, transparent: true, opacity: 0.8, depthWrite: false }));
  current.mesh = mesh;
  geometry.computeBoundingBox();
  geometry.boundingBox!.getCenter(current.centre);
  const wireframe = new LineSegments(
    new BufferGeometry().setAttribute("position", new BufferAttribute(positions, 3)).setIndex(gridLines(rows, columns)),
    new LineBasicMaterial({ color: 0x33415c, transparent: true, opacity: 0.25 }),
  );
  current.content.add(mesh, wireframe, antenna(pattern), axes());
  render(current);
}

/// The lines of the grid: along each row and each column.
function gridLines(rows: number, columns: number): number[] {
  const lines: number[] = [];
  for (let row = 0; row < rows; ++row) {
    for (let column = 0; column < columns; ++column) {
      const a = row * columns + column;
      if (column + 1 < columns) lines.push(a, a + 1);
      if (row + 1 < rows) lines.push(a, a + columns);
    }
  }
  return lines;
}

/// The antenna as nec2c has it, its boom centred and scaled to sit inside the pattern: the
/// elements along y, the boom along x, the shortest element forward.
function antenna(pattern: Pattern): LineSegments {
  const wires = pattern.wires;
  const front = Math.max(...wires.map((w) => w.x_m));
  const span = Math.max(front, ...wires.map((w) => 2 * w.half_length_m));
  const scale = 0.45 / (span || 1);
  const centre = front / 2;
  const ends: number[] = [];
  for (const wire of wires) {
    const x = (wire.x_m - centre) * scale;
    ends.push(x, -wire.half_length_m * scale, 0, x, wire.half_length_m * scale, 0);
  }
  ends.push(-centre * scale, 0, 0, (front - centre) * scale, 0, 0);
  const geometry = new BufferGeometry().setAttribute("position", new BufferAttribute(new Float32Array(ends), 3));
  return new LineSegments(geometry, new LineBasicMaterial({ color: 0x000000 }));
}

/// Forward (x) and up (z) as thin lines from the centre.
function axes(): LineSegments {
  const geometry = new BufferGeometry().setAttribute("position", new BufferAttribute(new Float32Array([0, 0, 0, 1.15, 0, 0, 0, 0, 0, 0, 0, 1.15]), 3));
  return new LineSegments(geometry, new LineBasicMaterial({ color: 0x666666 }));
}
