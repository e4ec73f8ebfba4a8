// What the ray caster's fragment stage reads to find a level's triangle for
// an eye ray and to skip empty space, built on the CPU as the desktop builds
// them (render/LevelWalkTable, lightfield/DepthPyramid): the triangle table
// (each drawn triangle's cameras and its neighbours across its edges), the start
// map (longitude × colatitude → a triangle near that direction) and the
// nearest-depth mip chain of a depth map.

export const kSeedWidth = 1024;
export const kSeedHeight = 512;
export const kTrianglesPerRow = 2048;

function cross(a, b) {
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
}
function dot(a, b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// `cameras`: the level's valid triangles as [c0, c1, c2]; `positions`: a
// camera's position by index. Returns { triangleCount, triangles (Float32Array,
// RGBA, 2 texels a triangle, kTrianglesPerRow a row), rows, seeds (Float32Array) }.
export function levelWalkTable(cameras, positions) {
    const edges = new Map();
    const key = (a, b) => a * 4294967296 + b;
    cameras.forEach((c, t) => {
        for (let k = 0; k < 3; ++k) edges.set(key(c[(k + 1) % 3], c[(k + 2) % 3]), t);
    });
    const neighbours = cameras.map(c => [0, 1, 2].map(k => {
        const across = edges.get(key(c[(k + 2) % 3], c[(k + 1) % 3]));
        return across === undefined ? -1 : across;
    }));
    const seeds = markSeeds(cameras, positions);
    fillUnmarkedSeeds(seeds);
    const rows = Math.max(1, Math.ceil(cameras.length / kTrianglesPerRow));
    const triangles = new Float32Array(rows * kTrianglesPerRow * 8).fill(-1);
    cameras.forEach((c, t) => {
        for (let k = 0; k < 3; ++k) {
            triangles[8 * t + k] = c[k];
            triangles[8 * t + 4 + k] = neighbours[t][k];
        }
    });
    return { triangleCount: cameras.length, triangles, rows, seeds };
}

function markSeeds(cameras, positions) {
    const seeds = new Float32Array(kSeedWidth * kSeedHeight).fill(-1);
    const kEdgePoints = 8;
    const north = [0, 0, 1], south = [0, 0, -1];
    const ring = new Float64Array(kSeedHeight), height = new Float64Array(kSeedHeight);
    for (let y = 0; y < kSeedHeight; ++y) {
        const colatitude = Math.PI * (y + 0.5) / kSeedHeight;
        ring[y] = Math.sin(colatitude);
        height[y] = Math.cos(colatitude);
    }
    const aroundX = new Float64Array(kSeedWidth), aroundY = new Float64Array(kSeedWidth);
    for (let x = 0; x < kSeedWidth; ++x) {
        const longitude = 2 * Math.PI * (x + 0.5) / kSeedWidth - Math.PI;
        aroundX[x] = Math.cos(longitude);
        aroundY[x] = Math.sin(longitude);
    }
    const longitudeOf = d => Math.atan2(d[1], d[0]);
    const colatitudeOf = d => Math.acos(Math.min(Math.max(d[2], -1), 1));
    cameras.forEach((c, t) => {
        const planes = [0, 1, 2].map(k => cross(positions[c[(k + 1) % 3]], positions[c[(k + 2) % 3]]));
        const holds = d => dot(d, planes[0]) >= 0 && dot(d, planes[1]) >= 0 && dot(d, planes[2]) >= 0;
        const points = [];
        for (let k = 0; k < 3; ++k) {
            const a = positions[c[k]], b = positions[c[(k + 1) % 3]];
            for (let i = 0; i < kEdgePoints; ++i) {
                const f = i / kEdgePoints;
                const p = [a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])];
                const length = Math.sqrt(dot(p, p));
                if (length > 0) points.push([p[0] / length, p[1] / length, p[2] / length]);
            }
        }
        if (!points.length) return;
        let top = Math.PI, bottom = 0, west = 0, east = 0, allLongitudes = false;
        const reference = longitudeOf(points[0]);
        for (const p of points) {
            top = Math.min(top, colatitudeOf(p));
            bottom = Math.max(bottom, colatitudeOf(p));
            allLongitudes = allLongitudes || Math.abs(p[2]) > 1 - 1e-9;
            let offset = longitudeOf(p) - reference;
            offset -= 2 * Math.PI * Math.round(offset / (2 * Math.PI));
            west = Math.min(west, offset);
            east = Math.max(east, offset);
        }
        if (holds(north)) { top = 0; allLongitudes = true; }
        if (holds(south)) { bottom = Math.PI; allLongitudes = true; }
        allLongitudes = allLongitudes || east - west > Math.PI;
        const y0 = Math.max(0, Math.floor(top / Math.PI * kSeedHeight) - 1);
        const y1 = Math.min(kSeedHeight - 1, Math.floor(bottom / Math.PI * kSeedHeight) + 1);
        const cell = 2 * Math.PI / kSeedWidth;
        const x0 = allLongitudes ? 0 : Math.floor((reference + west + Math.PI) / cell) - 1;
        const x1 = allLongitudes ? kSeedWidth - 1 : Math.floor((reference + east + Math.PI) / cell) + 1;
        for (let y = y0; y <= y1; ++y)
            for (let x = x0; x <= x1; ++x) {
                const column = ((x % kSeedWidth) + kSeedWidth) % kSeedWidth;
                const at = y * kSeedWidth + column;
                if (seeds[at] >= 0) continue;
                if (holds([ring[y] * aroundX[column], ring[y] * aroundY[column], height[y]])) seeds[at] = t;
            }
    });
    return seeds;
}

