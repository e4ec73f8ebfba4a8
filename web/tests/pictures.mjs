// The exported page's pictures against orbicon --render at the same views:
// the light field as exported and as made smaller (--size, DXT1 colour, byte
// depth), several poses, sizes and levels, each within PSNR 35 dB; and the
// page's errors for files that are no light field. Pictures are left in --out.
import { mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, serveFolders } from './browser.mjs';
import { options, psnr, run, showPage } from './harness.mjs';

const o = options(['lfkit', 'orbicon', 'drag-pose', 'light-field', 'out']);
rmSync(o.out, { recursive: true, force: true });
mkdirSync(o.out, { recursive: true });
const kMinPsnr = 35;

// The exports: as the file is, and made smaller.
const full = join(o.out, 'site'), small = join(o.out, 'small');
console.log(run(o.lfkit, ['export', o['light-field'], '--format', 'web', '-o', full]).trim());
console.log(run(o.lfkit, ['export', o['light-field'], '--format', 'web', '--size', '64', '--color', 'dxt1',
                          '--depth-bits', '8', '-o', small]).trim());
const fullBytes = statSync(join(full, 'lightfield.lfs')).size, smallBytes = statSync(join(small, 'lightfield.lfs')).size;
console.log(`light field ${fullBytes} bytes, smaller export ${smallBytes} bytes (${(fullBytes / smallBytes).toFixed(1)}×)`);
let failures = 0;
if (!(smallBytes * 8 < fullBytes)) {
    console.log(`FAIL the smaller export is not an eighth of the light field`);
    ++failures;
}
writeFileSync(join(o.out, 'not-a-light-field.lfs'), 'hello\n');

const views = [
    { name: 'front', site: full, yaw: 30, pitch: 15, size: [256, 256] },
    { name: 'close', site: full, yaw: -120, pitch: 12, zoom: 2.2, pan: [0, 0.35], size: [256, 256] },
    { name: 'below-wide', site: full, yaw: 200, pitch: -40, zoom: 0.8, size: [320, 200] },
    { name: 'tall-level0', site: full, yaw: 75, pitch: 60, size: [180, 300], level: 0 },
    { name: 'small-export', site: small, yaw: 30, pitch: 15, size: [256, 256] },
];

const server = await serveFolders({ '/': o.out });
const browser = await launchBrowser({ width: 400, height: 400 });
try {
    for (const v of views) {
        const [w, h] = v.size;
        const hash = [`yaw=${v.yaw}`, `pitch=${v.pitch}`, v.zoom !== undefined ? `zoom=${v.zoom}` : '',
                      v.pan ? `pan=${v.pan.join(',')}` : '', `size=${w}x${h}`,
                      v.level !== undefined ? `level=${v.level}` : '', 'ui=0'].filter(Boolean).join('&');
        const site = v.site === full ? 'site' : 'small';
        await showPage(browser, `${server.url}/${site}/index.html#${hash}`);
        const page = join(o.out, `${v.name}-page.png`), desktop = join(o.out, `${v.name}-desktop.png`);
        writeFileSync(page, await browser.screenshot(w, h));
        const args = ['--render', desktop, '--size', `${w}x${h}`, '--yaw', `${v.yaw}`, '--pitch', `${v.pitch}`];
        if (v.zoom !== undefined) args.push('--zoom', `${v.zoom}`);
        if (v.pan) args.push('--pan', v.pan.join(','));
        if (v.level !== undefined) args.push('--level', `${v.level}`);
        run(o.orbicon, [...args, join(v.site, 'lightfield.lfs')]);
        const db = psnr(o.lfkit, page, desktop);
        const ok = db >= kMinPsnr;
        failures += ok ? 0 : 1;
        console.log(`${ok ? 'ok  ' : 'FAIL'} ${v.name} #${hash}: PSNR ${db.toFixed(2)} dB (at least ${kMinPsnr})`);
    }

    // Errors are said in the page.
    const errors = [
        ['not-a-light-field.lfs', /not-a-light-field\.lfs: not a light field file/],
        ['missing.lfs', /404/],
    ];
    for (const [file, expected] of errors) {
        await browser.goto('about:blank');
        await browser.goto(`${server.url}/site/index.html?file=/${file}`);
        let title;
        try {
            await browser.waitForTitle(/— drawn$/, 20);
            title = 'drawn';
        } catch (e) {
            title = e.message;
        }
        const shown = await browser.evaluate("document.getElementById('error').hidden ? '' : document.getElementById('error').textContent");
        const ok = expected.test(title) && expected.test(shown);
        failures += ok ? 0 : 1;
        console.log(`${ok ? 'ok  ' : 'FAIL'} ${file}: the page says "${shown}"`);
    }
    const badView = `${server.url}/site/index.html#zoom=500`;
    await browser.goto('about:blank');
    await browser.goto(badView);
    await new Promise(done => setTimeout(done, 500));
    const said = await browser.evaluate("document.getElementById('error').textContent");
    const ok = /zoom: expects a number from 0.05 to 50/.test(said);
    failures += ok ? 0 : 1;
    console.log(`${ok ? 'ok  ' : 'FAIL'} #zoom=500: the page says "${said}"`);
} finally {
    if (failures) console.log(browser.consoleLines.join('\n'));
    await browser.close();
    await server.close();
}
process.exit(failures ? 1 : 0);
