// The page's side of the module: calls that answer with promises, the view of the ROM
// (state, listing, Info) that every answer brings, and the checksum's progress as it
// runs. The module runs in a worker made from the module's and worker.js's texts, which
// the page holds in script elements of a type the browser does not run, so that it works
// from a local file too; a browser that will not start such a worker gets the same calls
// on the page's own thread.
"use strict";

const CorvaleCore = (() => {
  // The client over a way to send a message; gives the client and the function that
  // takes each answer.
  function makeClient(send) {
    const waiting = new Map();
    let next = 1;
    const client = {
      view: { state: { open: false, modified: false, canUndo: false, canRedo: false, romName: "" }, rows: [], info: null },
      // Where the module runs: "worker", or "page" where no worker would start.
      runsIn: "worker",
      // Called with (position, maximum) while a checksum runs.
      onProgress: () => {},
      // Called with (index, count) as an Add reaches each of its files.
      onAdding: () => {},
      // call(name, args, bytes to hand over): the call's result, once the view is updated.
      call(name, args = [], transfer = []) {
        const id = next++;
        return new Promise((resolve, reject) => {
          waiting.set(id, { resolve, reject });
          send({ id, call: name, args }, transfer);
        });
      },
    };
    const receive = (data) => {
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
    const failAll = (message) => {
      for (const promise of waiting.values()) promise.reject(new Error(message));
      waiting.clear();
    };
    return { client, receive, failAll };
  }

  function startWorker(source) {
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    const worker = new Worker(url);
    const { client, receive, failAll } = makeClient((message, transfer) => worker.postMessage(message, transfer));
    worker.onmessage = ({ data }) => receive(data);
    return new Promise((resolve, reject) => {
      worker.onerror = (event) => {
        event.preventDefault();
        worker.terminate();
        reject(new Error(event.message || "the worker did not start"));
      };
      // The first answer says the module is up.
      client.call("view").then(() => {
        URL.revokeObjectURL(url);
        // A worker that fails from here on (the module aborted) answers every waiting call.
        worker.onerror = (event) => failAll(event.message || "the editor stopped");
        resolve(client);
      }, reject);
    });
  }

  async function startInPage(source) {
    const script = document.createElement("script");
    script.textContent = source;
    document.head.append(script);
    let serve = null;
    const { client, receive } = makeClient((message) => serve(message));
    // Answers arrive a turn later, as a worker's would.
    serve = CorvaleServe((message) => queueMicrotask(() => receive(message)));
    client.runsIn = "page";
    await client.call("view");
    return client;
  }

  function start() {
    const source = ["corvale-module-source", "corvale-worker-source"]
      .map((id) => document.getElementById(id).textContent)
      .join("\n;\n");
    let worker;
    try {
      worker = startWorker(source);
    } catch {
      return startInPage(source);
    }
    return worker.catch(() => startInPage(source));
  }

  return { start };
})();
