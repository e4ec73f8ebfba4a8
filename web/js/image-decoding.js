// Turns a camera's stored images into what the renderer uploads: colour as
// RGBA bytes, depth as bytes (0 … 255 for 0 … 1) or floats, rows in the file's
// order (row 0 is texture coordinate 0, as GL takes them). S3TC and LATC
// blocks are decoded here, so the page needs no compressed-texture extension.
import { Compression, DataType, LightFieldError, channelsOf, kDepthPlane } from './lightfield-reader.js';

function expand565(c) {
    const r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)];
}

// One DXT colour block at `at` into RGBA `out` (width × height).
// `dxt1`: the block may be in three-colour mode (c0 ≤ c1, index 3 black, and
// transparent when `withAlpha`); DXT3 and DXT5 colour blocks always have four.
function colorBlock(src, at, out, width, height, bx, by, dxt1, withAlpha) {
    const c0 = src[at] | (src[at + 1] << 8), c1 = src[at + 2] | (src[at + 3] << 8);
    const p0 = expand565(c0), p1 = expand565(c1);
    const palette = [p0.concat(255), p1.concat(255)];
    if (c0 > c1 || !dxt1) {
        palette.push(p0.map((v, k) => Math.round((2 * v + p1[k]) / 3)).concat(255));
        palette.push(p0.map((v, k) => Math.round((v + 2 * p1[k]) / 3)).concat(255));
    } else {
        palette.push(p0.map((v, k) => Math.round((v + p1[k]) / 2)).concat(255));
        palette.push([0, 0, 0, withAlpha ? 0 : 255]);
    }
    for (let py = 0; py < 4; ++py) {
        const bits = src[at + 4 + py];
        for (let px = 0; px < 4; ++px) {
            const x = 4 * bx + px, y = 4 * by + py;
            if (x >= width || y >= height) continue;
            const p = palette[(bits >> (2 * px)) & 3], o = 4 * (y * width + x);
            out[o] = p[0]; out[o + 1] = p[1]; out[o + 2] = p[2];
            if (dxt1) out[o + 3] = p[3];
        }
    }
}

// One 8-byte BC4 (LATC, DXT5 alpha) block: 16 values, row by row.
function alphaBlock(src, at, signed) {
    let a0 = src[at], a1 = src[at + 1];
    if (signed) {
        a0 = (a0 << 24) >> 24;
        a1 = (a1 << 24) >> 24;
    }
    const palette = [a0, a1];
    if (a0 > a1) for (let i = 1; i < 7; ++i) palette.push(((7 - i) * a0 + i * a1) / 7);
    else {
        for (let i = 1; i < 5; ++i) palette.push(((5 - i) * a0 + i * a1) / 5);
        palette.push(signed ? -127 : 0, signed ? 127 : 255);
    }
    const values = new Float32Array(16);
    // 48 bits of 3-bit indices, little-endian.
    let low = src[at + 2] | (src[at + 3] << 8) | (src[at + 4] << 16);
    let high = src[at + 5] | (src[at + 6] << 8) | (src[at + 7] << 16);
    for (let i = 0; i < 16; ++i) {
        const word = i < 8 ? low : high;
        values[i] = palette[(word >> (3 * (i % 8))) & 7];
    }
    return values;
}

function forBlocks(width, height, bytesPerBlock, fn) {
    const bw = Math.ceil(width / 4), bh = Math.ceil(height / 4);
    for (let by = 0; by < bh; ++by)
        for (let bx = 0; bx < bw; ++bx) fn(bx, by, (by * bw + bx) * bytesPerBlock);
}

// BC4-coded channels (`channels` blocks of 8 bytes a block) into `out` with
// `stride` values a pixel; signed values -127 … 127 are mapped to -1 … 1 when
// `toUnit`, else to 0 … 255.
function decodeBc4(src, width, height, channels, signed, out, stride, toUnit) {
    forBlocks(width, height, 8 * channels, (bx, by, at) => {
        for (let ch = 0; ch < channels; ++ch) {
            const v = alphaBlock(src, at + 8 * ch, signed);
            for (let i = 0; i < 16; ++i) {
                const x = 4 * bx + (i % 4), y = 4 * by + (i >> 2);
                if (x >= width || y >= height) continue;
                let value = v[i];
                if (signed) value = toUnit ? Math.max(-1, value / 127) : Math.round((Math.max(-1, value / 127) + 1) * 127.5);
                else if (toUnit) value /= 255;
                out[(y * width + x) * stride + ch] = value;
            }
        }
    });
}

function toByte(v) {
    return v > 0 ? (v < 1 ? Math.round(v * 255) : 255) : 0; // NaN gives 0
}

