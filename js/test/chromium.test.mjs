// The installed package in headless Chromium: the worked example and a few
// hundred of the recorded calls (those of up to 300 elements), on the
// module QUORVEL_WASM_TEST_MODULE names, compared bit for bit in the page.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import test from 'node:test';
import { report, serve } from './browser.mjs';
import { readLayoutCases, readRecordedCases, WRITTEN } from './cases.mjs';
import { hexOf } from './compare.mjs';

const kind = process.env.QUORVEL_WASM_TEST_MODULE;

// The folders Chromium makes in the temporary folder (its singleton
// socket's), which it leaves there when it is ended.
const chromiumFolders = () => readdirSync(tmpdir()).filter((name) => name.startsWith('org.chromium.'));

function casesJson() {
  const hexes = (arrays, names) => Object.fromEntries(names.map((name) => [name, hexOf(arrays[name])]));
  const recorded = readRecordedCases(process.env.QUORVEL_RECORDED_CASES)
    .filter((c) => c.n <= 300)
    .map((c) => ({ name: c.name, given: hexes(c.given, Object.keys(c.given)), expected: hexes(c.expected, WRITTEN) }));
  const layouts = readLayoutCases(process.env.QUORVEL_LAYOUT_CASES)
    .filter((c) => c.n <= 300)
    .map((c) => ({ ...c, before: hexOf(c.before), after: hexOf(c.after) }));
  return { recorded, layouts };
}

test(`the package in headless Chromium (${kind})`, async () => {
  const cases = casesJson();
  const body = JSON.stringify(cases);
  const server = await serve(process.cwd(), { '/cases.json': () => ({ type: 'application/json', body }) });
  const foldersBefore = new Set(chromiumFolders());
  try {
    const { port } = server.address();
    const got = await report(`http://127.0.0.1:${port}/test/browser.html?module=${kind}`);
    assert.deepEqual(got.failures, []);
    assert.equal(got.module, kind);
    assert.equal(got.chosen, 'simd', 'Chromium has WebAssembly SIMD');
    assert.equal(got.fallback, 'scalar');
    assert.deepEqual(got.worked, { result: [0, 7, 15], weight: [1, 8, 4], coefficient: [1, 0, 6] });
    assert.equal(got.recorded, cases.recorded.length);
    assert.equal(got.layouts, cases.layouts.length);
    assert.ok(got.recorded + got.layouts >= 200);
    console.log(`Chromium (${kind}): ${got.recorded} recorded calls and ${got.layouts} layouts, ${got.doubles} doubles compared`);
    assert.deepEqual(chromiumFolders().filter((name) => !foldersBefore.has(name)), [],
      `Chromium left folders in ${tmpdir()}`);
  } finally {
    server.close();
  }
});
