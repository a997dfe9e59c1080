// The page's elements as its sections make them.

/// An element with its attributes and, if given, its text.
export function element<T extends HTMLElement>(tag: string, attributes: Record<string, string> = {}, text = ""): T {
  const made = document.createElement(tag) as T;
  for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
  if (text) made.textContent = text;
  return made;
}
