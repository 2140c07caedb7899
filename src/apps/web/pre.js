// Emscripten's loader reads the WebAssembly through fetch whenever a fetch exists, and Node's
// own fetch cannot read a file path; the HTTP client still wants it, under another name.
if (typeof process === "object" && typeof globalThis.fetch === "function") {
  Module.sortieFetch = globalThis.fetch;
  globalThis.fetch = undefined;
}
