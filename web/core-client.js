// The page's side of the module's worker: calls that answer with promises, the view of
// the ROM (state, listing, Info) that every answer brings, and the checksum's progress as
// it runs. The worker is made from the module's and worker.js's texts, which the page
// holds in script elements of a type the browser does not run, so that it works from a
// local file too.
"use strict";

const CorvaleCore = (() => {
  function start() {
    const source = ["corvale-module-source", "corvale-worker-source"]
      .map((id) => document.getElementById(id).textContent)
      .join("\n;\n");
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    const worker = new Worker(url);
    const waiting = new Map();
    let next = 1;
    const client = {
      view: { state: { open: false, modified: false, canUndo: false, canRedo: false, romName: "" }, rows: [], info: null },
      // Called with (position, maximum) while a checksum runs.
      onProgress: () => {},
      // Called with (index, count) as an Add reaches each of its files.
      onAdding: () => {},
      // call(name, args, bytes to hand over): the call's result, once the view is updated.
      call(name, args = [], transfer = []) {
        const id = next++;
        return new Promise((resolve, reject) => {
          waiting.set(id, { resolve, reject });
          worker.postMessage({ id, call: name, args }, transfer);
        });
      },
    };
    worker.onmessage = ({ data }) => {
      if (data.progress) {
        client.onProgress(...data.progress);
        return;
      }
      if (data.adding) {
        client.onAdding(...data.adding);
        return;
      }
      const promise = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error !== undefined) {
        promise.reject(new Error(data.error));
        return;
      }
      if (data.view) {
        client.view = {
          state: data.view.state,
          rows: data.view.rows !== undefined ? data.view.rows : client.view.rows,
          info: data.view.info,
        };
      }
      promise.resolve(data.result);
    };
    return new Promise((resolve, reject) => {
      worker.onerror = (event) => reject(new Error(event.message || "the worker did not start"));
      // The first answer says the module is up.
      client.call("view").then(() => {
        URL.revokeObjectURL(url);
        // A worker that fails from here on (the module aborted) answers every waiting call.
        worker.onerror = (event) => {
          for (const promise of waiting.values()) promise.reject(new Error(event.message || "the editor stopped"));
          waiting.clear();
        };
        resolve(client);
      }, reject);
    });
  }
  return { start };
})();