function fillUnmarkedSeeds(seeds) {
    const rowMarked = new Array(kSeedHeight).fill(false);
    for (let y = 0; y < kSeedHeight; ++y) {
        const row = seeds.subarray(y * kSeedWidth, (y + 1) * kSeedWidth);
        let last = -1;
        for (let x = 0; x < kSeedWidth; ++x) if (row[x] >= 0) last = row[x];
        if (last < 0) continue;
        rowMarked[y] = true;
        for (let x = 0; x < kSeedWidth; ++x) {
            if (row[x] < 0) row[x] = last;
            last = row[x];
        }
    }
    for (let y = 0; y < kSeedHeight; ++y) {
        if (rowMarked[y]) continue;
        let from = -1;
        for (let distance = 1; distance < kSeedHeight && from < 0; ++distance) {
            if (y - distance >= 0 && rowMarked[y - distance]) from = y - distance;
            else if (y + distance < kSeedHeight && rowMarked[y + distance]) from = y + distance;
        }
        for (let x = 0; x < kSeedWidth; ++x)
            seeds[y * kSeedWidth + x] = from < 0 ? 0 : seeds[from * kSeedWidth + x];
    }
}

// The number of levels of a chain down from width × height to 1 × 1.
export function pyramidLevelCount(width, height) {
    let levels = 1;
    for (let size = Math.max(width, height); size > 1; size = Math.floor(size / 2)) ++levels;
    return levels;
}

// The nearest-depth chain of one map (values a typed array, w × h): level L ≥ 1
// holds per texel the nearest depth under it and under its eight neighbours.
// Returns the levels [{ width, height, values }], level 0 the map itself.
export function depthPyramid(values, width, height) {
    const levels = [{ width, height, values }];
    const Kind = values.constructor;
    let plain = values, w = width, h = height;
    while (w > 1 || h > 1) {
        const nw = Math.max(1, w >> 1), nh = Math.max(1, h >> 1);
        const next = new Kind(nw * nh);
        for (let y = 0; y < nh; ++y) {
            const y0 = Math.floor(y * h / nh), y1 = Math.min(h - 1, Math.floor(((y + 1) * h + nh - 1) / nh) - 1);
            for (let x = 0; x < nw; ++x) {
                const x0 = Math.floor(x * w / nw), x1 = Math.min(w - 1, Math.floor(((x + 1) * w + nw - 1) / nw) - 1);
                let m = plain[y0 * w + x0];
                for (let yy = y0; yy <= y1; ++yy)
                    for (let xx = x0; xx <= x1; ++xx) m = Math.min(m, plain[yy * w + xx]);
                next[y * nw + x] = m;
            }
        }
        // Widened by a texel: a row pass, then a column pass.
        const across = new Kind(nw * nh), out = new Kind(nw * nh);
        for (let y = 0; y < nh; ++y)
            for (let x = 0; x < nw; ++x) {
                const r = y * nw;
                across[r + x] = Math.min(next[r + Math.max(x - 1, 0)], next[r + x], next[r + Math.min(x + 1, nw - 1)]);
            }
        for (let y = 0; y < nh; ++y)
            for (let x = 0; x < nw; ++x)
                out[y * nw + x] = Math.min(across[Math.max(y - 1, 0) * nw + x], across[y * nw + x],
                                           across[Math.min(y + 1, nh - 1) * nw + x]);
        levels.push({ width: nw, height: nh, values: out });
        plain = next;
        w = nw;
        h = nh;
    }
    return levels;
}
