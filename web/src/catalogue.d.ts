declare module "virtual:catalogue" {
  const catalogue: { de: Record<string, string> };
  export default catalogue;
}
