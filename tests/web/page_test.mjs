// The web page in the real browser: Debian's chromium, headless, driven by puppeteer-core
// through the controls' accessible names, as a person with a screen reader would find
// them. The page is opened as a local file (file://), as someone who kept it would.
//
//   node tests/web/page_test.mjs [NATIVE_BUILD [WEB_BUILD]]
//
// NATIVE_BUILD (build/default) gives corvale-cli and corvale-web-fixtures, WEB_BUILD
// (build/web) the page. Every state is saved as a screenshot under
// WEB_BUILD/screenshots/, in the light scheme and some in the dark one. The figures of
// the speed comparison are printed; nothing here asserts a time.
import { execFileSync as run, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";
import puppeteer from "puppeteer-core";

// The programs' own output stays out of the test's report.
const execFileSync = (file, args, options = {}) => run(file, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const native = resolve(process.argv[2] || join(root, "build", "default"));
const web = resolve(process.argv[3] || join(root, "build", "web"));
const cli = join(native, "src", "cli", "corvale-cli");
const fixturesTool = join(native, "tests", "web", "corvale-web-fixtures");
const page = join(web, "index.html");
const shots = join(web, "screenshots");
const browserPath = process.env.CORVALE_CHROMIUM || "/usr/bin/chromium";

for (const [what, path] of [["corvale-cli", cli], ["corvale-web-fixtures", fixturesTool], ["the page", page], ["chromium", browserPath]]) {
  if (!existsSync(path)) {
    console.error(`page test: ${what} is missing at ${path}`);
    process.exit(1);
  }
}

const scratch = mkdtempSync(join(tmpdir(), "corvale-page-test."));
const files = join(scratch, "files");
const downloads = join(scratch, "downloads");
mkdirSync(downloads, { recursive: true });
rmSync(shots, { recursive: true, force: true });
mkdirSync(shots, { recursive: true });
execFileSync(fixturesTool, [files]);

let failures = 0;
function check(condition, what) {
  if (condition) {
    console.log(`ok    ${what}`);
  } else {
    failures++;
    console.log(`FAIL  ${what}`);
  }
  return condition;
}
const equalBytes = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

// The browser: no sandbox only where it cannot have one (as root), and nothing that
// would reach for the network on its own.
const args = [
  "--headless",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-dev-shm-usage",
  "--window-size=1280,800",
];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const profile = mkdtempSync(join(tmpdir(), "corvale-chromium."));
args.push(`--user-data-dir=${profile}`);
const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  args,
  defaultViewport: { width: 1280, height: 800 },
});

