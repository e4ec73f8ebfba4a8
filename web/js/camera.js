// The viewer's camera, as the desktop has it (framework/core: ViewCamera,
// CArcBall, CameraManipulator): the light field's bounding sphere (radius 1.1)
// seen from the distance at which it fills a 45° field of view, turned by an
// arcball, zoomed (1.5 at home) and panned. The same yaw, pitch, zoom and pan
// give the same matrices, and the same drags the same poses. Matrices are
// column-major arrays of 16 numbers, as WebGL takes them.

const kDegreesPerRadian = 57.29577951308232;
// The desktop's projection converts the field of view with this rounded figure.
const kProjectionDegreesPerRadian = 57.295;

export class Quaternion {
    constructor(w = 1, x = 0, y = 0, z = 0) {
        this.w = w; this.x = x; this.y = y; this.z = z;
    }
    static fromAxisAngle(angle, ax, ay, az) {
        const length = Math.hypot(ax, ay, az);
        if (length === 0) return new Quaternion();
        const s = Math.sin(angle / 2) / length;
        return new Quaternion(Math.cos(angle / 2), ax * s, ay * s, az * s);
    }
    times(b) {
        const a = this;
        return new Quaternion(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                              a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                              a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                              a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
    }
    normalized() {
        const n = Math.hypot(this.w, this.x, this.y, this.z);
        return n === 0 ? new Quaternion() : new Quaternion(this.w / n, this.x / n, this.y / n, this.z / n);
    }
    // The rotation matrix, rows of three.
    rows() {
        const { w, x, y, z } = this;
        return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]];
    }
}

function cross(a, b) {
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
}

// Shoemake's arcball in the desktop's half-angle form: the ball point under
// the pointer stays under it. Positions in [-1, 1], y up.
export class ArcBall {
    constructor() {
        this.rotation = new Quaternion();
        this.dragging = false;
    }
    static mapToSphere(x, y) {
        const r2 = x * x + y * y;
        if (r2 >= 1) {
            const r = Math.sqrt(r2);
            return [x / r, y / r, 0];
        }
        return [x, y, Math.sqrt(1 - r2)];
    }
    beginDrag(x, y) {
        this.dragging = true;
        this.dragStart = this.rotation;
        this.dragFrom = this.dragLast = ArcBall.mapToSphere(x, y);
    }
    drag(x, y) {
        if (!this.dragging) return;
        this.dragLast = ArcBall.mapToSphere(x, y);
        const a = this.dragFrom, b = this.dragLast, axis = cross(a, b);
        let step = new Quaternion(1 + a[0] * b[0] + a[1] * b[1] + a[2] * b[2], axis[0], axis[1], axis[2]);
        if (step.w < 1e-12 && Math.hypot(...axis) < 1e-12) step = new Quaternion(0, 0, 0, 1);
        this.rotation = step.normalized().times(this.dragStart).normalized();
    }
    endDrag() { this.dragging = false; }
    rotate(angle, axis) {
        if (Math.hypot(...axis) === 0) return;
        this.rotation = Quaternion.fromAxisAngle(angle, ...axis).times(this.rotation).normalized();
        this.restartDrag();
    }
    setRotation(q) {
        this.rotation = q.normalized();
        this.restartDrag();
    }
    restartDrag() {
        if (!this.dragging) return;
        this.dragStart = this.rotation;
        this.dragFrom = this.dragLast;
    }
}

