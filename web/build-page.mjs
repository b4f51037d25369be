// Writes the page as one file: node build-page.mjs PAGE_FOLDER MODULE_JS OUTPUT.
// Each stylesheet link and each script of PAGE_FOLDER/index.html is replaced by the
// file's text, and "corvale-module.js" by the module (its WebAssembly inside it), so that
// the page works from a local file and makes no request once loaded. A script of type
// text/plain with a data-src gets the file's text to hold (the worker is made from it).
import { readFileSync, writeFileSync, renameSync } from "node:fs";
import { join } from "node:path";

const [folder, modulePath, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: node build-page.mjs PAGE_FOLDER MODULE_JS OUTPUT");
  process.exit(2);
}
const read = (name) =>
  readFileSync(name === "corvale-module.js" ? modulePath : join(folder, name), "utf8");
// Inside an inline element the only text that can end it early is its own end tag.
const inline = (text, tag) => text.replace(new RegExp(`</${tag}`, "gi"), `<\\/${tag}`);

let page = readFileSync(join(folder, "index.html"), "utf8");
let count = 0;
page = page.replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, name) => {
  count++;
  return `<style>\n${inline(read(name), "style")}</style>`;
});
page = page.replace(/<script src="([^"]+)"><\/script>/g, (_, name) => {
  count++;
  return `<script>\n${inline(read(name), "script")}</script>`;
});
// The texts the worker is made of: held, not run.
page = page.replace(/<script type="text\/plain" id="([^"]+)" data-src="([^"]+)"><\/script>/g, (_, id, name) => {
  count++;
  return `<script type="text/plain" id="${id}">\n${inline(read(name), "script")}</script>`;
});
if (/\s(src|href)="(?!data:|#)[^"]*"/.test(page.replace(/<a [^>]*>/g, ""))) {
  console.error("build-page: index.html still refers to a file after inlining");
  process.exit(1);
}
writeFileSync(`${output}.part`, page);
renameSync(`${output}.part`, output);
console.log(`build-page: ${output}, ${count} files inlined, ${page.length} bytes`);
