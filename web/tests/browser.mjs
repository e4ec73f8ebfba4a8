// Headless Chromium (Debian's /usr/bin/chromium, its software WebGL through
// SwiftShader) driven over the DevTools protocol on a pipe, and a static file
// server on 127.0.0.1: what the web tests and the benchmark share. No npm.
import { spawn } from 'node:child_process';
import { createReadStream, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
                 '.css': 'text/css', '.lfs': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json' };

// Serves the files under each mounted folder ({ '/': dir, '/data/': dir2 }); on a free port.
export async function serveFolders(mounts) {
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        const prefix = Object.keys(mounts).filter(p => path.startsWith(p)).sort((a, b) => b.length - a.length)[0];
        if (prefix === undefined) return response.writeHead(404).end();
        const root = resolve(mounts[prefix]);
        let file = normalize(join(root, path.slice(prefix.length)));
        if (file !== root && !file.startsWith(root + sep)) return response.writeHead(403).end();
        try {
            if (statSync(file).isDirectory()) file = join(file, 'index.html');
            const size = statSync(file).size;
            response.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                                      'Content-Length': size, 'Cache-Control': 'no-store' });
            createReadStream(file).pipe(response);
        } catch {
            response.writeHead(404).end();
        }
    });
    await new Promise(done => server.listen(0, '127.0.0.1', done));
    return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise(done => server.close(done)) };
}

export function chromiumPath() {
    return process.env.CHROMIUM || '/usr/bin/chromium';
}

// One headless Chromium with one page. `send(method, params)` speaks the
// protocol to the page's session.
export async function launchBrowser({ width = 800, height = 600 } = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'orbicon-chromium-'));
    const args = ['--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
                  '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-gpu-sandbox', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
                  '--disable-features=Translate,MediaRouter', '--hide-scrollbars', '--mute-audio', 'about:blank'];
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    // Headless needs no display. The huge-page malloc that scripts/with-display
    // asks glibc for (for Mesa) leaves Chromium's GPU process without WebGL.
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    delete env.GLIBC_TUNABLES;
    const child = spawn(chromiumPath(), args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], env });
    let stderr = '';
    child.stderr.on('data', d => { stderr += d; });
    const toBrowser = child.stdio[3], fromBrowser = child.stdio[4];
    let nextId = 1, buffered = '';
    const waiting = new Map(), listeners = [];
    fromBrowser.on('data', chunk => {
        buffered += chunk.toString('utf8');
        let end;
        while ((end = buffered.indexOf('\0')) >= 0) {
            const message = JSON.parse(buffered.slice(0, end));
            buffered = buffered.slice(end + 1);
            if (message.id && waiting.has(message.id)) {
                const { resolve: ok, reject } = waiting.get(message.id);
                waiting.delete(message.id);
                if (message.error) reject(new Error(`${message.error.message} ${message.error.data || ''}`));
                else ok(message.result);
            } else if (message.method) {
                for (const l of listeners) l(message);
            }
        }
    });
    const exited = new Promise(done => child.on('exit', done));
    const call = (method, params = {}, sessionId) => new Promise((ok, reject) => {
        const id = nextId++;
        waiting.set(id, { resolve: ok, reject });
        toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });
    const failed = exited.then(code => { throw new Error(`chromium exited (${code}): ${stderr.slice(-2000)}`); });
    const guard = p => Promise.race([p, failed]);
    const { targetInfos } = await guard(call('Target.getTargets'));
    const page = targetInfos.find(t => t.type === 'page');
    const { sessionId } = await guard(call('Target.attachToTarget', { targetId: page.targetId, flatten: true }));
    const send = (method, params) => guard(call(method, params, sessionId));
    const consoleLines = [];
    listeners.push(m => {
        if (m.method === 'Runtime.consoleAPICalled')
            consoleLines.push(m.params.args.map(a => a.value ?? a.description).join(' '));
        if (m.method === 'Runtime.exceptionThrown') consoleLines.push(`exception: ${JSON.stringify(m.params.exceptionDetails)}`);
    });
    await send('Page.enable');
    await send('Runtime.enable');
    await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
    return {
        send,
        consoleLines,
        async evaluate(expression) {
            const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
            if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
            return r.result.value;
        },
        async goto(url) {
            await send('Page.navigate', { url });
        },
        // Waits until the title matches `pattern`; returns the title. A title
        // saying "error" ends the wait with that error.
        async waitForTitle(pattern, seconds = 120) {
            const until = Date.now() + 1000 * seconds;
            for (;;) {
                const title = await this.evaluate('document.title');
                if (pattern.test(title)) return title;
                if (/— error:/.test(title)) throw new Error(title);
                if (Date.now() > until) throw new Error(`no title like ${pattern} after ${seconds} s (last: ${title})`);
                await new Promise(done => setTimeout(done, 100));
            }
        },
        // A PNG of the page's top-left width × height.
        async screenshot(w, h) {
            const { data } = await send('Page.captureScreenshot',
                                        { format: 'png', clip: { x: 0, y: 0, width: w, height: h, scale: 1 } });
            return Buffer.from(data, 'base64');
        },
        async mouse(type, x, y, button = 'left', buttons = 1) {
            await send('Input.dispatchMouseEvent', { type, x, y, button, buttons, clickCount: 1 });
        },
        async close() {
            try { await call('Browser.close'); } catch { /* already gone */ }
            const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
            await exited;
            clearTimeout(timer);
            rmSync(profile, { recursive: true, force: true });
        },
    };
}
