// What the page keeps between visits, in the browser's own storage: one
// IndexedDB database, "driftkey", whose one object store holds values by
// key. Each part of the page keeps to its own key, "driftkey." and a name:
//   driftkey.uploads  the player's own practice files, as a list of
//                     { name: the DOS name on the disk, from: the file's own
//                     name, bytes: a Uint8Array }
//   driftkey.layout   the on-screen keyboard's layout: "auto" or a name
//   driftkey.emulate  the layout the keys type: "" (the player's own) or a name
// Every call answers a promise, which fails where the browser keeps nothing
// (storage turned off, a private window that refuses it): the page goes on
// without, for the visit only.
"use strict";
window.driftkeyStorage = (() => {
  const database = "driftkey", store = "values";
  let opened = null;
  function open() {
    if (opened === null) {
      opened = new Promise((resolve, reject) => {
        if (!window.indexedDB) throw new Error("this browser keeps no IndexedDB");
        const request = indexedDB.open(database, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(store);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error("the page's storage is held by another tab"));
      });
      opened.catch(() => { opened = null; });
    }
    return opened;
  }
  // One request in a transaction of its own, answered once the transaction
  // is done (so a put is on the disk when the promise resolves).
  async function request(mode, make) {
    const db = await open();
    return new Promise((resolve, reject) => {
      const transaction = db.transaction(store, mode);
      const r = make(transaction.objectStore(store));
      transaction.oncomplete = () => resolve(r.result);
      transaction.onerror = transaction.onabort = () => reject(transaction.error || r.error);
    });
  }
  return {
    get: (key) => request("readonly", (s) => s.get(key)),
    put: (key, value) => request("readwrite", (s) => s.put(value, key)),
    remove: (key) => request("readwrite", (s) => s.delete(key)),
  };
})();
