// What the page does first, before the rest of its program runs: it asks lpda for the cut list
// of the address's design (#TOKEN&DESIGN), so that lpda answers while the page is built.
import { setToken, Table } from "./api";
import { askTable, designFromAddress, DesignState } from "./design";

const [token, ...designParts] = location.hash.replace(/^#/, "").split("&");
setToken(token ?? "");

/// The token of the address, which the page keeps in its address as it changes the design.
export const addressToken = token ?? "";
/// The design of the address.
export const addressDesign: DesignState = designFromAddress(designParts.join("&"));
/// The first request, and what ends it when the design changes before lpda answers.
export const firstRequest = new AbortController();
export const firstAnswer: Promise<Table> = askTable(addressDesign, firstRequest.signal);
