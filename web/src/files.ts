// The files of a simulation taken away: the server runs nec2c as lpda does and answers in the
// lines of a simulation (waiting, progress DONE TOTAL), then "result" and the file's bytes, or
// "error" and lpda's message. The bytes may be a PDF: read as bytes, never as text.
import { currentTokenHeaders, Refusal } from "./api";
import { currentLanguage } from "./i18n";

export type FileProgress = { kind: "waiting" } | { kind: "progress"; done: number; total: number };

export async function postSimulationFile(
  path: string,
  body: unknown,
  onProgress: (state: FileProgress) => void,
): Promise<Blob> {
  const response = await fetch(path, {
    method: "POST",
    headers: { ...currentTokenHeaders(), "Content-Type": "application/json", "X-LPDA-Language": currentLanguage() },
    body: JSON.stringify(body),
  });
  if (!response.ok || !response.body) {
    const answer = await response.json().catch(() => ({ error: response.statusText }));
    throw new Refusal(String(answer.error ?? response.statusText), response.status);
  }
  const reader = response.body.getReader();
  let held = new Uint8Array(0);
  const decoder = new TextDecoder();
  const take = (chunk: Uint8Array) => {
    const joined = new Uint8Array(held.length + chunk.length);
    joined.set(held);
    joined.set(chunk, held.length);
    held = joined;
  };
  // The lines before the result; what follows "result\n" is the file, to its last byte.
  for (;;) {
    let end = held.indexOf(10);
    while (end >= 0) {
      const line = decoder.decode(held.subarray(0, end));
      const rest = held.subarray(end + 1);
      if (line === "result" || line === "error") {
        const chunks: BlobPart[] = [rest.slice()];
        for (let next = await reader.read(); !next.done; next = await reader.read()) chunks.push(next.value.slice());
        if (line === "error") {
          throw new Refusal(decoder.decode(await new Blob(chunks).arrayBuffer()).trim(), 422);
        }
        return new Blob(chunks);
      }
      if (line === "waiting") onProgress({ kind: "waiting" });
      const progress = /^progress (\d+) (\d+)$/.exec(line);
      if (progress) onProgress({ kind: "progress", done: Number(progress[1]), total: Number(progress[2]) });
      held = rest.slice();
      end = held.indexOf(10);
    }
    const next = await reader.read();
    if (next.done) throw new Refusal("the answer ended early", 502);
    take(next.value);
  }
}
