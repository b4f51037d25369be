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
    // took when imported; the page hears of each file as it goes. A file whose database
    // the store already holds ends the call: the person answers Replace or Cancel before
    // the files after it go in, as in the window.
    addFiles: (names, contents) => {
      const answers = [];
      for (let i = 0; i < names.length; i++) {
        post({ adding: [i, names.length] });
        const result = core.add(names[i], contents[i]);
        answers.push({ result, row: result.outcome === "imported" ? core.databaseAt(result.position) : null });
        if (result.outcome === "duplicate") break;
      }
      return answers;
    },
    // The file in place of the database of its name, type and creator, with the answer to
    // the overlay question ("" until the page has asked it).
    replace: (name, bytes, answer) => {
      const result = core.replace(name, bytes, answer);
      return { result, row: result.outcome === "imported" ? core.databaseAt(result.position) : null };
    },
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
  const unviewed = new Set(["addFiles", "replace", "databaseAt", "extract"]);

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
