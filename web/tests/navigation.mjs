// Navigation: mouse input sent to the page through the browser (left drag to
// turn, right drag to zoom, middle drag to pan, the wheel) gives the pose the
// desktop's CameraManipulator gives for the same input (drag_pose), and the
// picture after it equals orbicon --render --camera-in of that pose.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, serveFolders } from './browser.mjs';
import { options, psnr, run, showPage } from './harness.mjs';

const o = options(['lfkit', 'orbicon', 'drag-pose', 'light-field', 'out']);
rmSync(o.out, { recursive: true, force: true });
mkdirSync(o.out, { recursive: true });
const site = join(o.out, 'site');
run(o.lfkit, ['export', o['light-field'], '--format', 'web', '-o', site]);

const [w, h] = [320, 240], yaw = 20, pitch = 10;
// Grabs as drag_pose takes them; each point a pointer position in the canvas.
const grabs = [
    ['rotate', [[160, 120], [175, 124], [196, 131], [230, 150], [262, 171]]],
    ['rotate', [[40, 200], [60, 150], [90, 90], [300, 20]]], // from near the rim, out past it
    ['zoom', [[100, 100], [100, 90], [100, 70]]],
    ['pan', [[150, 150], [162, 146], [181, 139]]],
    ['wheel', 2],
];
const buttons = { rotate: ['left', 1], zoom: ['right', 2], pan: ['middle', 4] };

let failures = 0;
const server = await serveFolders({ '/': site });
const browser = await launchBrowser({ width: 400, height: 300 });
try {
    await showPage(browser, `${server.url}/index.html#yaw=${yaw}&pitch=${pitch}&size=${w}x${h}&ui=0`);
    for (const [mode, points] of grabs) {
        if (mode === 'wheel') {
            await browser.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: 160, y: 120, deltaX: 0, deltaY: -100 * points });
            continue;
        }
        const [button, mask] = buttons[mode];
        await browser.mouse('mousePressed', ...points[0], button, mask);
        for (const p of points.slice(1)) await browser.mouse('mouseMoved', ...p, button, mask);
        await browser.mouse('mouseReleased', ...points[points.length - 1], button, 0);
    }
    await browser.evaluate('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))');
    await browser.waitForTitle(/— drawn$/);
    const page = await browser.evaluate('orbicon.pose()');
    const camera = join(o.out, 'camera.json');
    const ops = grabs.map(([mode, points]) => mode === 'wheel' ? `wheel:${points}` : `${mode}:${points.map(p => p.join(',')).join(':')}`);
    const desktop = JSON.parse(run(o['drag-pose'], [`${w}`, `${h}`, `${yaw}`, `${pitch}`, camera, ...ops]));
    // q and −q are the same rotation.
    const sign = Math.sign(page.rotation.map((v, k) => v * desktop.rotation[k]).reduce((a, b) => a + b)) || 1;
    const differences = [...page.rotation.map((v, k) => v * sign - desktop.rotation[k]),
                         page.zoom - desktop.zoom, ...page.pan.map((v, k) => v - desktop.pan[k])];
    const largest = Math.max(...differences.map(Math.abs));
    const same = largest < 1e-9;
    failures += same ? 0 : 1;
    console.log(`${same ? 'ok  ' : 'FAIL'} pose after the drags: page ${JSON.stringify(page)}, desktop ${JSON.stringify(desktop)} (largest difference ${largest.toExponential(2)})`);
    const moved = Math.abs(desktop.zoom - 1.5) > 0.1 && Math.hypot(...desktop.pan) > 0.05;
    failures += moved ? 0 : 1;
    console.log(`${moved ? 'ok  ' : 'FAIL'} the input zoomed and panned the view`);

    const pagePicture = join(o.out, 'dragged-page.png'), desktopPicture = join(o.out, 'dragged-desktop.png');
    writeFileSync(pagePicture, await browser.screenshot(w, h));
    run(o.orbicon, ['--render', desktopPicture, '--size', `${w}x${h}`, '--camera-in', camera, join(site, 'lightfield.lfs')]);
    const db = psnr(o.lfkit, pagePicture, desktopPicture);
    failures += db >= 35 ? 0 : 1;
    console.log(`${db >= 35 ? 'ok  ' : 'FAIL'} picture after the drags against orbicon --camera-in: PSNR ${db.toFixed(2)} dB`);
} finally {
    if (failures) console.log(browser.consoleLines.join('\n'));
    await browser.close();
    await server.close();
}
process.exit(failures ? 1 : 0);
