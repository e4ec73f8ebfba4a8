// The WebGL2 ray caster: a light field's image set as two array textures
// (colour; depth with its nearest-depth mip chain), the camera table, and per
// level the triangle table and start map; a level is one draw of a shell around
// the ball that holds the object, as on the desktop.
import { decodeColor, decodeDepth } from './image-decoding.js';
import { cameraPosition } from './lightfield-reader.js';
import { depthPyramid, kSeedHeight, kSeedWidth, kTrianglesPerRow, levelWalkTable, pyramidLevelCount } from './level-tables.js';
import { fragmentSource, vertexSource } from './shaders.js';

// The renderer's settings, as the desktop's defaults.
const kErrorThreshold = 0.1, kEpsilon = 0.01, kStepsize = 0.01, kInitialSkip = 0.29;
// Levels drawn, at most: the desktop draws levels 0 to 4.
export const kDrawableLevels = 5;

export class RendererError extends Error {}

// Finer levels have smaller triangles, so the surface lies further from the
// triangle: more of the ray is skipped. A level below the table's smallest
// keeps the previous level's figure.
export function levelInitialSkips(lf) {
    const table = [[15360, 5], [3840, 4], [960, 3], [240, 2], [60, 1]];
    let skip = kInitialSkip;
    return lf.lods.map(lod => {
        const row = table.find(([minIndices]) => lod.indexCount >= minIndices);
        if (row) skip = kInitialSkip * row[1] / 5;
        return skip;
    });
}

// The icosahedron around the ball of radius 0.7072: 20 faces, counter-clockwise from outside.
function shellCorners() {
    const g = (1 + Math.sqrt(5)) / 2;
    const v = [[-1, g, 0], [1, g, 0], [-1, -g, 0], [1, -g, 0], [0, -1, g], [0, 1, g], [0, -1, -g], [0, 1, -g],
               [g, 0, -1], [g, 0, 1], [-g, 0, -1], [-g, 0, 1]];
    const faces = [[0, 11, 5], [0, 5, 1], [0, 1, 7], [0, 7, 10], [0, 10, 11], [1, 5, 9], [5, 11, 4], [11, 10, 2],
                   [10, 7, 6], [7, 1, 8], [3, 9, 4], [3, 4, 2], [3, 2, 6], [3, 6, 8], [3, 8, 9], [4, 9, 5],
                   [2, 4, 11], [6, 2, 10], [8, 6, 7], [9, 8, 1]];
    const centroid = [0, 1, 2].map(k => (v[0][k] + v[11][k] + v[5][k]) / 3);
    const scale = 0.7072 / Math.hypot(...centroid);
    return new Float32Array(faces.flatMap(face => face.flatMap(k => v[k].map(x => x * scale))));
}

function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
        throw new RendererError(`shader compile failed: ${gl.getShaderInfoLog(shader)}`);
    return shader;
}

function fetchTexture(gl, internalFormat, format, width, height, data) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, internalFormat, width, height, 0, format, gl.FLOAT, data);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// Throws a RendererError naming what ran out when GL reports it.
function checkMemory(gl, what) {
    const error = gl.getError();
    if (error === gl.OUT_OF_MEMORY) throw new RendererError(`out of memory on the graphics card (${what})`);
    if (error !== gl.NO_ERROR) throw new RendererError(`WebGL error 0x${error.toString(16)} (${what})`);
}

