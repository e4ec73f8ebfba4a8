// The viewer page: opens a light field (the page's own, ?file=URL, or one
// dropped or chosen), ray casts it with WebGL2 and turns it with the pointer.
// The URL's hash sets the view (view-hash.js); the title ends in "— drawn"
// once the first complete picture at that view is on the canvas.
// window.orbicon exposes the pose and the timings to scripts and tests.
import { CameraManipulator, ViewCamera, multiply } from './camera.js';
import { LightFieldError, readLightField } from './lightfield-reader.js';
import { Renderer, RendererError, kDrawableLevels } from './renderer.js';
import { parseViewHash } from './view-hash.js';

const $ = id => document.getElementById(id);
const canvas = $('view');
let viewError = null; // a hash that is not understood: said instead of loading
const state = {
    name: '', renderer: null, camera: new ViewCamera(), view: parseViewHashSafe(), level: 'finest',
    drawn: false, frameMs: [], timings: {}, pending: false,
};
const manipulator = new CameraManipulator(state.camera);

function parseViewHashSafe() {
    try {
        return parseViewHash(location.hash);
    } catch (e) {
        viewError = `The URL's view is not understood: ${e.message}`;
        return parseViewHash('');
    }
}

function showError(text) {
    const box = $('error');
    box.textContent = text;
    box.hidden = false;
    $('progress').hidden = true;
    document.title = `Orbicon — error: ${text}`;
}

