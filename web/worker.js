// The module's own thread: the page sends each call here, so that a long checksum never
// holds up the page, and its progress reaches the bar while it runs. This text follows
// the module's in one script of the worker.
"use strict";

(() => {
  let core = null;
  const ready = CorvaleModule().then((module) => {
    core = module;
    core.setChecksumProgress((position, maximum) => postMessage({ progress: [position, maximum] }));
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

  // The calls, and whether the listing goes back with their answer. Add leaves it to
  // commandDone at the end of its files.
  const calls = {
    open: (name, bytes) => core.open(name, bytes),
    add: (name, bytes) => core.add(name, bytes),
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

  onmessage = async ({ data: { id, call, args } }) => {
    await ready;
    try {
      const result = calls[call](...args);
      const transfer = result && result.bytes instanceof Uint8Array ? [result.bytes.buffer] : [];
      postMessage({ id, result, view: view(listed.has(call)) }, transfer);
    } catch (failure) {
      postMessage({ id, error: String(failure && failure.message ? failure.message : failure) });
    }
  };
})();