// The button of the page's accessibility tree with that name (see `input` below), once
// the page shows it.
async function fileButton(where, name) {
  for (let tries = 0; tries < 200; tries++) {
    for (const handle of await where.$$('::-p-aria([role="button"])')) {
      const node = await where.accessibility.snapshot({ root: handle, interestingOnly: false });
      if (node && node.name === name) return handle;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the page has no button named ${name}`);
}

let tab;
try {
  tab = await browser.newPage();
  const requests = [];
  let loaded = false;
  tab.on("request", (request) => {
    const url = request.url();
    if (loaded && !url.startsWith("data:") && !url.startsWith("blob:")) requests.push(url);
  });
  const errors = [];
  tab.on("pageerror", (error) => errors.push(String(error)));
  tab.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });

  await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await tab.goto(pathToFileURL(page).href, { waitUntil: "load" });
  await tab.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  loaded = true;

  const shot = async (name) => tab.screenshot({ path: join(shots, `${name}.png`) });
  // The file inputs by their accessible names, as a screen reader meets them: buttons named
  // "Open ROM" and "Add databases". ::-p-aria([name="Open ROM"]) finds neither: the
  // browser's query of its accessibility tree (Accessibility.queryAXTree, which ::-p-aria
  // sends) matches a file input by its name joined with its value, "Open ROM: No file
  // chosen" in this chromium and in the browser's language, while the tree itself names
  // the node "Open ROM". So the query asks the tree for its buttons and takes the one the
  // tree names so.
  const input = (name, where = tab) => fileButton(where, name);
  const button = async (name) => tab.waitForSelector(`::-p-aria([name="${name}"][role="button"])`);
  const tableNames = () =>
    tab.$$eval('table[aria-label="Databases"] tbody tr', (lines) => lines.map((line) => line.cells[1].textContent));
  const waitForNames = (predicate, what) =>
    tab.waitForFunction(
      `(${predicate})([...document.querySelectorAll('table[aria-label="Databases"] tbody tr')].map((line) => line.cells[1].textContent))`,
      { timeout: 20000 },
    ).catch(() => check(false, `the table ${what}`));
  const alertText = async () => {
    await tab.waitForSelector('[role="alert"]', { visible: true, timeout: 20000 });
    return tab.$eval('[role="alert"]', (alert) => alert.innerText.trim());
  };
  // A button of the message box (OK, or Replace and Cancel), then the box is gone or the
  // next one is up.
  const clickInMessage = async (name) => {
    const shown = await tab.$eval("#message-dialog", (box) => box.dataset.shown);
    await (await tab.waitForSelector(`#message-dialog ::-p-aria([name="${name}"][role="button"])`, { visible: true })).click();
    await tab.waitForFunction(
      (before) => {
        const box = document.getElementById("message-dialog");
        return !box.open || box.dataset.shown !== before;
      },
      { timeout: 20000 },
      shown,
    );
  };
  const clickOk = () => clickInMessage("OK");
  // The names of the buttons the message box shows.
  const messageButtons = () =>
    tab.$$eval("#message-dialog button", (buttons) => buttons.filter((button) => !button.hidden).map((button) => button.textContent));
  // A click on the row that holds the name, found and clicked in one turn of the page, so
  // that a row drawn anew in between is never the one clicked.
  const selectRow = async (name, modifier) => {
    await tab.waitForFunction(
      (wanted, control) => {
        const line = [...document.querySelectorAll('table[aria-label="Databases"] tbody tr')].find((row) => row.cells[1].textContent === wanted);
        if (!line) return false;
        line.dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: control }));
        return true;
      },
      { timeout: 20000 },
      name,
      modifier === "Control",
    );
  };
  // A download once the browser reports it complete (it writes the file in pieces).
  const finished = new Map();
  const names = new Map();
  cdp.on("Browser.downloadWillBegin", (event) => names.set(event.guid, event.suggestedFilename));
  cdp.on("Browser.downloadProgress", (event) => {
    if (event.state === "completed") finished.set(names.get(event.guid), (finished.get(names.get(event.guid)) || 0) + 1);
  });
  const downloaded = async (name) => {
    const before = downloadCounts.get(name) || 0;
    for (let i = 0; i < 400 && (finished.get(name) || 0) <= before; i++) await new Promise((r) => setTimeout(r, 50));
    downloadCounts.set(name, finished.get(name) || 0);
    const path = join(downloads, name);
    check((finished.get(name) || 0) > before && existsSync(path), `${name} was downloaded`);
    return existsSync(path) ? readFileSync(path) : Buffer.alloc(0);
  };
  const downloadCounts = new Map();
  // The page's timing of its `count`th command of a kind, once the result was painted.
  const timing = async (what, count) => {
    await tab.waitForFunction((w, n) => window.corvaleTimings.filter((t) => t.what === w).length >= n, { timeout: 20000 }, what, count);
    return tab.evaluate((w, n) => window.corvaleTimings.filter((t) => t.what === w)[n - 1], what, count);
  };

  await shot("01-start");
  check((await tab.$eval("body", (body) => body.dataset.runsIn)) === "worker", "the module runs in a worker of its own");
  check(
    (await tab.$eval("#privacy", (p) => p.textContent)).includes("never leave this computer"),
    "the page says in one line that the files stay on the machine",
  );

  // Open the builder's demo ROM.
  const demo = join(files, "Demo.rom");
  const expectedNames = execFileSync(cli, ["list", demo, "--json"], { encoding: "utf8" });
  const demoCount = JSON.parse(expectedNames).databases?.length ?? JSON.parse(expectedNames).length;
  await (await input("Open ROM")).uploadFile(demo);
  await waitForNames(`(names) => names.length === ${demoCount}`, `lists the demo's ${demoCount} databases`);
  check((await tableNames()).includes("Address Book"), "the table holds the demo's databases by name");
  // As a screen reader and automation meet it: a table named Databases, its rows, and a cell
  // that names each database.
  const named = await tab.$('::-p-aria([name="Databases"][role="table"])');
  check(named !== null, "the accessibility tree has the table Databases");
  check(
    named !== null && (await named.$$('::-p-aria([name="Address Book"][role="cell"])')).length === 1,
    "a cell of the table names Address Book",
  );
  await shot("02-opened");

  // Add two files: one sound, one that the reader refuses, with the window's message and
  // the command line's detail line.
  await (await input("Add databases")).uploadFile(join(files, "Notes.pdb"), join(files, "Cut.pdb"));
  const refusal = await alertText();
  await shot("03-refused");
  check(refusal.startsWith("Error reading Cut.pdb!"), `the refused file has its message: ${JSON.stringify(refusal)}`);
  check(refusal.includes("shorter than its list of 5 records"), "and the detail of what the reader found");
  await clickOk();
  await waitForNames(`(names) => names.includes("Notes") && names.length === ${demoCount + 1}`, "lists the added Notes");
  await shot("04-added");

  // Remove an application with its overlay: the question is a dialog.
  await selectRow("Address Book");
  await (await button("Remove")).click();
  const dialog = await tab.waitForSelector('::-p-aria([role="dialog"])', { visible: true, timeout: 20000 });
  const question = await dialog.evaluate((d) => d.querySelector(".message-text").textContent);
  check(question === "Remove also Address Book_enUS?", `the overlay question: ${JSON.stringify(question)}`);
  await shot("05-overlay-question");
  await (await tab.waitForSelector('::-p-aria([name="Yes"][role="button"])', { visible: true })).click();
  await waitForNames(
    `(names) => !names.includes("Address Book") && !names.includes("Address Book_enUS") && names.length === ${demoCount - 1}`,
    "lost Address Book and its overlay",
  );
  await shot("06-removed");

  // Undo and redo with their shortcuts, then with their buttons.
  const withControl = async (key, shift = false) => {
    await tab.focus('table[aria-label="Databases"]');
    await tab.keyboard.down("Control");
    if (shift) await tab.keyboard.down("Shift");
    await tab.keyboard.press(key);
    if (shift) await tab.keyboard.up("Shift");
    await tab.keyboard.up("Control");
  };
  const bothBack = `(names) => names.includes("Address Book") && names.includes("Address Book_enUS")`;
  const bothGone = `(names) => !names.includes("Address Book") && names.length === ${demoCount - 1}`;
  await withControl("z");
  await waitForNames(bothBack, "has both back after Ctrl+Z");
  await shot("07-undone");
  await withControl("z", true);
  await waitForNames(bothGone, "lost them again after Ctrl+Shift+Z");
  await (await button("Undo")).click();
  await waitForNames(bothBack, "has both back after Undo");
  await (await button("Redo")).click();
  await waitForNames(bothGone, "lost them again after Redo");

  // A system database: Delete in the table gets the window's refusal and its reason.
  await selectRow("Boot");
  await tab.keyboard.press("Delete");
  const refusedBoot = await alertText();
  check(
    refusedBoot.startsWith("You can't delete this system resource!") && refusedBoot.includes("psys"),
    `Delete on Boot is refused with its reason: ${JSON.stringify(refusedBoot)}`,
  );
  await clickOk();
  // Chosen with another, it stays without a message, and the status bar says so.
  await selectRow("Boot");
  await selectRow("Launcher", "Control");
  await (await button("Remove")).click();
  await tab
    .waitForFunction(() => document.getElementById("status-note").textContent !== "", { timeout: 20000 })
    .catch(() => {});
  const keptNote = await tab.$eval("#status-note", (note) => note.textContent);
  check(keptNote === "Kept 1 protected database: the removal rule keeps it.", `Remove of Launcher and Boot keeps Boot: ${JSON.stringify(keptNote)}`);
  check(!(await tab.$eval("#message-dialog", (box) => box.open)), "and shows no message for it");
  check((await tableNames()).includes("Boot") && !(await tableNames()).includes("Launcher"), "Launcher went, Boot stayed");
  await (await button("Undo")).click();
  await waitForNames(`(names) => names.includes("Launcher")`, "has Launcher back after Undo");

  // Sorting by a column and back, and the filter.
  await (await tab.waitForSelector('::-p-aria([name="Size"][role="button"])')).click();
  const bySize = await tab.$$eval('table[aria-label="Databases"] tbody tr', (lines) =>
    lines.map((line) => Number(line.cells[7].textContent.replace(/\D/g, ""))),
  );
  check(bySize.every((size, i) => i === 0 || bySize[i - 1] <= size), "a click on Size sorts by size");
  await (await tab.waitForSelector('::-p-aria([name="#"][role="button"])')).click();
  await tab.type('input[aria-label="Filter databases"]', "MEMO");
  await waitForNames(`(names) => names.join() === "MemoDB,Memo Pad"`, "shows only the memo databases for the filter MEMO");
  await tab.$eval('input[aria-label="Filter databases"]', (field) => {
    field.value = "";
    field.dispatchEvent(new Event("input"));
  });
  await waitForNames(`(names) => names.length === ${demoCount - 1} && names[0] === "AddressDB"`, "is whole and in the store's order again");

  // Extract one database: the file that was imported comes back byte for byte.
  await selectRow("Notes");
  await (await button("Extract")).click();
  const notes = await downloaded("Notes.pdb");
  check(equalBytes(notes, readFileSync(join(files, "Notes.pdb"))), "Notes.pdb comes back as it was imported");

  // Extract two as a .zip made in the page.
  await selectRow("MemoDB", "Control");
  await (await button("Extract")).click();
  const zip = await downloaded("Demo databases.zip");
  check(zip.readUInt32LE(0) === 0x04034b50 && zip.includes(Buffer.from("MemoDB.pdb")) && zip.includes(notes), "the .zip holds both files");

  // Save: the download is the command line's image of the same steps, but for the
  // store's date and the checksum, and its heap is sound.
  await (await button("Info")).click();
  await tab.waitForSelector("#info-dialog[open]", { visible: true });
  const info = await tab.$eval("#info-dialog", (dialog) => dialog.innerText);
  check(info.includes("Demo Card") && info.includes("Demo Devices") && info.includes("ROM Store"), "Info shows the card and the store");
  // The checksum as opening found it, in the window's words.
  check(/Checksum:\s*0x[0-9A-F]{4} stored, 0x[0-9A-F]{4} computed/.test(info), `Info gives the checksum stored and computed: ${JSON.stringify(info)}`);
  // The card's date in the browser's own form, as the table shows its dates.
  const cardCreated = JSON.parse(execFileSync(cli, ["info", demo, "--json"], { encoding: "utf8" })).card.created;
  const cardDay = await tab.evaluate(
    (seconds) => new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeZone: "UTC" }).format(new Date(Date.UTC(1904, 0, 1) + seconds * 1000)),
    cardCreated,
  );
  check(info.includes(cardDay), `Info gives the card's date in the browser's form: ${JSON.stringify(cardDay)}`);
  await shot("08-info");
  await (await tab.waitForSelector('#info-dialog ::-p-aria([name="OK"][role="button"])', { visible: true })).click();
  await (await button("Save")).click();
  const saved = await downloaded("Corvale.ROM");
  const heap = join(scratch, "page.rom");
  execFileSync("cp", [join(downloads, "Corvale.ROM"), heap]);
  let heapReport = "";
  try {
    heapReport = execFileSync(fixturesTool, ["--check", heap], { encoding: "utf8" });
    check(true, "the saved ROM's heap is sound and its checksum right");
  } catch (failure) {
    check(false, `the saved ROM's heap: ${failure.stdout}`);
  }
  void heapReport;
  const step = join(scratch, "step.rom");
  const cliRom = join(scratch, "cli.rom");
  execFileSync(cli, ["add", demo, join(files, "Notes.pdb"), "-o", step]);
  execFileSync(cli, ["remove", step, "Address Book", "--overlays=yes", "-o", cliRom]);
  const expected = readFileSync(cliRom);
  const mask = (bytes) => {
    const copy = Buffer.from(bytes);
    copy.fill(0, 112, 114); // the checksum
    copy.fill(0, 296, 300); // the store's date
    return copy;
  };
  check(saved.length === expected.length, `the saved ROM has the command line's length (${saved.length} and ${expected.length})`);
  check(equalBytes(mask(saved), mask(expected)), "the saved ROM is the command line's, but for the store date and the checksum");

  // The dark scheme.
  await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  await shot("09-dark");
  await (await input("Add databases")).uploadFile(join(files, "Cut.pdb"));
  await alertText();
  await shot("10-dark-message");
  await clickOk();
  await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);

  // The 4 MB ROM with its small ROM (nothing to ask: the edits were saved), saved with
  // the small ROM kept, which opens again.
  const m515 = join(files, "M515.rom");
  await (await input("Open ROM")).uploadFile(m515);
  await waitForNames(`(names) => names.includes("Address Book") && names.length === ${demoCount}`, "lists the 4 MB ROM");
  const pageOpen = await timing("open", 2);
  await shot("11-m515");
  await tab.click("#keep-small-rom");
  rmSync(join(downloads, "Corvale.ROM"), { force: true });
  await (await button("Save")).click();
  const kept = await downloaded("Corvale.ROM");
  const original = readFileSync(m515);
  check(equalBytes(kept.subarray(0, 65536), original.subarray(0, 65536)), "the small ROM is written back in front, unchanged");
  check(kept.length === original.length, `and the file is as long as it was (${kept.length} of ${original.length} bytes)`);
  try {
    execFileSync(cli, ["verify", join(downloads, "Corvale.ROM")], { encoding: "utf8" });
    check(true, "the image saved with its small ROM opens again");
  } catch (failure) {
    check(false, `the image saved with its small ROM: ${failure.stderr}`);
  }

  // A database file dropped on the page is added.
  await tab.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], "Notes.pdb"));
    for (const type of ["dragenter", "dragover", "drop"]) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, [...readFileSync(join(files, "Notes.pdb"))]);
  await waitForNames(`(names) => names.includes("Notes")`, "lists the dropped Notes");

  // The speed figures: opening, checking and listing the 4 MB ROM, and importing 25
  // files, in the page and in the command line.
  const best = (run) => Math.min(...[1, 2, 3, 4, 5].map(() => {
    const started = performance.now();
    run();
    return performance.now() - started;
  }));
  const cliVerify = best(() => execFileSync(cli, ["verify", m515]));
  const bench = readdirSync(join(files, "bench")).sort().map((name) => join(files, "bench", name));
  await (await input("Add databases")).uploadFile(...bench);
  await waitForNames(`(names) => names.includes("Bench 25")`, "lists the 25 imported files");
  const pageAdd = await timing("add", 4);
  const out = join(scratch, "bench.rom");
  const cliAdd = best(() => execFileSync(cli, ["add", m515, ...bench, "-o", out, "--force"]));
  const cliAddOnly = Math.max(0.001, cliAdd - cliVerify);
  await shot("12-bench");
  const ms = (value) => `${value.toFixed(1)} ms`;
  const pageOpenWork = pageOpen.read + pageOpen.core + pageOpen.list;
  console.log(
    `speed: open, check and list the 4 MB ROM: page ${ms(pageOpenWork)} (reading the file ${ms(pageOpen.read)}, ` +
      `opening ${ms(pageOpen.core)}, listing ${ms(pageOpen.list)}), corvale-cli verify ${ms(cliVerify)}: ${(pageOpenWork / cliVerify).toFixed(2)}x`,
  );
  console.log(
    `speed: import 25 files: page ${ms(pageAdd.core)} in the module (${ms(pageAdd.drawn)} to the table built), ` +
      `corvale-cli add less its opening ${ms(cliAddOnly)} of ${ms(cliAdd)}: ${(pageAdd.core / cliAddOnly).toFixed(2)}x`,
  );
  console.log(`speed: the table built ${ms(pageOpen.drawn)} and painted ${ms(pageOpen.ms)} after the 4 MB file was chosen`);

  // Opening another ROM over unsaved edits asks first; No keeps them.
  await (await input("Open ROM")).uploadFile(demo);
  await tab.waitForSelector('::-p-aria([role="dialog"])', { visible: true, timeout: 20000 });
  const closeQuestion = await tab.$eval("#question-text", (text) => text.textContent);
  check(closeQuestion === "Close without saving?", `opening over unsaved edits asks: ${JSON.stringify(closeQuestion)}`);
  await (await tab.waitForSelector('::-p-aria([name="No"][role="button"])', { visible: true })).click();
  await tab.waitForSelector("#question-dialog:not([open])");
  check((await tableNames()).includes("Bench 25"), "No keeps the ROM and its edits");

  // "Adding N of M" counts the whole Add, also the files after a duplicate, which the
  // page imports in a call of their own once Cancel or Replace is answered. The page's
  // clock runs a second on at each reading meanwhile, so that the bar shows at once
  // rather than after its quarter of a second.
  await tab.evaluate(() => {
    window.progressLabels = [];
    const label = document.getElementById("progress-label");
    window.progressWatch = new MutationObserver(() => window.progressLabels.push(label.textContent));
    window.progressWatch.observe(label, { childList: true, characterData: true, subtree: true });
    const now = performance.now.bind(performance);
    let skew = 0;
    window.realNow = now;
    performance.now = () => now() + (skew += 1000);
  });
  const addsBefore = await tab.evaluate(() => window.corvaleTimings.filter((t) => t.what === "add").length);
  // Notes and Bench 01 are in the store, and Cut is the file the reader refuses: the
  // module's first call stops at Notes, the second goes through Cut to Bench 01.
  const namesBefore = await tableNames();
  await (await input("Add databases")).uploadFile(join(files, "Notes.pdb"), join(files, "Cut.pdb"), bench[0]);
  const split = [];
  for (const answer of ["Cancel", "OK", "Cancel"]) {
    split.push((await alertText()).split("\n")[0]);
    await clickInMessage(answer);
  }
  await timing("add", addsBefore + 1);
  const labels = await tab.evaluate(() => {
    window.progressWatch.disconnect();
    performance.now = window.realNow;
    return window.progressLabels.filter((text, i, all) => i === 0 || all[i - 1] !== text);
  });
  check(
    JSON.stringify(split) === JSON.stringify(["Database already exists!", "Error reading Cut.pdb!", "Database already exists!"]),
    `a duplicate, a refused file and a duplicate split the Add: ${JSON.stringify(split)}`,
  );
  check(
    JSON.stringify(labels) === JSON.stringify(["Adding 1 of 3", "Adding 2 of 3", "Adding 3 of 3"]),
    `the progress counts the whole Add across the duplicate: ${JSON.stringify(labels)}`,
  );
  check(JSON.stringify(await tableNames()) === JSON.stringify(namesBefore), "and nothing went in");

  // The real database files that Palm programs wrote, where they are at hand: the page
  // refuses the three the demo store already holds, each with its message and detail,
  // imports the others, and saves what corvale-cli makes of the same files.
  const testdata = join(root, "..", "shared", "testdata");
  if (!existsSync(testdata)) {
    console.log(`skip  the real database files: ${testdata} is absent`);
  } else {
    await (await input("Open ROM")).uploadFile(demo);
    await tab.waitForSelector('::-p-aria([role="dialog"])', { visible: true, timeout: 20000 });
    await (await tab.waitForSelector('::-p-aria([name="Yes"][role="button"])', { visible: true })).click();
    await waitForNames(`(names) => names.length === ${demoCount} && !names.includes("Bench 25")`, "lists the demo again");
    const real = readdirSync(testdata).filter((name) => /\.(prc|pdb)$/i.test(name)).sort();
    const taken = [];
    const offers = [];
    // Each box as it comes, until the Add has ended.
    const adds = await tab.evaluate(() => window.corvaleTimings.filter((t) => t.what === "add").length);
    let seen = Number(await tab.$eval("#message-dialog", (box) => box.dataset.shown || 0));
    await (await input("Add databases")).uploadFile(...real.map((name) => join(testdata, name)));
    for (;;) {
      const next = await (
        await tab.waitForFunction(
          (count, addsDone) => {
            const box = document.getElementById("message-dialog");
            if (box.open && Number(box.dataset.shown) > count) return "message";
            return window.corvaleTimings.filter((t) => t.what === "add").length > addsDone ? "done" : false;
          },
          { timeout: 20000 },
          seen,
          adds,
        )
      ).jsonValue();
      if (next === "done") break;
      taken.push(await alertText());
      offers.push((await messageButtons()).join());
      seen++;
      await clickInMessage("Cancel");
    }
    check(
      taken.length === 3 && taken.every((text) => text.startsWith("Database already exists!") && text.includes("of the same name")),
      `the three the store holds are refused with their reasons: ${JSON.stringify(taken)}`,
    );
    check(offers.every((names) => names === "Replace,Cancel"), `each offers Replace and Cancel: ${JSON.stringify(offers)}`);
    const accepted = real.filter((name) => !taken.some((text) => text.includes(`\n${name}:`)));
    await waitForNames(`(names) => names.length === ${demoCount + accepted.length}`, `lists the ${accepted.length} real files added`);
    rmSync(join(downloads, "Corvale.ROM"), { force: true });
    await (await button("Save")).click();
    const withReal = await downloaded("Corvale.ROM");
    const cliReal = join(scratch, "real.rom");
    execFileSync(cli, ["add", demo, ...accepted.map((name) => join(testdata, name)), "-o", cliReal]);
    check(
      equalBytes(mask(withReal), mask(readFileSync(cliReal))),
      `the ROM with ${accepted.join(", ")} is the command line's, but for the store date and the checksum`,
    );
    await shot("13-real-files");

    // A real file imported twice: Replace takes the database out and the file's in its
    // place, as one step to undo, and the ROM is what corvale-cli edit --replace makes.
    const again = accepted.find((name) => name.endsWith(".prc")) || accepted[0];
    const count = (await tableNames()).length;
    await (await input("Add databases")).uploadFile(join(testdata, again));
    const exists = await alertText();
    check(exists.startsWith("Database already exists!") && exists.includes(`${again}:`), `${again} again is a duplicate: ${JSON.stringify(exists)}`);
    check((await messageButtons()).join() === "Replace,Cancel", "with Replace and Cancel in the message");
    await shot("14-replace-offered");
    await clickInMessage("Replace");
    await tab.waitForFunction((addsDone) => window.corvaleTimings.filter((t) => t.what === "add").length > addsDone, { timeout: 20000 }, adds + 1);
    check((await tableNames()).length === count, `Replace keeps one database of the file's name (${count} listed)`);
    rmSync(join(downloads, "Corvale.ROM"), { force: true });
    await (await button("Save")).click();
    const replaced = await downloaded("Corvale.ROM");
    const cliReplaced = join(scratch, "replaced.rom");
    execFileSync(cli, ["edit", cliReal, "--replace", join(testdata, again), "-o", cliReplaced]);
    check(equalBytes(mask(replaced), mask(readFileSync(cliReplaced))), `the ROM with ${again} replaced is corvale-cli edit --replace's`);
    execFileSync("cp", [join(downloads, "Corvale.ROM"), heap]);
    try {
      execFileSync(fixturesTool, ["--check", heap], { encoding: "utf8" });
      check(true, "the ROM with the replaced database is sound");
    } catch (failure) {
      check(false, `the ROM with the replaced database: ${failure.stdout}`);
    }
    await (await button("Undo")).click();
    await tab.waitForFunction(() => !document.getElementById("undo").disabled && document.title.endsWith("* - Corvale"), { timeout: 20000 });
    rmSync(join(downloads, "Corvale.ROM"), { force: true });
    await (await button("Save")).click();
    check(equalBytes(mask(await downloaded("Corvale.ROM")), mask(withReal)), "one Undo takes the whole Replace back");
  }

  // A browser that will not start the module's worker gets the same page on its own
  // thread.
  const workerless = await browser.newPage();
  await workerless.evaluateOnNewDocument(() => {
    window.Worker = function Worker() {
      throw new Error("no workers here");
    };
  });
  await workerless.goto(pathToFileURL(page).href, { waitUntil: "load" });
  await workerless.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  await (await input("Open ROM", workerless)).uploadFile(demo);
  await workerless.waitForFunction(`document.querySelectorAll('table[aria-label="Databases"] tbody tr').length === ${demoCount}`, { timeout: 20000 });
  check((await workerless.$eval("body", (body) => body.dataset.runsIn)) === "page", "without workers the page runs the module itself");
  await workerless.close();

  // The same page from a server, as tools/web serves it: it starts, and asks the server
  // for nothing but itself.
  const server = spawn(process.execPath, [join(root, "web", "serve.mjs"), page], {
    env: { ...process.env, PORT: "0" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    const address = await new Promise((resolve, reject) => {
      server.stdout.on("data", (chunk) => {
        const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
        if (found) resolve(found[0]);
      });
      server.on("exit", () => reject(new Error("the server ended")));
    });
    const served = await browser.newPage();
    const asked = [];
    served.on("request", (request) => asked.push(request.url()));
    await served.goto(address, { waitUntil: "load" });
    await served.waitForSelector("body[data-ready=true]", { timeout: 30000 });
    await input("Open ROM", served);
    const network = asked.filter((url) => !url.startsWith("data:") && !url.startsWith("blob:"));
    check(network.length === 1 && network[0] === address, `served, the page asks for itself alone: ${network.join(", ")}`);
    await served.close();
  } finally {
    server.kill();
  }

  check(requests.length === 0, `no network request after loading${requests.length ? `: ${requests.join(", ")}` : ""}`);
  check(errors.length === 0, `no script errors${errors.length ? `: ${errors.join("; ")}` : ""}`);
} catch (failure) {
  failures++;
  console.log(`FAIL  ${failure.stack || failure}`);
  if (tab) await tab.screenshot({ path: join(shots, "failure.png") }).catch(() => {});
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(scratch, { recursive: true, force: true });
}
console.log(failures === 0 ? "page test: passed" : `page test: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