function formatBytes(n) {
    if (n < 1024) return `${n} bytes`;
    if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KiB`;
    return `${(n / 1048576).toFixed(1)} MiB`;
}

function showProgress(what, done, total) {
    $('progress').hidden = false;
    $('bar').style.width = total > 0 ? `${(100 * Math.min(done / total, 1)).toFixed(1)}%` : '0';
    $('bytes').textContent = total > 0 ? `${what} ${formatBytes(done)} of ${formatBytes(total)}` : `${what} ${formatBytes(done)}`;
}

// The canvas size in CSS pixels and in device pixels.
function layout() {
    const fixed = state.view.size;
    document.body.classList.toggle('fixed-size', !!fixed);
    document.body.classList.toggle('no-ui', !state.view.ui);
    const ratio = window.devicePixelRatio || 1;
    const [w, h] = fixed ? fixed : [window.innerWidth, window.innerHeight];
    if (fixed) {
        canvas.style.width = `${w}px`;
        canvas.style.height = `${h}px`;
    } else {
        canvas.style.width = canvas.style.height = '';
    }
    const pw = Math.max(1, Math.round(w * ratio)), ph = Math.max(1, Math.round(h * ratio));
    if (canvas.width !== pw || canvas.height !== ph) {
        canvas.width = pw;
        canvas.height = ph;
    }
    manipulator.setViewport(w, h);
    return { w, h };
}

// The camera the hash asks for, from the home pose: turned by yaw then pitch,
// then zoom and pan, as orbicon's --yaw, --pitch, --zoom and --pan.
function applyView() {
    const camera = new ViewCamera();
    camera.orbit(state.view.yaw, state.view.pitch);
    if (state.view.zoom !== null) camera.zoom = state.view.zoom;
    [camera.panX, camera.panY] = state.view.pan;
    state.camera = manipulator.camera = camera;
    if (state.view.level !== null) state.level = String(state.view.level);
    $('level').value = state.level;
    state.drawn = false;
    if (state.renderer) document.title = `${state.name} — drawing`;
}

// The level drawn: the finest drawable, a fixed one, or the coarsest whose
// typical triangle edge stays within 32 pixels at the centre (as the desktop's).
function levelDrawn(width, height) {
    const r = state.renderer, count = r ? r.levelCount() : 0;
    if (!count) return 0;
    if (state.level === 'finest') return count - 1;
    if (state.level !== 'auto') return Math.min(Math.max(+state.level, 0), count - 1);
    const mv = state.camera.modelView(), pr = state.camera.projection(width, height);
    const centre = [mv[12], mv[13], mv[14], 1];
    const project = p => [0, 1, 2, 3].map(r => pr[r] * p[0] + pr[4 + r] * p[1] + pr[8 + r] * p[2] + pr[12 + r] * p[3]);
    for (let i = 0; i < count; ++i) {
        const a = project(centre), b = project([centre[0] + state.edges[i], centre[1], centre[2], 1]);
        const pixels = a[3] > 0 && b[3] > 0 ? Math.abs(b[0] / b[3] - a[0] / a[3]) * 0.5 * width : 0;
        if (pixels <= 32) return i;
    }
    return count - 1;
}

function typicalEdges(lf) {
    return lf.lods.map(lod => {
        let sum = 0, count = 0;
        for (const t of lod.validTriangles)
            for (let k = 0; k < 3; ++k) {
                const a = lod.indices[3 * t + k], b = lod.indices[3 * t + (k + 1) % 3], m = lf.cameras;
                sum += Math.hypot(m[16 * a + 2] - m[16 * b + 2], m[16 * a + 6] - m[16 * b + 6], m[16 * a + 10] - m[16 * b + 10]);
                ++count;
            }
        return count ? sum / count : 0;
    });
}

// Draws one frame and waits for the GL to finish it; the time in milliseconds.
function drawFrame() {
    const { w, h } = layout();
    const gl = state.gl, level = levelDrawn(w, h);
    const t0 = performance.now();
    state.renderer.draw(state.camera, level, canvas.width, canvas.height, multiply);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4)); // waits for the frame
    const ms = performance.now() - t0;
    state.levelDrawn = level;
    return ms;
}

function poseText() {
    const p = state.camera.pose();
    return `rotation ${p.rotation.map(v => v.toFixed(4)).join(',')} zoom ${p.zoom.toFixed(3)} pan ${p.pan.map(v => v.toFixed(3)).join(',')}`;
}

function redraw() {
    if (state.pending || !state.renderer) return;
    state.pending = true;
    requestAnimationFrame(() => {
        state.pending = false;
        const ms = drawFrame();
        state.frameMs.push(ms);
        $('status').textContent = `level ${state.levelDrawn} · ${ms.toFixed(1)} ms`;
        if (!state.drawn) {
            state.drawn = true;
            state.timings.firstFrameMs = performance.now() - state.timings.start;
            document.title = `${state.name} — drawn`;
        }
    });
}

async function fetchWithProgress(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const total = Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    // One buffer of the announced size when there is one, else the chunks joined.
    let buffer = total ? new Uint8Array(total) : null, chunks = [], done = 0;
    for (;;) {
        const { done: end, value } = await reader.read();
        if (end) break;
        if (buffer && done + value.length <= total) buffer.set(value, done);
        else chunks.push(value);
        done += value.length;
        showProgress('loading', done, total);
    }
    if (buffer && done === total) return buffer;
    const all = new Uint8Array(done);
    let at = 0;
    if (buffer) { all.set(buffer.subarray(0, Math.min(done, total))); at = Math.min(done, total); }
    for (const c of chunks) { all.set(c, at); at += c.length; }
    return all;
}

async function open(name, getBytes) {
    $('error').hidden = true;
    state.name = name;
    state.drawn = false;
    $('name').textContent = name;
    document.title = `${name} — loading`;
    state.timings = { start: performance.now() };
    try {
        const bytes = await getBytes();
        state.timings.fetchMs = performance.now() - state.timings.start;
        showProgress('reading', bytes.length, bytes.length);
        const lf = readLightField(bytes);
        for (const w of lf.warnings) console.warn(`${name}: ${w}`);
        state.timings.readMs = performance.now() - state.timings.start - state.timings.fetchMs;
        state.timings.bytes = bytes.length;
        if (!state.gl) throw new RendererError('this browser has no WebGL2, which the viewer needs');
        if (!state.renderer) state.renderer = new Renderer(state.gl);
        await state.renderer.load(lf, 0, (done, total) => showProgress('preparing cameras', done, total));
        state.edges = typicalEdges(lf);
        const select = $('level');
        while (select.options.length > 2) select.remove(2);
        for (let i = 0; i < state.renderer.levelCount(); ++i) select.add(new Option(`${i}`, `${i}`));
        if (state.view.level !== null && state.view.level !== 'auto' && state.view.level >= state.renderer.levelCount())
            throw new Error(`level ${state.view.level}: the light field has levels 0 to ${state.renderer.levelCount() - 1}`);
        applyView();
        state.timings.uploadMs = performance.now() - state.timings.start - state.timings.fetchMs - state.timings.readMs;
        $('progress').hidden = true;
        redraw();
    } catch (e) {
        if (e instanceof RangeError || /memory/i.test(String(e.message)))
            showError(`${name}: out of memory: ${e.message}`);
        else if (e instanceof LightFieldError) showError(`${name}: ${e.message}`);
        else showError(`${name}: ${e.message}`);
        console.error(e);
    }
}

function startGL() {
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: true, preserveDrawingBuffer: true });
    if (!gl) return null;
    canvas.addEventListener('webglcontextlost', event => {
        event.preventDefault();
        showError('The graphics context was lost (out of memory on the graphics card?). Reload the page.');
    });
    return gl;
}

// Pointer input: left drag turns, right drag zooms, middle drag pans; two
// touches pinch to zoom and move together to pan.
const touches = new Map();
function localPoint(event) {
    const r = canvas.getBoundingClientRect();
    return [Math.round(event.clientX - r.left), Math.round(event.clientY - r.top)];
}
canvas.addEventListener('contextmenu', event => event.preventDefault());
canvas.addEventListener('pointerdown', event => {
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    const [x, y] = localPoint(event);
    if (event.pointerType === 'touch') {
        touches.set(event.pointerId, [x, y]);
        if (touches.size === 1) manipulator.grabBegin(x, y, 'rotate');
        else if (touches.size === 2) {
            manipulator.grabEnd();
            state.pinch = pinchOf();
        }
        return;
    }
    manipulator.grabBegin(x, y, event.button === 1 ? 'pan' : event.button === 2 ? 'zoom' : 'rotate');
});
function pinchOf() {
    const [a, b] = [...touches.values()];
    return { distance: Math.hypot(a[0] - b[0], a[1] - b[1]), centre: [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2] };
}
canvas.addEventListener('pointermove', event => {
    const [x, y] = localPoint(event);
    if (event.pointerType === 'touch' && touches.has(event.pointerId)) {
        touches.set(event.pointerId, [x, y]);
        if (touches.size === 2 && state.pinch) {
            const now = pinchOf(), before = state.pinch;
            if (before.distance > 0 && now.distance > 0) manipulator.scroll(Math.log(now.distance / before.distance) / Math.log(1.1));
            manipulator.grabBegin(Math.round(before.centre[0]), Math.round(before.centre[1]), 'pan');
            manipulator.grabUpdate(Math.round(now.centre[0]), Math.round(now.centre[1]));
            manipulator.grabEnd();
            state.pinch = now;
            redraw();
            return;
        }
    }
    if (manipulator.grabUpdate(x, y)) redraw();
});
function pointerEnd(event) {
    if (event.pointerType === 'touch') {
        touches.delete(event.pointerId);
        state.pinch = null;
        if (touches.size === 1) {
            const [p] = touches.values();
            manipulator.grabBegin(p[0], p[1], 'rotate');
            return;
        }
    }
    manipulator.grabEnd();
}
canvas.addEventListener('pointerup', pointerEnd);
canvas.addEventListener('pointercancel', pointerEnd);
canvas.addEventListener('wheel', event => {
    event.preventDefault();
    const perNotch = event.deltaMode === 1 ? 3 : event.deltaMode === 2 ? 1 : 100;
    manipulator.scroll(-event.deltaY / perNotch);
    redraw();
}, { passive: false });
canvas.addEventListener('keydown', event => {
    const turns = { ArrowLeft: [-15, 0], ArrowRight: [15, 0], ArrowUp: [0, -15], ArrowDown: [0, 15] };
    if (turns[event.key]) state.camera.orbit(...turns[event.key]);
    else if (event.key === '+' || event.key === '=') manipulator.scroll(1);
    else if (event.key === '-') manipulator.scroll(-1);
    else if (event.key === 'r' || event.key === 'R' || event.key === 'Home') manipulator.reset();
    else return;
    event.preventDefault();
    redraw();
});
$('reset').addEventListener('click', () => { manipulator.reset(); redraw(); });
$('level').addEventListener('change', event => { state.level = event.target.value; redraw(); });
$('open').addEventListener('change', event => {
    const file = event.target.files[0];
    if (file) open(file.name, () => readFileWithProgress(file));
});
window.addEventListener('dragover', event => { event.preventDefault(); document.body.classList.add('dragging'); });
window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
window.addEventListener('drop', event => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (file) open(file.name, () => readFileWithProgress(file));
});
window.addEventListener('resize', redraw);
window.addEventListener('hashchange', () => {
    try {
        state.view = parseViewHash(location.hash);
        $('error').hidden = true;
    } catch (e) {
        showError(`The URL's view is not understood: ${e.message}`);
        return;
    }
    applyView();
    redraw();
});

