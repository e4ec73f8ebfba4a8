// The page's light field reader against lfkit's (the desktop reader) on the
// same files: the fuzzing seeds, the test light fields, and broken files made
// from them (cut short at every part, bad codes, counts beyond the file, too
// many empty images, a newer version, text). Both must give the same verdict,
// the same reason for a refusal, and for a file that reads the same header
// figures as `lfkit info --json`.
//   node web/tests/reader.mjs LFKIT FILE.lfs…
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { readLightField } from '../js/lightfield-reader.js';
import { decodeColor, decodeDepth } from '../js/image-decoding.js';

const [lfkit, ...sources] = process.argv.slice(2);
if (!lfkit || !sources.length) {
    console.error('usage: node reader.mjs LFKIT FILE.lfs…');
    process.exit(2);
}

// Little-endian bytes, field by field.
class Bytes {
    constructor() { this.parts = []; }
    u8(v) { this.parts.push(Buffer.from([v & 255])); return this; }
    u16(v) { const b = Buffer.alloc(2); b.writeUInt16LE(v); this.parts.push(b); return this; }
    u32(v) { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); this.parts.push(b); return this; }
    i32(v) { const b = Buffer.alloc(4); b.writeInt32LE(v); this.parts.push(b); return this; }
    f32(v) { const b = Buffer.alloc(4); b.writeFloatLE(v); this.parts.push(b); return this; }
    raw(b) { this.parts.push(Buffer.from(b)); return this; }
    // Version, type 1, N cameras, one level with one triangle.
    header(cameras, major = 1, minor = 0) {
        this.u8(major).u8(minor).u8(1).u32(cameras);
        for (let i = 0; i < 16 * cameras; ++i) this.f32(i % 5 === 0 ? 1 : 0);
        return this.u8(1).u32(3).u32(0).u32(1).u32(2);
    }
    background() { return this.f32(0.1).f32(0.2).f32(0.3).f32(1); }
    done() { return Buffer.concat(this.parts); }
}

// A set header: format, width, height, compression, data type, then the depth plane's.
function set(b, format, w, h, compression, dataType, depth) {
    b.u8(format).u32(w).u32(h).u16(compression).u8(dataType);
    if (depth) b.u32(depth[0]).u32(depth[1]).u16(depth[2]).u8(depth[3]);
    return b;
}

const cases = [];
for (const file of sources) {
    const bytes = readFileSync(file);
    cases.push({ name: basename(file), bytes });
}
// Broken files made from the first source: cut at parts of its headers and its
// images, and one byte short.
const seed = cases[0].bytes;
for (const cut of [1, 2, 3, 7, 64, 200, Math.floor(seed.length / 2), seed.length - 17, seed.length - 1])
    if (cut > 0 && cut < seed.length) cases.push({ name: `${cases[0].name} cut at ${cut}`, bytes: seed.subarray(0, cut) });
cases.push({ name: `${cases[0].name} with 5 bytes more`, bytes: Buffer.concat([seed, Buffer.alloc(5)]) });

const built = [
    ['empty file', Buffer.alloc(0)],
    ['text', Buffer.from('hello, this is no light field\n')],
    ['version 2.0 (warns, reads)', set(new Bytes().header(2, 2, 0).i32(1), 1, 1, 1, 1, 2).raw([9, 9]).background().done()],
    ['version 1.1 with text-like first byte', set(new Bytes().header(2, 1, 1).i32(1), 3, 1, 1, 1, 2).raw([1, 2, 3, 4, 5, 6]).background().done()],
    ['first byte 200, cut short', new Bytes().header(2, 200, 0).done()],
    ['no image sets, negative count', new Bytes().header(2).i32(-5).background().done()],
    ['unknown format', set(new Bytes().header(2).i32(1), 9, 4, 4, 1, 2).background().done()],
    ['format unspecified', set(new Bytes().header(2).i32(1), 0, 4, 4, 1, 2).background().done()],
    ['unknown data type', set(new Bytes().header(2).i32(1), 3, 4, 4, 1, 7).background().done()],
    ['uncompressed with the compressed-only type', set(new Bytes().header(2).i32(1), 3, 4, 4, 1, 1).background().done()],
    ['DXT1 for luminance-alpha', set(new Bytes().header(2).i32(1), 5, 4, 4, 259, 1).background().done()],
    ['LATC1 for RGB', set(new Bytes().header(2).i32(1), 3, 4, 4, 257, 1).background().done()],
    ['LATC2 depth plane', set(new Bytes().header(2).i32(1), 35, 4, 4, 1, 2, [4, 4, 517, 1]).background().done()],
    ['5 × 5 DXT1: 32 bytes a camera', set(new Bytes().header(2).i32(1), 3, 5, 5, 259, 1).raw(Buffer.alloc(64, 7)).background().done()],
    ['5 × 5 DXT1 one byte short', set(new Bytes().header(2).i32(1), 3, 5, 5, 259, 1).raw(Buffer.alloc(63, 7)).background().done()],
    ['RGB and depth, two cameras', set(new Bytes().header(2).i32(1), 35, 2, 1, 1, 2, [2, 1, 1, 16]).raw(Buffer.alloc(2 * (6 + 8), 1)).background().done()],
    ['images of 2^31 × 2^31 pixels', set(new Bytes().header(2).i32(1), 7, 0x80000000, 0x80000000, 1, 17).background().done()],
    ['a size that wraps past 2^64', set(new Bytes().header(2).i32(1), 39, 0xffffffff, 0xffffffff, 1, 17, [0xffffffff, 0xffffffff, 1, 17]).background().done()],
    ['second set beyond the file', set(set(new Bytes().header(2).i32(2), 1, 1, 1, 1, 2).raw([1, 2]), 1, 100, 100, 1, 2).background().done()],
    ['a billion cameras', new Bytes().u8(1).u8(0).u8(1).u32(1e9).done()],
    ['a level of 4 billion indices', new Bytes().u8(1).u8(0).u8(1).u32(0).u8(1).u32(0xffffffff).done()],
    ['no background', new Bytes().header(2).i32(0).done()],
    ['empty images no more than the bytes', (() => {
        const b = new Bytes().header(64).i32(3);
        for (let i = 0; i < 3; ++i) set(b, 1, 0, 0, 1, 2);
        return b.background().done();
    })()],
    ['empty images more than the bytes', (() => {
        const b = new Bytes().header(64).i32(80);
        for (let i = 0; i < 80; ++i) set(b, 1, 0, 0, 1, 2);
        return b.background().done();
    })()],
];
for (const [name, bytes] of built) cases.push({ name, bytes });

