// The web page against the desktop viewer on the same light field and machine
// (both software GL here: SwiftShader in Chromium, llvmpipe for orbicon): the
// frame time at the same view (page: each frame drawn and waited for;
// orbicon --benchmark), and the page's load time against fetching the file's
// bytes in the same browser. Rounds interleave the two; medians and spreads.
//   scripts/with-display node bench/web-vs-desktop.mjs [LF.lfs] [--frames N] [--rounds R] [--size WxH]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, serveFolders } from '../web/tests/browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
    const i = args.indexOf(`--${name}`);
    return i >= 0 ? args.splice(i, 2)[1] : fallback;
};
const frames = +option('frames', 30), rounds = +option('rounds', 3), size = option('size', '512x512');
const build = option('build', join(root, 'build'));
const lightField = resolve(args[0] || join(build, 'demo/demo.lfs'));
const lfkit = join(build, 'tools/lfkit/lfkit'), orbicon = join(build, 'app/orbicon');
const [w, h] = size.split('x').map(Number);

const median = v => { const s = [...v].sort((a, b) => a - b); return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const spread = v => `${Math.min(...v).toFixed(1)}–${Math.max(...v).toFixed(1)}`;

const folder = mkdtempSync(join(tmpdir(), 'orbicon-web-bench-'));
execFileSync(lfkit, ['export', lightField, '--format', 'web', '-o', join(folder, 'site')], { stdio: 'ignore' });
const server = await serveFolders({ '/': join(folder, 'site') });
const browser = await launchBrowser({ width: w + 20, height: h + 20 });
const page = { frame: [], load: [], fetch: [], read: [], upload: [], first: [] }, desktop = { frame: [], load: [] };
try {
    for (let r = 0; r < rounds; ++r) {
        await browser.goto('about:blank');
        await browser.goto(`${server.url}/index.html#yaw=30&pitch=15&size=${size}&ui=0`);
        await browser.waitForTitle(/— drawn$/, 600);
        const t = await browser.evaluate('orbicon.timings()');
        page.fetch.push(t.fetchMs);
        page.read.push(t.readMs);
        page.upload.push(t.uploadMs);
        page.first.push(t.firstFrameMs);
        // The bytes alone, fetched again by the same page.
        page.load.push(await browser.evaluate(`(async () => { const t0 = performance.now();
            await (await fetch('lightfield.lfs', { cache: 'no-store' })).arrayBuffer(); return performance.now() - t0; })()`));
        page.frame.push(median(await browser.evaluate(`orbicon.benchmark(${frames})`)));

        const out = execFileSync(orbicon, ['--benchmark', `${frames}`, '--size', size, '--yaw', '30', '--pitch', '15', lightField],
                                 { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, LIBGL_ALWAYS_SOFTWARE: '1' } });
        desktop.frame.push(+/frame time median ([\d.]+) ms/.exec(out)[1]);
        desktop.load.push(+/load time ([\d.]+) ms/.exec(out)[1]);
    }
} finally {
    await browser.close();
    await server.close();
    rmSync(folder, { recursive: true, force: true });
}
console.log(`${lightField}, ${size}, ${frames} frames × ${rounds} rounds (medians, spread over rounds)`);
console.log(`frame time   page ${median(page.frame).toFixed(1)} ms (${spread(page.frame)})   orbicon ${median(desktop.frame).toFixed(1)} ms (${spread(desktop.frame)})   page/orbicon ${(median(page.frame) / median(desktop.frame)).toFixed(2)}`);
console.log(`page load    to first picture ${median(page.first).toFixed(0)} ms (${spread(page.first)}): fetch ${median(page.fetch).toFixed(0)}, read ${median(page.read).toFixed(0)}, textures ${median(page.upload).toFixed(0)} ms`);
console.log(`bytes alone  fetch ${median(page.load).toFixed(0)} ms (${spread(page.load)})   first picture / fetch ${(median(page.first) / median(page.load)).toFixed(1)}`);
console.log(`orbicon load ${median(desktop.load).toFixed(0)} ms (${spread(desktop.load)})`);