export class ViewCamera {
    constructor() {
        this.sceneRadius = 1.1;
        this.fieldOfView = 45;
        this.viewDistance = this.sceneRadius / Math.sin(this.fieldOfView / kDegreesPerRadian * 0.5);
        this.homeZoom = 1.5;
        this.zoom = this.homeZoom;
        this.panX = 0;
        this.panY = 0;
        this.arcBall = new ArcBall();
    }
    // Yaw about the view's vertical axis, then pitch about its horizontal one.
    orbit(yawDegrees, pitchDegrees) {
        if (yawDegrees !== 0) this.arcBall.rotate(yawDegrees * Math.PI / 180, [0, 1, 0]);
        if (pitchDegrees !== 0) this.arcBall.rotate(pitchDegrees * Math.PI / 180, [1, 0, 0]);
    }
    projection(width, height) {
        const aspect = Math.max(width, 1) / Math.max(height, 1);
        const n = this.viewDistance - this.sceneRadius, f = this.viewDistance + this.sceneRadius;
        const t = Math.tan(this.fieldOfView / kProjectionDegreesPerRadian * 0.5) / this.zoom;
        let top, right;
        if (aspect > 1) {
            top = t * n;
            right = aspect * top;
        } else {
            right = t * n;
            top = right / aspect;
        }
        const p = new Array(16).fill(0);
        p[0] = n / right;
        p[5] = n / top;
        p[10] = -(f + n) / (f - n);
        p[11] = -1;
        p[14] = -2 * f * n / (f - n);
        return p;
    }
    // Translation by the pan and the distance times the object's rotation.
    modelView() {
        const r = this.arcBall.rotation.rows();
        const m = new Array(16).fill(0);
        for (let row = 0; row < 3; ++row)
            for (let col = 0; col < 3; ++col) m[4 * col + row] = r[row][col];
        m[12] = this.panX * this.sceneRadius / this.zoom;
        m[13] = this.panY * this.sceneRadius / this.zoom;
        m[14] = -this.viewDistance;
        m[15] = 1;
        return m;
    }
    // The eye in the light field's coordinates: Rᵀ (−t).
    eye() {
        const m = this.modelView(), t = [m[12], m[13], m[14]];
        return [0, 1, 2].map(c => -(m[4 * c] * t[0] + m[4 * c + 1] * t[1] + m[4 * c + 2] * t[2]));
    }
    pose() {
        const q = this.arcBall.rotation;
        return { rotation: [q.w, q.x, q.y, q.z], zoom: this.zoom, pan: [this.panX, this.panY] };
    }
}

export function multiply(a, b) {
    const out = new Array(16).fill(0);
    for (let c = 0; c < 4; ++c)
        for (let r = 0; r < 4; ++r)
            for (let k = 0; k < 4; ++k) out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return out;
}

export const kMinZoom = 0.05, kMaxZoom = 50;

// Pointer input to poses, as the desktop's CameraManipulator: positions are
// pixels of the viewport, y down. Rotate turns with the arcball, zoom by e per
// 100 pixels upwards, pan keeps the centre under the pointer; a wheel notch
// zooms by 10%.
export class CameraManipulator {
    constructor(camera) {
        this.camera = camera;
        this.width = 1;
        this.height = 1;
        this.grabbing = false;
    }
    setViewport(width, height) { this.width = width; this.height = height; }
    shorterSide() { return Math.max(Math.min(this.width, this.height), 1); }
    toBall(x, y) {
        const half = 0.5 * this.shorterSide();
        return [(x - 0.5 * this.width) / half, (0.5 * this.height - y) / half];
    }
    grabBegin(x, y, mode) {
        if (this.grabbing && this.mode === 'rotate') this.camera.arcBall.endDrag();
        this.mode = mode;
        this.grabbing = true;
        this.lastX = x;
        this.lastY = y;
        if (mode === 'rotate') this.camera.arcBall.beginDrag(...this.toBall(x, y));
    }
    grabUpdate(x, y) {
        if (!this.grabbing) return false;
        const dx = x - this.lastX, dy = y - this.lastY;
        this.lastX = x;
        this.lastY = y;
        const c = this.camera;
        if (this.mode === 'rotate') c.arcBall.drag(...this.toBall(x, y));
        else if (this.mode === 'zoom') c.zoom = clampZoom(c.zoom * Math.exp(-dy / 100));
        else {
            const half = 0.5 * this.shorterSide();
            const perPixel = c.viewDistance * Math.tan(c.fieldOfView / kDegreesPerRadian * 0.5) / (half * c.sceneRadius);
            c.panX += dx * perPixel;
            c.panY -= dy * perPixel;
        }
        return true;
    }
    grabEnd() {
        if (this.grabbing && this.mode === 'rotate') this.camera.arcBall.endDrag();
        this.grabbing = false;
    }
    scroll(notches) { this.camera.zoom = clampZoom(this.camera.zoom * Math.pow(1.1, notches)); }
    reset() {
        this.camera.arcBall = new ArcBall();
        this.camera.panX = this.camera.panY = 0;
        this.camera.zoom = this.camera.homeZoom;
    }
}

function clampZoom(z) {
    return Math.min(Math.max(z, kMinZoom), kMaxZoom);
}