export class Renderer {
    constructor(gl) {
        this.gl = gl;
        const program = gl.createProgram();
        gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, vertexSource));
        gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, fragmentSource));
        gl.bindAttribLocation(program, 0, 'v0');
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS))
            throw new RendererError(`shader link failed: ${gl.getProgramInfoLog(program)}`);
        this.program = program;
        this.uniforms = {};
        for (const name of ['ModelViewProj', 'camPos', 'errorThreshold', 'epsilon', 'stepsize', 'initialSkip',
                            'backgroundColor', 'DecalMaps', 'DepthMaps', 'CameraTable', 'LevelTriangles', 'LevelSeeds'])
            this.uniforms[name] = gl.getUniformLocation(program, name);
        this.shell = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, this.shell);
        gl.bufferData(gl.ARRAY_BUFFER, shellCorners(), gl.STATIC_DRAW);
        this.vao = gl.createVertexArray();
        gl.bindVertexArray(this.vao);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 0, 0);
        gl.bindVertexArray(null);
        this.levels = [];
    }

    // Makes the textures of image set `setIndex`, camera by camera, calling
    // progress(done, total); yields to the page between batches.
    async load(lf, setIndex, progress = () => {}) {
        const gl = this.gl;
        const set = lf.imageSets[setIndex];
        if (!set) throw new RendererError(`the light field has no image set ${setIndex}`);
        const n = lf.cameraCount;
        if (n === 0) throw new RendererError('the light field has no cameras');
        const maxLayers = gl.getParameter(gl.MAX_ARRAY_TEXTURE_LAYERS), maxSize = gl.getParameter(gl.MAX_TEXTURE_SIZE);
        if (n > maxLayers) throw new RendererError(`${n} cameras: this browser's array textures hold ${maxLayers}`);
        if (n > maxSize) throw new RendererError(`${n} cameras: this browser's textures have ${maxSize} rows`);
        const probe = decodeDepth(set, 0);
        if (!probe) throw new RendererError('the image set has no depth maps, which the ray caster needs');
        if (Math.max(set.width, set.height, probe.width, probe.height) > maxSize)
            throw new RendererError(`images of ${set.width} × ${set.height}: this browser's textures take ${maxSize}`);
        if (!set.width || !set.height || !probe.width || !probe.height) throw new RendererError('the images are empty');
        this.lf = lf;
        this.background = lf.backgroundColor;
        this.initialSkips = levelInitialSkips(lf);
        this.levels = [];
        gl.getError();

        const floats = probe.values instanceof Float32Array;
        const depthLevels = pyramidLevelCount(probe.width, probe.height);
        this.color = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, this.color);
        gl.texStorage3D(gl.TEXTURE_2D_ARRAY, 1, gl.RGBA8, set.width, set.height, n);
        checkMemory(gl, `${n} colour images of ${set.width} × ${set.height}`);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        this.depth = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D_ARRAY, this.depth);
        gl.texStorage3D(gl.TEXTURE_2D_ARRAY, depthLevels, floats ? gl.R32F : gl.R8, probe.width, probe.height, n);
        checkMemory(gl, `${n} depth maps of ${probe.width} × ${probe.height}`);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MIN_FILTER, gl.NEAREST_MIPMAP_NEAREST);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MAX_LEVEL, depthLevels - 1);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);

        let lastYield = performance.now();
        for (let i = 0; i < n; ++i) {
            gl.bindTexture(gl.TEXTURE_2D_ARRAY, this.color);
            gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, 0, 0, 0, i, set.width, set.height, 1, gl.RGBA, gl.UNSIGNED_BYTE,
                             decodeColor(set, i));
            const depth = i === 0 ? probe : decodeDepth(set, i);
            gl.bindTexture(gl.TEXTURE_2D_ARRAY, this.depth);
            depthPyramid(depth.values, depth.width, depth.height).forEach((level, l) =>
                gl.texSubImage3D(gl.TEXTURE_2D_ARRAY, l, 0, 0, i, level.width, level.height, 1, gl.RED,
                                 floats ? gl.FLOAT : gl.UNSIGNED_BYTE, level.values));
            if (performance.now() - lastYield > 50) {
                checkMemory(gl, `camera ${i + 1} of ${n}`);
                progress(i + 1, n);
                await new Promise(resolve => setTimeout(resolve, 0));
                lastYield = performance.now();
            }
        }
        checkMemory(gl, 'the images');
        progress(n, n);

        // Row c: the rotation's columns, then the position with the layer.
        const table = new Float32Array(16 * n);
        for (let c = 0; c < n; ++c) {
            const m = lf.cameras.subarray(16 * c, 16 * c + 16);
            for (let k = 0; k < 3; ++k) table.set([m[4 * k], m[4 * k + 1], m[4 * k + 2], 0], 16 * c + 4 * k);
            table.set([...cameraPosition(lf, c), c], 16 * c + 12);
        }
        this.cameraTable = fetchTexture(gl, gl.RGBA32F, gl.RGBA, 4, n, table);
        this.positions = Array.from({ length: n }, (_, c) => cameraPosition(lf, c));
        checkMemory(gl, 'the camera table');
    }

    levelCount() {
        return this.lf ? Math.min(this.lf.lods.length, kDrawableLevels) : 0;
    }

    prepare(level) {
        if (this.levels[level]) return this.levels[level];
        const gl = this.gl, lod = this.lf.lods[level];
        const cameras = lod.validTriangles.map(t => [lod.indices[3 * t], lod.indices[3 * t + 1], lod.indices[3 * t + 2]]);
        const table = levelWalkTable(cameras, this.positions);
        this.levels[level] = {
            triangleCount: table.triangleCount,
            triangles: fetchTexture(gl, gl.RGBA32F, gl.RGBA, 2 * kTrianglesPerRow, table.rows, table.triangles),
            seeds: fetchTexture(gl, gl.R32F, gl.RED, kSeedWidth, kSeedHeight, table.seeds),
        };
        return this.levels[level];
    }

    // Clears to the background and draws `level` (clamped to the drawable ones)
    // seen by `camera` into a width × height viewport.
    draw(camera, level, width, height, multiply) {
        const gl = this.gl;
        gl.viewport(0, 0, width, height);
        const bg = this.background || [0, 0, 0, 1];
        gl.clearColor(bg[0], bg[1], bg[2], bg[3]);
        gl.clearDepth(1);
        gl.enable(gl.DEPTH_TEST);
        gl.depthFunc(gl.LESS);
        gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
        const count = this.levelCount();
        if (!count) return;
        level = Math.min(Math.max(level, 0), count - 1);
        const tables = this.prepare(level);
        if (!tables.triangleCount) return;
        const u = this.uniforms;
        gl.useProgram(this.program);
        const mvp = multiply(camera.projection(width, height), camera.modelView());
        gl.uniformMatrix4fv(u.ModelViewProj, false, new Float32Array(mvp));
        gl.uniform3fv(u.camPos, camera.eye());
        gl.uniform1f(u.errorThreshold, kErrorThreshold);
        gl.uniform1f(u.epsilon, kEpsilon);
        gl.uniform1f(u.stepsize, kStepsize);
        gl.uniform1f(u.initialSkip, this.initialSkips[level]);
        gl.uniform4fv(u.backgroundColor, bg);
        const units = [[u.DecalMaps, gl.TEXTURE_2D_ARRAY, this.color], [u.DepthMaps, gl.TEXTURE_2D_ARRAY, this.depth],
                       [u.CameraTable, gl.TEXTURE_2D, this.cameraTable], [u.LevelTriangles, gl.TEXTURE_2D, tables.triangles],
                       [u.LevelSeeds, gl.TEXTURE_2D, tables.seeds]];
        units.forEach(([location, target, texture], unit) => {
            gl.activeTexture(gl.TEXTURE0 + unit);
            gl.bindTexture(target, texture);
            gl.uniform1i(location, unit);
        });
        gl.bindVertexArray(this.vao);
        gl.enable(gl.CULL_FACE);
        gl.cullFace(gl.BACK);
        gl.drawArrays(gl.TRIANGLES, 0, 60);
        gl.disable(gl.CULL_FACE);
        gl.bindVertexArray(null);
    }
}