const folder = mkdtempSync(join(tmpdir(), 'orbicon-reader-'));
let failures = 0;
try {
    cases.forEach((c, i) => {
        const path = join(folder, `case${i}.lfs`);
        writeFileSync(path, c.bytes);
        const run = spawnSync(lfkit, ['info', '--json', path], { encoding: 'utf8', env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
        const desktop = run.status === 0
            ? { ok: true, info: JSON.parse(run.stdout) }
            : { ok: false, reason: (/^lfkit info: .*?\.lfs: (.*)$/m.exec(run.stderr) || [null, run.stderr.trim()])[1] };
        let web;
        try {
            const lf = readLightField(new Uint8Array(c.bytes));
            // Every image decodes (what the page uploads).
            for (const s of lf.imageSets)
                for (let k = 0; k < Math.min(lf.cameraCount, 3); ++k) { decodeColor(s, k); decodeDepth(s, k); }
            web = { ok: true, lf };
        } catch (e) {
            web = { ok: false, reason: e.message };
        }
        const problems = [];
        if (desktop.ok !== web.ok)
            problems.push(`desktop ${desktop.ok ? 'reads it' : `refuses it: ${desktop.reason}`}, the page ${web.ok ? 'reads it' : `refuses it: ${web.reason}`}`);
        else if (!desktop.ok && desktop.reason !== web.reason)
            problems.push(`reasons differ: desktop "${desktop.reason}", page "${web.reason}"`);
        else if (desktop.ok) {
            const d = desktop.info, lf = web.lf;
            const same = (what, a, b) => { if (JSON.stringify(a) !== JSON.stringify(b)) problems.push(`${what}: desktop ${JSON.stringify(a)}, page ${JSON.stringify(b)}`); };
            same('version', d.version, [lf.versionMajor, lf.versionMinor]);
            same('cameras', d.cameraCount, lf.cameraCount);
            same('levels', d.levels.map(l => l.indexCount), lf.lods.map(l => l.indexCount));
            same('sets', d.imageSets.map(s => [s.format, s.width, s.height, s.compression, s.dataType, s.colorBytes, s.depthBytes ?? 0]),
                 lf.imageSets.map(s => [s.format, s.width, s.height, s.compression, s.dataType, s.colorBytes, s.depthBytes]));
            same('background', d.backgroundColor.map(v => +v.toFixed(6)), lf.backgroundColor.map(v => +v.toFixed(6)));
            const warned = /higher thatn version/.test(run.stderr);
            same('version warning', warned, lf.warnings.length > 0);
        }
        const verdict = desktop.ok ? 'reads' : `refused: ${desktop.reason}`;
        console.log(`${problems.length ? 'FAIL' : 'ok  '} ${c.name}: ${verdict}`);
        for (const p of problems) console.log(`       ${p}`);
        failures += problems.length ? 1 : 0;
    });
} finally {
    rmSync(folder, { recursive: true, force: true });
}
console.log(`${cases.length - failures} of ${cases.length} files with the same verdict`);
process.exit(failures ? 1 : 0);