// Uncompressed channel values of a data type as numbers 0 … 1 (bytes / 255).
function readValues(src, count, dataType) {
    if (dataType === DataType.UnsignedByte) return { bytes: src.subarray(0, count) };
    const view = new DataView(src.buffer, src.byteOffset, src.byteLength);
    const out = new Float32Array(count);
    const size = dataType === DataType.Float ? 4 : 8;
    for (let i = 0; i < count; ++i)
        out[i] = size === 4 ? view.getFloat32(4 * i, true) : view.getFloat64(8 * i, true);
    return { floats: out };
}

// Camera `i`'s colour image as RGBA bytes, width × height.
export function decodeColor(set, i) {
    const { width, height } = set, src = set.images[i], n = width * height;
    const out = new Uint8Array(4 * n);
    const channels = channelsOf(set.format);
    switch (set.compression) {
    case Compression.Uncompressed: {
        const { bytes, floats } = readValues(src, n * channels, set.dataType);
        const at = bytes ? k => bytes[k] : k => toByte(floats[k]);
        for (let p = 0; p < n; ++p) {
            const s = p * channels, o = 4 * p;
            if (channels >= 3) {
                out[o] = at(s); out[o + 1] = at(s + 1); out[o + 2] = at(s + 2);
                out[o + 3] = channels === 4 ? at(s + 3) : 255;
            } else {
                out[o] = out[o + 1] = out[o + 2] = at(s);
                out[o + 3] = channels === 2 ? at(s + 1) : at(s);
            }
        }
        return out;
    }
    case Compression.Dxt1Rgb:
    case Compression.Dxt1Rgba:
        out.fill(255);
        forBlocks(width, height, 8, (bx, by, at) =>
            colorBlock(src, at, out, width, height, bx, by, true, set.compression === Compression.Dxt1Rgba));
        return out;
    case Compression.Dxt3:
    case Compression.Dxt5: {
        forBlocks(width, height, 16, (bx, by, at) => {
            colorBlock(src, at + 8, out, width, height, bx, by, false, false);
            const alpha = set.compression === Compression.Dxt5 ? alphaBlock(src, at, false) : null;
            for (let k = 0; k < 16; ++k) {
                const x = 4 * bx + (k % 4), y = 4 * by + (k >> 2);
                if (x >= width || y >= height) continue;
                out[4 * (y * width + x) + 3] = alpha
                    ? Math.round(alpha[k]) : ((src[at + (k >> 1)] >> (4 * (k & 1))) & 15) * 17;
            }
        });
        return out;
    }
    case Compression.Latc1:
    case Compression.SignedLatc1:
    case Compression.Latc2:
    case Compression.SignedLatc2: {
        const two = set.compression === Compression.Latc2 || set.compression === Compression.SignedLatc2;
        const signed = set.compression === Compression.SignedLatc1 || set.compression === Compression.SignedLatc2;
        const la = new Float32Array(2 * n);
        decodeBc4(src, width, height, two ? 2 : 1, signed, la, 2, false);
        for (let p = 0; p < n; ++p) {
            out[4 * p] = out[4 * p + 1] = out[4 * p + 2] = Math.round(la[2 * p]);
            out[4 * p + 3] = Math.round(two ? la[2 * p + 1] : la[2 * p]);
        }
        return out;
    }
    default:
        throw new LightFieldError(`compression ${set.compression} is not decoded`);
    }
}

// Camera `i`'s depth map: { width, height, values } with values a Uint8Array
// (bytes: depth × 255) or a Float32Array. From the depth plane where the set
// has one, else from the colour image's first channel (formats 17 and 19).
export function decodeDepth(set, i) {
    if (set.format & kDepthPlane) {
        const { depthWidth: width, depthHeight: height } = set, src = set.depthImages[i], n = width * height;
        if (set.depthCompression === Compression.Uncompressed) {
            const { bytes, floats } = readValues(src, n, set.depthDataType);
            return { width, height, values: bytes ? bytes : floats };
        }
        const signed = set.depthCompression === Compression.SignedLatc1;
        const values = signed ? new Float32Array(n) : new Uint8Array(n);
        if (signed) decodeBc4(src, width, height, 1, true, values, 1, true);
        else {
            const f = new Float32Array(n);
            decodeBc4(src, width, height, 1, false, f, 1, false);
            for (let p = 0; p < n; ++p) values[p] = Math.round(f[p]);
        }
        return { width, height, values };
    }
    if (set.format === 17 || set.format === 19) {
        const rgba = decodeColor(set, i), n = set.width * set.height, values = new Uint8Array(n);
        for (let p = 0; p < n; ++p) values[p] = rgba[4 * p];
        return { width: set.width, height: set.height, values };
    }
    return null;
}