async function readFileWithProgress(file) {
    const reader = file.stream().getReader(), bytes = new Uint8Array(file.size);
    let done = 0;
    for (;;) {
        const { done: end, value } = await reader.read();
        if (end) break;
        bytes.set(value.subarray(0, Math.max(0, Math.min(value.length, file.size - done))), done);
        done += value.length;
        showProgress('reading', done, file.size);
    }
    return bytes;
}

// For scripts and tests: the pose, the view, the timings and a benchmark.
window.orbicon = {
    pose: () => state.camera.pose(),
    poseText,
    levelDrawn: () => state.levelDrawn,
    timings: () => ({ ...state.timings }),
    frameTimes: () => state.frameMs.slice(),
    // Draws `frames` frames at the current view, each waited for; their times in ms.
    benchmark(frames) {
        const times = [];
        for (let i = 0; i < frames; ++i) times.push(drawFrame());
        return times;
    },
};

state.gl = startGL();
layout();
applyView();
const fileParameter = new URLSearchParams(location.search).get('file');
const ownFile = document.querySelector('meta[name="orbicon-light-field"]')?.content;
if (viewError) {
    showError(viewError);
} else if (!state.gl) {
    showError('This browser offers no WebGL2, which the viewer needs (try a current Firefox, Chrome or Safari, with hardware acceleration on).');
} else if (fileParameter || ownFile) {
    const url = new URL(fileParameter || ownFile, location.href);
    if (url.protocol !== 'http:' && url.protocol !== 'https:' && url.protocol !== 'blob:')
        showError(`?file= must name an http(s) address, not ${url.protocol}`);
    else open(decodeURIComponent(url.pathname.split('/').pop()) || 'light field', () => fetchWithProgress(url.href));
}
