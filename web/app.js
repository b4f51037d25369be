// The page: the window's commands on the WebAssembly module, which holds the ROM. Every
// file is read and written here in the browser; nothing is sent anywhere.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const ui = {
    openRom: $("open-rom"),
    addDatabases: $("add-databases"),
    addLabel: $("add-label"),
    info: $("info"),
    remove: $("remove"),
    extract: $("extract"),
    undo: $("undo"),
    redo: $("redo"),
    save: $("save"),
    keepSmallRom: $("keep-small-rom"),
    welcome: $("welcome"),
    loading: $("loading"),
    editor: $("editor"),
    filter: $("filter"),
    shown: $("shown"),
    table: $("databases"),
    columns: $("columns"),
    rows: $("rows"),
    frame: $("table-frame"),
    storeName: $("store-name"),
    databaseCount: $("database-count"),
    freeSpace: $("free-space"),
    statusNote: $("status-note"),
    progressPanel: $("progress-panel"),
    progressLabel: $("progress-label"),
    progress: $("progress"),
    veil: $("drop-veil"),
    dropText: $("drop-text"),
    messageDialog: $("message-dialog"),
    messageText: $("message-text"),
    messageDetail: $("message-detail"),
    messageOk: $("message-ok"),
    questionDialog: $("question-dialog"),
    questionText: $("question-text"),
    infoDialog: $("info-dialog"),
    cardInfo: $("card-info"),
    storeInfo: $("store-info"),
    infoOk: $("info-ok"),
  };

  const numberFormat = new Intl.NumberFormat();
  // Palm times count seconds from 1904-01-01 in the handheld's local time: shown as they
  // stand, in the browser's own date format, with no time zone applied.
  const palmEpoch = Date.UTC(1904, 0, 1);
  const dateFormat = new Intl.DateTimeFormat(undefined, {
    dateStyle: "medium",
    timeStyle: "short",
    timeZone: "UTC",
  });
  const palmDate = (seconds) => (seconds ? dateFormat.format(new Date(palmEpoch + seconds * 1000)) : "");
  // The card's creation date, as the window's Info shows it: the day alone.
  const dayFormat = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeZone: "UTC" });
  const palmDay = (seconds) => dayFormat.format(new Date(palmEpoch + seconds * 1000));

  // The table's columns: what each shows, how it sorts.
  const columns = [
    { key: "position", label: "#", number: true, title: "Position in the store" },
    { key: "name", label: "Name", cls: "name", text: true },
    { key: "type", label: "Type", cls: "code", text: true },
    { key: "creator", label: "Creator", cls: "code", text: true },
    { key: "version", label: "Version", number: true },
    { key: "attributeText", label: "Attributes", cls: "muted", text: true },
    { key: "records", label: "Records", number: true, title: "Records of a .pdb, resources of a .prc" },
    { key: "size", label: "Size", number: true, title: "Bytes of the store that removing it gives back", show: (v) => numberFormat.format(v) },
    { key: "kind", label: "Kind", text: true },
    { key: "created", label: "Created", cls: "muted", date: true, show: palmDate },
    { key: "modified", label: "Modified", cls: "muted", date: true, show: palmDate },
  ];

  let core = null; // the module, once loaded
  let rows = []; // the listing, in store order
  let view = []; // the rows shown, filtered and sorted
  let selected = new Set(); // keys of the selected rows
  let current = null; // key of the row the keyboard is on
  let anchor = null; // key where a Shift selection starts
  let sort = { key: "position", ascending: true };
  let leadingBlock = 0;
  let busy = false; // a command is running

  // A database is known by its name, type and creator, which the store keeps unique;
  // positions change with every edit.
  const keyOf = (row) => `${row.name}\u0000${row.type}\u0000${row.creator}`;

  // Timings of the last commands, for the browser tests' figures.
  window.corvaleTimings = [];

  // ---- Messages and questions, as the window's message boxes --------------------------

  const dialogOpen = () => document.querySelector("dialog[open]") !== null;

  // A message with OK, or with the buttons named ("replace", "cancel"): resolves with the
  // one pressed. The last is the default and what Esc answers, as the button that changes
  // nothing.
  function showMessage(text, detail = "", buttons = ["ok"]) {
    return new Promise((resolve) => {
      ui.messageText.textContent = text;
      ui.messageDetail.textContent = detail;
      const fallback = buttons[buttons.length - 1];
      let answer = fallback;
      for (const button of ui.messageDialog.querySelectorAll("button[data-answer]")) {
        button.hidden = !buttons.includes(button.dataset.answer);
        button.classList.toggle("primary", button.dataset.answer === fallback);
        button.onclick = () => {
          answer = button.dataset.answer;
          ui.messageDialog.close();
        };
      }
      const done = () => {
        ui.messageDialog.removeEventListener("close", done);
        resolve(answer);
      };
      ui.messageDialog.addEventListener("close", done);
      // Counts the boxes shown, so that one box can be told from the next with the same look.
      ui.messageDialog.dataset.shown = String(Number(ui.messageDialog.dataset.shown || 0) + 1);
      ui.messageDialog.showModal();
      ui.messageDialog.querySelector(`button[data-answer="${fallback}"]`).focus();
    });
  }

  // The messages of one call, one box after the other, each with the line that says why
  // (the call's detail line goes with its last message, the refusal).
  async function showMessages(result) {
    const messages = result.messages || [];
    for (let i = 0; i < messages.length; i++) {
      const last = i === messages.length - 1;
      await showMessage(messages[i].text, messages[i].detail || (last ? result.detail || "" : ""));
    }
  }

  // Yes, No or Cancel; Esc and closing answer Cancel.
  function ask(text, buttons = ["yes", "no", "cancel"]) {
    return new Promise((resolve) => {
      ui.questionText.textContent = text;
      let answer = buttons.includes("cancel") ? "cancel" : "no";
      for (const button of ui.questionDialog.querySelectorAll("button[data-answer]")) {
        button.hidden = !buttons.includes(button.dataset.answer);
        button.onclick = () => {
          answer = button.dataset.answer;
          ui.questionDialog.close();
        };
      }
      const done = () => {
        ui.questionDialog.removeEventListener("close", done);
        resolve(answer);
      };
      ui.questionDialog.addEventListener("close", done);
      ui.questionDialog.showModal();
      ui.questionDialog.querySelector('button[data-answer="yes"]').focus();
    });
  }

  // ---- Progress ------------------------------------------------------------------------

  function showProgress(label, value, maximum) {
    ui.progressLabel.textContent = label;
    ui.progressPanel.hidden = false;
    if (maximum > 0) {
      ui.progress.max = maximum;
      ui.progress.value = value;
    } else {
      ui.progress.removeAttribute("value");
    }
  }
  const hideProgress = () => (ui.progressPanel.hidden = true);

  // The checksum runs in the module's worker and reports as it goes; the bar appears
  // once a call has taken a quarter of a second, so that a quick one leaves no flicker.
  let progressLabel = "Checksum";
  let callStarted = 0;
  // "Adding N of M" counts the whole Add: a duplicate ends the module's call, and the
  // call for the files after it counts them from its own start.
  let addingFrom = 0;
  let addingTotal = 0;

  // ---- Files -----------------------------------------------------------------------------

  async function readFile(file) {
    return new Uint8Array(await file.arrayBuffer());
  }

  function download(name, bytes, type = "application/octet-stream") {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  const isRomName = (name) => /\.rom$/i.test(name);

  // ---- Commands --------------------------------------------------------------------------

  // One command at a time. A click that comes while one runs is dropped, as a window
  // ignores clicks while it works; files chosen or dropped meanwhile wait their turn.
  let queue = Promise.resolve();
  function command(run, queued = false) {
    if (!core || (busy && !queued)) return queue;
    queue = queue.then(async () => {
      busy = true;
      ui.statusNote.textContent = "";
      callStarted = performance.now();
      updateState();
      try {
        await run();
      } catch (failure) {
        await showMessage(String(failure && failure.message ? failure.message : failure));
      } finally {
        busy = false;
        hideProgress();
        updateState();
      }
    });
    return queue;
  }

  // Runs once the browser has painted what the command drew.
  const afterPaint = (then) => requestAnimationFrame(() => setTimeout(then, 0));

  // Whether the image holds edits that no Save has downloaded yet (undoing back to what
  // was saved clears it); what the title's marker shows and what opening another ROM
  // asks about.
  const unsavedEdits = () => Boolean(core && core.view.state.open && core.view.state.modified);

  // `ms`: from the file chosen to the frame that shows the result; `parts`: the module's
  // own share, and the time until the table was built.
  function timed(what, started, parts = {}) {
    window.corvaleTimings.push({ what, ms: performance.now() - started, ...parts });
  }

  async function openRom(file, started = performance.now()) {
    if (unsavedEdits()) {
      if ((await ask("Close without saving?", ["yes", "no"])) !== "yes") return;
    }
    const bytes = await readFile(file);
    const before = performance.now();
    progressLabel = "Checking the ROM";
    const result = await core.call("open", [file.name, bytes], [bytes.buffer]);
    const coreOpen = performance.now() - before;
    hideProgress();
    leadingBlock = result.opened ? result.leadingBlockLength : 0;
    ui.keepSmallRom.checked = false;
    ui.filter.value = "";
    sort = { key: "position", ascending: true };
    selected = new Set();
    current = anchor = null;
    const listing = performance.now();
    refresh();
    const coreList = performance.now() - listing;
    if (rows.length > 0) selectOnly(keyOf(rows[0]));
    render();
    if (result.opened) ui.table.focus();
    const drawn = performance.now();
    afterPaint(() => timed("open", started, { read: before - started, core: coreOpen, list: coreList, drawn: drawn - started }));
    await showMessages(result);
  }

  // "Database already exists!" offers Replace beside Cancel: Replace takes the database
  // out and imports the file in its place, as the window's Replace and corvale-cli edit
  // --replace do; an application's overlays are asked about as Remove asks. The key of
  // the database that came in, or null.
  async function offerReplace(file, refusal) {
    const message = refusal.messages[0];
    const choice = await showMessage(message.text, message.detail || refusal.detail || "", ["replace", "cancel"]);
    if (choice !== "replace") return null;
    let bytes = await readFile(file);
    let { result, row } = await core.call("replace", [file.name, bytes, ""], [bytes.buffer]);
    if (result.question !== null) {
      const answer = await ask(result.question);
      if (answer === "cancel") return null;
      bytes = await readFile(file);
      ({ result, row } = await core.call("replace", [file.name, bytes, answer], [bytes.buffer]));
    }
    if (result.messages.length > 0) await showMessages(result);
    return row ? keyOf(row) : null;
  }

  async function addFiles(files, started = performance.now()) {
    if (!core.view.state.open) return;
    // The files are read side by side, then imported in the order given, in one call to
    // the module. A file whose database the store holds ends the call until the person
    // has answered Replace or Cancel; the files after it follow. The whole Add, its
    // replacements with it, is one step of Undo.
    const added = [];
    let coreTime = 0;
    addingTotal = files.length;
    for (let next = 0; next < files.length; ) {
      const batch = files.slice(next);
      const contents = await Promise.all(batch.map(readFile));
      const before = performance.now();
      addingFrom = next;
      const answers = await core.call(
        "addFiles",
        [batch.map((file) => file.name), contents],
        contents.map((bytes) => bytes.buffer),
      );
      coreTime += performance.now() - before;
      // The messages of the refused files, in their order.
      for (const [i, { result, row }] of answers.entries()) {
        if (row) added.push(keyOf(row));
        if (result.messages.length === 0) continue;
        // The table shows what went in so far beneath the message.
        hideProgress();
        await core.call("view");
        refresh();
        render();
        if (result.outcome === "duplicate") {
          const replaced = await offerReplace(batch[i], result);
          if (replaced) added.push(replaced);
        } else {
          await showMessages(result);
        }
      }
      next += answers.length;
    }
    addingTotal = addingFrom = 0;
    await core.call("commandDone");
    hideProgress();
    refresh();
    if (added.length > 0) {
      selected = new Set(added);
      current = anchor = added[added.length - 1];
    }
    render();
    scrollToCurrent();
    const drawn = performance.now();
    afterPaint(() => timed("add", started, { core: coreTime, drawn: drawn - started }));
  }

  // What Remove and Extract act on: the selected rows that the filter shows.
  function selectedInStoreOrder() {
    const shown = new Set(view.map(keyOf));
    return rows.filter((row) => selected.has(keyOf(row)) && shown.has(keyOf(row)));
  }

  async function removeSelected() {
    const chosen = selectedInStoreOrder();
    if (chosen.length === 0) return;
    // The row after the last one chosen, in view, takes the selection.
    const lastIndex = Math.max(...chosen.map((row) => view.indexOf(row)));
    const chosenKeys = new Set(chosen.map(keyOf));
    const following = view.slice(lastIndex + 1).find((row) => !chosenKeys.has(keyOf(row)));
    const before = view.slice(0, lastIndex).reverse().find((row) => !chosenKeys.has(keyOf(row)));
    let removedAny = false;
    // As in the window: the databases the removal rule keeps stay, and the status bar
    // says so, where others go with them; chosen alone, each gets its refusal.
    const removable = chosen.filter((row) => !row.protected);
    const kept = removable.length > 0 ? chosen.length - removable.length : 0;
    for (const row of removable.length > 0 ? removable : chosen) {
      const now = core.view.rows.find((db) => keyOf(db) === keyOf(row));
      if (!now) continue; // it left with an application as its overlay
      let result = await core.call("remove", [now.position, ""]);
      if (result.question !== null) {
        const answer = await ask(result.question);
        if (answer === "cancel") break;
        result = await core.call("remove", [now.position, answer]);
      }
      if (result.outcome === "removed") removedAny = true;
      // The list follows each database out before a message about the next one.
      if (result.messages.length > 0) {
        refresh();
        render();
        await showMessages(result);
      }
    }
    await core.call("commandDone");
    refresh();
    if (removedAny) {
      const next = [following, before].find((row) => row && rows.some((r) => keyOf(r) === keyOf(row)));
      selected = new Set();
      current = anchor = null;
      if (next) selectOnly(keyOf(next));
    }
    if (removedAny && kept > 0) {
      ui.statusNote.textContent =
        kept === 1
          ? "Kept 1 protected database: the removal rule keeps it."
          : `Kept ${numberFormat.format(kept)} protected databases: the removal rule keeps them.`;
    }
    render();
    scrollToCurrent();
  }

  async function extractSelected() {
    const chosen = selectedInStoreOrder();
    if (chosen.length === 0) return;
    const files = [];
    for (const row of chosen) files.push(await core.call("extract", [row.position]));
    if (files.length === 1) {
      download(files[0].fileName, files[0].bytes);
      return;
    }
    // Two databases can give the same file name: the later ones get " (2)", " (3)".
    const used = new Map();
    const named = files.map((file) => {
      const lower = file.fileName.toLowerCase();
      const count = (used.get(lower) || 0) + 1;
      used.set(lower, count);
      if (count === 1) return { name: file.fileName, bytes: file.bytes };
      const dot = file.fileName.lastIndexOf(".");
      return { name: `${file.fileName.slice(0, dot)} (${count})${file.fileName.slice(dot)}`, bytes: file.bytes };
    });
    const base = core.view.state.romName.replace(/\.rom$/i, "") || "Corvale";
    download(`${base} databases.zip`, CorvaleZip.make(named), "application/zip");
  }

  async function undoOrRedo(redo) {
    if (!(await core.call(redo ? "redo" : "undo"))) return;
    refresh();
    render();
  }

  async function save() {
    const keep = ui.keepSmallRom.checked && leadingBlock > 0;
    progressLabel = "Checksum";
    const result = await core.call("save", [keep]);
    hideProgress();
    if (result.saved) download("Corvale.ROM", result.bytes);
    await showMessages(result);
  }

  function showInfo() {
    const info = core.view.info;
    const fill = (list, pairs) => {
      list.replaceChildren();
      for (const [label, value] of pairs) {
        const term = document.createElement("dt");
        term.textContent = label;
        const description = document.createElement("dd");
        description.append(shownText(String(value)));
        list.append(term, description);
      }
    };
    const card = [
      ["Name:", info.cardName],
      ["Manufacturer:", info.manufacturer],
      ["Creation date:", palmDay(info.createdSeconds)],
    ];
    if (info.buildPresent) {
      card.push(["Company ID:", info.companyId], ["Hardware ID:", info.hardwareId], ["ROM build:", info.buildText]);
    }
    fill(ui.cardInfo, card);
    // As the window's Info gives them: the checksum stored and computed at opening, and the
    // small ROM that the file held in front of the ROM.
    const hex = (value) => `0x${value.toString(16).toUpperCase().padStart(4, "0")}`;
    let romSize = `${numberFormat.format(info.romSize)} bytes`;
    if (info.romSizeAsOpened !== 0 && info.romSizeAsOpened !== info.romSize) {
      romSize += ` (${numberFormat.format(info.romSizeAsOpened)} in the file)`;
    }
    const store = [
      ["Name:", info.storeName],
      ["Databases:", numberFormat.format(info.databases)],
      ["Free space:", `${numberFormat.format(info.freeBytes)} bytes`],
      ["Header version:", info.headerVersion],
      ["ROM size:", romSize],
      [
        "Checksum:",
        info.nor
          ? "none (not verified on Palm OS 5)"
          : `${hex(info.storedChecksum)} stored, ${hex(info.computedChecksum)} computed` +
            (info.trgRepaired ? " (TRG header repaired)" : ""),
      ],
    ];
    if (info.smallRomBytes !== 0) {
      store.push([
        "Small ROM:",
        info.nor
          ? `kept in place, in the ${numberFormat.format(info.smallRomBytes)} bytes before the card header`
          : `${numberFormat.format(info.smallRomBytes)} bytes`,
      ]);
    }
    fill(ui.storeInfo, store);
    ui.infoDialog.showModal();
    ui.infoOk.focus();
  }
  ui.infoOk.addEventListener("click", () => ui.infoDialog.close());

  // ---- The table -------------------------------------------------------------------------

  function refresh() {
    rows = core && core.view.state.open ? core.view.rows : [];
    const keys = new Set(rows.map(keyOf));
    selected = new Set([...selected].filter((key) => keys.has(key)));
    if (current !== null && !keys.has(current)) current = null;
    if (anchor !== null && !keys.has(anchor)) anchor = null;
  }

  function compare(a, b) {
    const column = columns.find((c) => c.key === sort.key);
    let order;
    if (column.text) {
      order = a[sort.key].localeCompare(b[sort.key], undefined, { sensitivity: "base", numeric: true });
    } else {
      order = a[sort.key] - b[sort.key];
    }
    if (order === 0) order = a.position - b.position;
    return sort.ascending ? order : -order;
  }

  function computeView() {
    const words = ui.filter.value.trim().toLowerCase();
    view = rows.filter(
      (row) =>
        !words ||
        row.name.toLowerCase().includes(words) ||
        row.type.toLowerCase().includes(words) ||
        row.creator.toLowerCase().includes(words),
    );
    view.sort(compare);
  }

  // A ROM text as the window shows it, with control characters (which a page would not
  // show at all) written as \xNN.
  function shownText(text) {
    const fragment = document.createDocumentFragment();
    let plain = "";
    for (const character of text) {
      const code = character.codePointAt(0);
      if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
        if (plain) fragment.append(plain);
        plain = "";
        const escape = document.createElement("span");
        escape.className = "escape";
        escape.textContent = `\\x${code.toString(16).toUpperCase().padStart(2, "0")}`;
        fragment.append(escape);
      } else {
        plain += character;
      }
    }
    if (plain) fragment.append(plain);
    return fragment;
  }

  const lockIcon =
    '<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true" focusable="false"><path fill="currentColor" d="M4.5 7V5a3.5 3.5 0 0 1 7 0v2h.5a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V8a1 1 0 0 1 1-1zm1.5 0h4V5a2 2 0 0 0-4 0z"/></svg>';

  // The headers are made once (a header keeps the keyboard's focus across sorting);
  // each drawing only marks the sorted one.
  function renderColumns() {
    ui.columns.replaceChildren();
    for (const column of columns) {
      const header = document.createElement("th");
      header.scope = "col";
      header.dataset.key = column.key;
      if (column.number) header.className = "number";
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = column.label;
      button.title = column.title ? `${column.title}; click to sort` : "Click to sort";
      button.addEventListener("click", () => {
        sort = sort.key === column.key ? { key: column.key, ascending: !sort.ascending } : { key: column.key, ascending: true };
        render();
      });
      header.append(button);
      ui.columns.append(header);
    }
  }

  function markSort() {
    for (const header of ui.columns.children) {
      const sorted = header.dataset.key === sort.key;
      header.setAttribute("aria-sort", sorted ? (sort.ascending ? "ascending" : "descending") : "none");
    }
  }

  function render() {
    computeView();
    markSort();
    const body = document.createDocumentFragment();
    for (const row of view) {
      const key = keyOf(row);
      const line = document.createElement("tr");
      line.dataset.key = key;
      line.setAttribute("aria-selected", selected.has(key) ? "true" : "false");
      if (key === current) line.classList.add("current");
      if (row.protected) line.title = `Kept: ${row.protection}`;
      for (const column of columns) {
        const cell = document.createElement("td");
        if (column.cls) cell.className = column.cls;
        if (column.number) cell.classList.add("number");
        const value = row[column.key];
        if (column.key === "name") {
          const lock = document.createElement("span");
          lock.className = "lock";
          if (row.protected) lock.innerHTML = lockIcon;
          cell.append(lock, shownText(value));
        } else if (column.text) {
          cell.append(shownText(value));
        } else {
          cell.textContent = column.show ? column.show(value) : String(value);
        }
        if (column.key === "size") cell.title = `${Math.round(value / 1024)} KB`;
        line.append(cell);
      }
      body.append(line);
    }
    ui.rows.replaceChildren(body);
    const state = core && core.view.state;
    const open = Boolean(state && state.open);
    ui.welcome.hidden = open;
    ui.editor.hidden = !open;
    if (open) {
      const info = core.view.info;
      ui.storeName.replaceChildren(shownText(info.storeName));
      ui.databaseCount.textContent = `${numberFormat.format(rows.length)} databases`;
      ui.freeSpace.textContent = `${numberFormat.format(info.freeBytes)} bytes free`;
      ui.shown.textContent =
        view.length === rows.length ? `${rows.length} databases` : `${view.length} of ${rows.length} databases shown`;
    } else {
      ui.storeName.textContent = "";
      ui.databaseCount.textContent = core ? "No ROM open" : "";
      ui.freeSpace.textContent = "";
    }
    updateState();
  }

  function scrollToCurrent() {
    const line = current === null ? null : ui.rows.querySelector(`tr[data-key="${CSS.escape(current)}"]`);
    if (line) line.scrollIntoView({ block: "nearest" });
  }

  function selectOnly(key) {
    selected = new Set([key]);
    current = anchor = key;
  }

  function selectRange(toKey) {
    const from = view.findIndex((row) => keyOf(row) === (anchor ?? toKey));
    const to = view.findIndex((row) => keyOf(row) === toKey);
    const [low, high] = from <= to ? [from, to] : [to, from];
    selected = new Set(view.slice(Math.max(low, 0), high + 1).map(keyOf));
    current = toKey;
  }

  ui.rows.addEventListener("click", (event) => {
    const line = event.target.closest("tr");
    if (!line) return;
    const key = line.dataset.key;
    if (event.shiftKey) {
      selectRange(key);
    } else if (event.ctrlKey || event.metaKey) {
      if (selected.has(key)) selected.delete(key);
      else selected.add(key);
      current = anchor = key;
    } else {
      selectOnly(key);
    }
    render();
    ui.table.focus({ preventScroll: true });
  });
  ui.rows.addEventListener("dblclick", () => command(async () => showInfo()));

  ui.table.addEventListener("keydown", (event) => {
    if (view.length === 0) return;
    const index = Math.max(0, view.findIndex((row) => keyOf(row) === current));
    const page = Math.max(1, Math.floor(ui.frame.clientHeight / 26) - 1);
    const moves = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: view.length - 1, PageDown: index + page, PageUp: index - page };
    if (event.key in moves && !event.altKey) {
      event.preventDefault();
      const target = keyOf(view[Math.min(view.length - 1, Math.max(0, moves[event.key]))]);
      if (event.shiftKey) selectRange(target);
      else if (event.ctrlKey) current = target;
      else selectOnly(target);
      render();
      scrollToCurrent();
    } else if (event.key === " " && current !== null) {
      event.preventDefault();
      if (event.ctrlKey && selected.has(current)) selected.delete(current);
      else selected.add(current);
      render();
    } else if (event.key === "a" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      selected = new Set(view.map(keyOf));
      render();
    } else if (event.key === "Delete") {
      event.preventDefault();
      command(removeSelected);
    } else if (event.key === "Insert") {
      event.preventDefault();
      ui.addDatabases.click();
    } else if (event.key === "Enter") {
      event.preventDefault();
      command(async () => showInfo());
    }
  });

  ui.filter.addEventListener("input", () => render());
  ui.filter.addEventListener("keydown", (event) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      ui.table.focus();
    }
  });

  // ---- Enabling --------------------------------------------------------------------------

  function updateState() {
    const state = core ? core.view.state : { open: false, modified: false, canUndo: false, canRedo: false, romName: "" };
    const idle = Boolean(core) && !busy;
    const chosen = state.open ? selectedInStoreOrder() : [];
    // Files chosen while a command runs wait their turn.
    ui.openRom.disabled = !core;
    ui.addDatabases.disabled = !core || !state.open;
    ui.addLabel.classList.toggle("disabled", ui.addDatabases.disabled);
    ui.openRom.parentElement.classList.toggle("disabled", ui.openRom.disabled);
    ui.info.disabled = !idle || !state.open;
    ui.remove.disabled = !idle || chosen.length === 0 || chosen.every((row) => row.protected);
    ui.extract.disabled = !idle || chosen.length === 0;
    ui.undo.disabled = !idle || !state.canUndo;
    ui.redo.disabled = !idle || !state.canRedo;
    ui.save.disabled = !idle || !state.open;
    ui.keepSmallRom.disabled = !idle || !state.open || leadingBlock === 0;
    ui.keepSmallRom.parentElement.classList.toggle("disabled", ui.keepSmallRom.disabled);
    ui.keepSmallRom.parentElement.title =
      leadingBlock > 0
        ? `Write the small ROM (${numberFormat.format(leadingBlock)} bytes) back in front of the big ROM`
        : "This ROM had no small ROM in front of it";
    document.title = state.open ? `${state.romName}${state.modified ? "*" : ""} - Corvale` : "Corvale";
  }

  // ---- Wiring ----------------------------------------------------------------------------

  ui.openRom.addEventListener("change", () => {
    const started = performance.now();
    const [file] = ui.openRom.files;
    ui.openRom.value = "";
    if (file) command(() => openRom(file, started), true);
  });
  ui.addDatabases.addEventListener("change", () => {
    const started = performance.now();
    const files = [...ui.addDatabases.files];
    ui.addDatabases.value = "";
    if (files.length > 0) command(() => addFiles(files, started), true);
  });
  ui.info.addEventListener("click", () => command(async () => showInfo()));
  ui.remove.addEventListener("click", () => command(removeSelected));
  ui.extract.addEventListener("click", () => command(extractSelected));
  ui.undo.addEventListener("click", () => command(() => undoOrRedo(false)));
  ui.redo.addEventListener("click", () => command(() => undoOrRedo(true)));
  ui.save.addEventListener("click", () => command(save));

  document.addEventListener("keydown", (event) => {
    if (dialogOpen() || !(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    const inField = event.target === ui.filter;
    if (key === "z" && !inField) {
      event.preventDefault();
      if (!ui[event.shiftKey ? "redo" : "undo"].disabled) command(() => undoOrRedo(event.shiftKey));
    } else if (key === "y" && !inField) {
      event.preventDefault();
      if (!ui.redo.disabled) command(() => undoOrRedo(true));
    } else if (key === "s") {
      event.preventDefault();
      if (!ui.save.disabled) command(save);
    } else if (key === "e") {
      event.preventDefault();
      if (!ui.extract.disabled) command(extractSelected);
    } else if (key === "o") {
      event.preventDefault();
      if (!ui.openRom.disabled) ui.openRom.click();
    } else if (key === "f" && !ui.editor.hidden) {
      event.preventDefault();
      ui.filter.focus();
      ui.filter.select();
    }
  });

  // Files dropped anywhere on the page: one ROM image opens; database files are added.
  let dragDepth = 0;
  const carriesFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes("Files");
  document.addEventListener("dragenter", (event) => {
    if (!carriesFiles(event) || !core || busy) return;
    event.preventDefault();
    dragDepth++;
    ui.dropText.textContent = core.view.state.open ? "Drop database files to add them, or a ROM to open it" : "Drop a ROM image to open it";
    ui.veil.hidden = false;
  });
  document.addEventListener("dragover", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = core && !busy ? "copy" : "none";
  });
  document.addEventListener("dragleave", () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) ui.veil.hidden = true;
  });
  document.addEventListener("drop", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    ui.veil.hidden = true;
    const started = performance.now();
    const files = [...event.dataTransfer.files];
    if (files.length === 0 || !core) return;
    if (files.length === 1 && (isRomName(files[0].name) || !core.view.state.open)) {
      command(() => openRom(files[0], started), true);
    } else {
      command(() => addFiles(files, started), true);
    }
  });

  window.addEventListener("beforeunload", (event) => {
    if (unsavedEdits()) {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  renderColumns();
  updateState();
  CorvaleCore.start().then(
    (client) => {
      core = client;
      core.onProgress = (position, maximum) => {
        if (busy && performance.now() - callStarted >= 250) showProgress(progressLabel, position, maximum);
      };
      core.onAdding = (index, count) => {
        const total = addingTotal || count;
        const at = addingFrom + index;
        if (total > 1 && performance.now() - callStarted >= 250) showProgress(`Adding ${at + 1} of ${total}`, at, total);
      };
      ui.loading.hidden = true;
      render();
      document.body.dataset.runsIn = core.runsIn;
      document.body.dataset.ready = "true";
    },
    (failure) => {
      ui.loading.textContent = `The editor could not start in this browser: ${failure.message || failure}`;
    },
  );
})();
