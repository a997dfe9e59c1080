// The server's answers: each the JSON that lpda's command prints for the same design. The
// token came in the address (after #) and goes with every request; the page never puts it
// anywhere else.
import { currentLanguage } from "./i18n";

export class Refusal extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}

let token = "";

export function setToken(value: string): void {
  token = value;
}

export function currentToken(): string {
  return token;
}

/// The token's header of every request of the page's data.
export function currentTokenHeaders(): Record<string, string> {
  return { "X-LPDA-Token": token };
}

export async function post<T>(path: string, body: unknown, signal?: AbortSignal): Promise<T> {
  const response = await fetch(path, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      "X-LPDA-Token": token,
      "X-LPDA-Language": currentLanguage(),
    },
    body: JSON.stringify(body),
    signal,
  });
  const answer = await response.json().catch(() => ({ error: response.statusText }));
  if (!response.ok) {
    throw new Refusal(String(answer.error ?? response.statusText), response.status);
  }
  return answer as T;
}

/// The bytes the server answers (a file to take away).
export async function postBytes(path: string, body: unknown): Promise<Blob> {
  const response = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-LPDA-Token": token, "X-LPDA-Language": currentLanguage() },
    body: JSON.stringify(body),
  });
  if (!response.ok) {
    const answer = await response.json().catch(() => ({ error: response.statusText }));
    throw new Refusal(String(answer.error ?? response.statusText), response.status);
  }
  return response.blob();
}

/// One element of `lpda table --json`.
export interface Element {
  element: number;
  half_length_cm: number;
  full_length_cm: number;
  spacing_cm: number | null;
  position_cm: number;
  diameter_mm?: number;
  tube_mm?: number;
  tip_from_boom_face_mm?: number;
  correction_mm?: number;
}

/// `lpda table --json`.
export interface Table {
  elements: Element[];
  header: {
    boom_length_cm: number;
    elements: number;
    gain_dbd: number;
    shortest_element_cm: number;
    spacing_guide: number;
  };
  spacing_factor: { note: string | null; source: string; value: number };
  inputs: Record<string, unknown>;
  mounting?: Record<string, unknown>;
}

/// A streamed answer of lpda serve read to its end: every line before "result" or "error" goes
/// to `onLine`, `afterChunk` is called once a chunk's lines are through; the answer's last word
/// ("result", "error", or none when it broke off) and the bytes after it.
export async function readStreamedAnswer(
  body: NonNullable<Response["body"]>,
  onLine: (line: string) => void,
  afterChunk: () => void = () => {},
): Promise<{ tail: "result" | "error" | null; rest: string }> {
  const reader = body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = "";
  let tail: "result" | "error" | null = null;
  for (;;) {
    const { value, done } = await reader.read();
    if (value) buffer += value;
    while (tail === null) {
      const end = buffer.indexOf("\n");
      if (end < 0) break;
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      if (line === "result" || line === "error") tail = line;
      else onLine(line);
    }
    afterChunk();
    if (done) break;
  }
  return { tail, rest: buffer };
}
