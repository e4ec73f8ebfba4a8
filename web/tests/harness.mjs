// What the web tests share besides the browser: their options, running the
// desktop programs, comparing pictures with lfkit compare, and the page at a view.
import { execFileSync } from 'node:child_process';

export function options(names) {
    const args = process.argv.slice(2), out = {};
    for (let i = 0; i < args.length; i += 2) {
        const name = args[i].replace(/^--/, '');
        if (!names.includes(name) || i + 1 >= args.length) {
            console.error(`usage: node ${process.argv[1]} ${names.map(n => `--${n} VALUE`).join(' ')}`);
            process.exit(2);
        }
        out[name] = args[i + 1];
    }
    for (const n of names) if (!(n in out)) { console.error(`missing --${n}`); process.exit(2); }
    return out;
}

export function run(program, args) {
    return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
                                         env: { ...process.env, LIBGL_ALWAYS_SOFTWARE: process.env.LIBGL_ALWAYS_SOFTWARE || '1' } });
}

// PSNR in dB of two pictures, by lfkit compare.
export function psnr(lfkit, a, b) {
    let text;
    try {
        text = run(lfkit, ['compare', a, b]);
    } catch (e) {
        text = `${e.stdout || ''}${e.stderr || ''}`; // compare exits 1 below its threshold
    }
    const m = /PSNR (inf|[\d.]+) dB/.exec(text);
    if (!m) throw new Error(`lfkit compare ${a} ${b}: ${text}`);
    return m[1] === 'inf' ? Infinity : Number(m[1]);
}

// Opens the page fresh at `url` and waits for the first complete picture.
export async function showPage(browser, url) {
    await browser.goto('about:blank');
    await browser.goto(url);
    return browser.waitForTitle(/— drawn$/);
}
