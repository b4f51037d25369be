// The module's own thread: the page sends each call here, so that a long checksum never
// holds up the page, and its progress reaches the bar while it runs. This text follows
// the module's in one script of the worker. Where a browser will not start the worker,
// the page runs the same text itself (CorvaleServe, with its own post).
"use strict";

// Answers the page's messages with `post(message, transfer)`; gives the function that
// takes each message.
function CorvaleServe(post) {
  let core = null;
  const ready = CorvaleModule().then((module) => {
    core = module;
    core.setChecksumProgress((position, maximum) => post({ progress: [position, maximum] }));
  });

  // What the page shows of the ROM, sent after every call that may change it.
  function view(withRows) {
    const state = core.state();
    return {
      state,
      rows: withRows ? (state.open ? core.databases() : []) : undefined,
      info: state.open ? core.info() : null,
    };
  }

  // The calls, and whether the listing goes back with their answer.
  const calls = {
    open: (name, bytes) => core.open(name, bytes),
    // The files of one Add in one call, in order: each file's result, with the row it
    // took when imported; the page hears of each file as it goes.
    addFiles: (names, contents) =>
      names.map((name, i) => {
        post({ adding: [i, names.length] });
        const result = core.add(name, contents[i]);
        return { result, row: result.outcome === "imported" ? core.databaseAt(result.position) : null };
      }),
    databaseAt: (position) => core.databaseAt(position),
    remove: (position, answer) => core.remove(position, answer),
    commandDone: () => core.commandDone(),
    extract: (position) => core.extract(position),
    undo: () => core.undo(),
    redo: () => core.redo(),
    save: (keepSmallRom) => core.save(keepSmallRom),
    view: () => null,
  };
  const listed = new Set(["open", "remove", "commandDone", "undo", "redo", "view"]);
  // Calls whose answer needs no view: the one that follows brings it.
  const unviewed = new Set(["addFiles", "databaseAt", "extract"]);

  return async ({ id, call, args }) => {
    await ready;
    try {
      const result = calls[call](...args);
      const transfer = result && result.bytes instanceof Uint8Array ? [result.bytes.buffer] : [];
      post({ id, result, view: unviewed.has(call) ? null : view(listed.has(call)) }, transfer);
    } catch (failure) {
      post({ id, error: String(failure && failure.message ? failure.message : failure) });
    }
  };
}

if (typeof importScripts === "function") {
  const serve = CorvaleServe((message, transfer) => postMessage(message, transfer));
  onmessage = ({ data }) => serve(data);
}
