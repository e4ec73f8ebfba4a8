// Reads a light field file (.lfs) from its bytes, with the checks of the
// desktop reader: every count and size is checked against the bytes the file
// has left before anything is made from it, and a file that cannot be read
// fails with the cause lfkit gives ("the file ends at byte 4,096 of …", "not a
// light field file", the image codes' own messages). Runs in the browser and
// under node; no DOM.
//
// Layout, all little-endian: version (2 × u8), parameterization type (u8),
// camera count N (u32), N matrices (16 × f32 each, column by column), level
// count L (u8), L levels (u32 E, E × i32), image set count S (i32), S sets
// (header, then camera by camera its colour image and its depth plane), the
// background colour (4 × f32).

export class LightFieldError extends Error {
    constructor(message) {
        super(message);
        this.name = 'LightFieldError';
    }
}

export const Compression = {
    Uncompressed: 1,
    Latc1: 257,
    SignedLatc1: 265,
    Dxt1Rgb: 259,
    Dxt1Rgba: 263,
    Dxt3: 775,
    Dxt5: 1287,
    Latc2: 517,
    SignedLatc2: 525,
};

export const DataType = { CompressedOnly: 1, UnsignedByte: 2, Float: 16, Double: 17 };

export const kDepthPlane = 0x20;

// Format code → channels of the colour image.
const kChannels = new Map([
    [1, 1], [3, 3], [5, 2], [7, 4], [17, 2], [19, 4], [33, 1], [35, 3], [37, 2], [39, 4],
]);

const kLayouts = {
    1: { codes: [257, 265], refusal: 'unsuitable texture compression for LUMINANCE data!' },
    2: { codes: [517, 525], refusal: 'unsuitable texture compression for LUMINANCE_ALPHA data!' },
    3: { codes: [259], refusal: 'unsuitable texture compression for RGB data!' },
    4: { codes: [263, 775, 1287], refusal: 'unsuitable texture compression for RGBA data!' },
};

const kUint64Max = (1n << 64n) - 1n;

// Products saturate at 2^64 − 1, as the desktop reader's do.
function multiply(a, b) {
    const r = a * b;
    return r > kUint64Max ? kUint64Max : r;
}

export function channelsOf(format) {
    return kChannels.get(format) || 0;
}

export function dataTypeSize(dataType) {
    switch (dataType) {
    case DataType.UnsignedByte: return 1n;
    case DataType.Float: return 4n;
    case DataType.Double: return 8n;
    default: throw new LightFieldError('unknown data type!');
    }
}

export function blockBytes(compression) {
    switch (compression) {
    case 257: case 265: case 259: case 263: return 8n;
    case 775: case 1287: case 517: case 525: return 16n;
    default: return 0n;
    }
}

function blocks(size) {
    return BigInt(Math.floor(size / 4) + (size % 4 !== 0 ? 1 : 0));
}

// Bytes of one image of a layout with `channels`, as a BigInt.
export function layoutSize(channels, compression, width, height, dataType) {
    const layout = kLayouts[channels];
    if (!layout) throw new LightFieldError('unknown image format!');
    if (compression === Compression.Uncompressed)
        return multiply(multiply(BigInt(width) * BigInt(height), BigInt(channels)), dataTypeSize(dataType));
    if (layout.codes.includes(compression))
        return multiply(blocks(width) * blocks(height), blockBytes(compression));
    throw new LightFieldError(layout.refusal);
}

// Bytes of one colour image and one depth plane (0n without) of a set.
export function imageSizes(set) {
    if (set.format === 0) throw new LightFieldError('image format unspecified!');
    const channels = channelsOf(set.format);
    if (!channels) throw new LightFieldError('unknown image format!');
    const color = layoutSize(channels, set.compression, set.width, set.height, set.dataType);
    const depth = set.format & kDepthPlane
        ? layoutSize(1, set.depthCompression, set.depthWidth, set.depthHeight, set.depthDataType)
        : 0n;
    return { color, depth };
}

const kBackgroundBytes = 16;

function thousands(n) {
    return BigInt(n).toLocaleString('en-US');
}

// Raised inside the reader when a read runs past the end of the file.
class ShortRead extends Error {}

class Cursor {
    constructor(bytes) {
        this.bytes = bytes;
        this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        this.at = 0;
    }
    left() { return this.bytes.length - this.at; }
    require(count) {
        if (count > BigInt(this.left())) throw new ShortRead();
    }
    u8() { this.require(1n); return this.view.getUint8(this.at++); }
    u16() { this.require(2n); const v = this.view.getUint16(this.at, true); this.at += 2; return v; }
    u32() { this.require(4n); const v = this.view.getUint32(this.at, true); this.at += 4; return v; }
    i32() { this.require(4n); const v = this.view.getInt32(this.at, true); this.at += 4; return v; }
    // `count` little-endian 32-bit words as a typed array of the given kind,
    // copied (the file's offset need not be aligned).
    words(count, Kind) {
        this.require(BigInt(count) * 4n);
        const out = new Kind(count);
        for (let i = 0; i < count; ++i) {
            out[i] = Kind === Float32Array ? this.view.getFloat32(this.at, true) : this.view.getInt32(this.at, true);
            this.at += 4;
        }
        return out;
    }
    // A view of the next `count` bytes, not a copy.
    take(count) {
        const view = this.bytes.subarray(this.at, this.at + count);
        this.at += count;
        return view;
    }
}

// Triangles of a level whose three cameras all exist; the others are set aside.
function validTriangles(indices, cameraCount) {
    const valid = [];
    for (let t = 0; 3 * t + 2 < indices.length; ++t) {
        let ok = true;
        for (let k = 0; k < 3; ++k) {
            const index = indices[3 * t + k];
            ok = ok && index >= 0 && index < cameraCount;
        }
        if (ok) valid.push(t);
    }
    return valid;
}

// Reads a light field from `data` (an ArrayBuffer or a Uint8Array). Images are
// views into `data`. Returns { versionMajor, versionMinor, type, cameraCount,
// cameras (Float32Array, 16 a camera), lods [{ indexCount, indices, validTriangles }],
// imageSets [{ format, width, height, compression, dataType, depthWidth, depthHeight,
// depthCompression, depthDataType, colorBytes, depthBytes, images, depthImages }],
// backgroundColor [r, g, b, a], warnings [text], trailingBytes }.
// Throws LightFieldError with the reason when the file cannot be read.
export function readLightField(data) {
    const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
    const size = bytes.length;
    if (size === 0) throw new LightFieldError('the file is empty');
    // The writer writes version 1.0; a first byte above 1 is text or another
    // format, once the rest does not fit either.
    const knownVersion = bytes[0] <= 1;
    const notALightField = 'not a light field file';
    const endsAt = `the file ends at byte ${thousands(size)}`;
    const c = new Cursor(bytes);
    const lf = { warnings: [], imageSets: [], lods: [] };
    try {
        lf.versionMajor = c.u8();
        lf.versionMinor = c.u8();
        if (lf.versionMajor > 1 || (lf.versionMajor === 1 && lf.versionMinor > 0))
            lf.warnings.push('WARNING: version of light field data is higher thatn version of this converter!');
        lf.type = c.u8();
        lf.cameraCount = c.u32();
        lf.cameras = c.words(lf.cameraCount * 16, Float32Array);
        const lodCount = c.u8();
        for (let i = 0; i < lodCount; ++i) {
            const indexCount = c.u32();
            const indices = c.words(indexCount, Int32Array);
            lf.lods.push({ indexCount, indices, validTriangles: validTriangles(indices, lf.cameraCount) });
        }
        const setCount = c.i32();
        let records = 0n; // images of all sets so far: no more than the file has bytes
        for (let s = 0; s < setCount; ++s) {
            const set = { format: c.u8(), width: c.u32(), height: c.u32(), compression: c.u16(), dataType: c.u8(),
                          depthWidth: 0, depthHeight: 0, depthCompression: 0, depthDataType: 0 };
            if (set.format & kDepthPlane) {
                set.depthWidth = c.u32();
                set.depthHeight = c.u32();
                set.depthCompression = c.u16();
                set.depthDataType = c.u8();
            }
            const { color, depth } = imageSizes(set);
            const n = BigInt(lf.cameraCount);
            // What the headers claim, saturated at 2^64 − 1 as the desktop's figure is.
            const kMax64 = (1n << 64n) - 1n, kMaxSigned = (1n << 63n) - 1n;
            const saturate = (v) => (v > kMax64 ? kMax64 : v);
            const images = saturate(n * saturate(color + depth));
            if (images > BigInt(c.left())) {
                const last = s + 1 === setCount;
                const claimed = saturate(saturate(BigInt(c.at) + images) + (last ? 16n : 0n));
                const beyondRange = claimed > kMaxSigned;
                const end = beyondRange ? kMaxSigned : claimed;
                throw new LightFieldError(knownVersion
                    ? `${endsAt} of ${!last || beyondRange ? 'at least ' : ''}${thousands(end)}` : notALightField);
            }
            records = n > BigInt(size) - (records < BigInt(size) ? records : BigInt(size)) ? BigInt(size) + 1n : records + n;
            if (records > BigInt(size))
                throw new LightFieldError(knownVersion
                    ? `its image sets claim more images than its ${thousands(size)} bytes can hold ` +
                      `(set ${thousands(s + 1)} of ${thousands(setCount)}, ${thousands(lf.cameraCount)} cameras)`
                    : notALightField);
            set.imageCount = lf.cameraCount;
            set.colorBytes = Number(color);
            set.depthBytes = Number(depth);
            set.images = new Array(lf.cameraCount);
            set.depthImages = set.format & kDepthPlane ? new Array(lf.cameraCount) : null;
            for (let i = 0; i < lf.cameraCount; ++i) {
                set.images[i] = c.take(set.colorBytes);
                if (set.depthImages) set.depthImages[i] = c.take(set.depthBytes);
            }
            lf.imageSets.push(set);
        }
        if (c.left() < kBackgroundBytes)
            throw new LightFieldError(knownVersion
                ? `${endsAt} of ${thousands(c.at + kBackgroundBytes)}` : notALightField);
        lf.backgroundColor = Array.from(c.words(4, Float32Array));
    } catch (e) {
        if (e instanceof ShortRead) throw new LightFieldError(knownVersion ? `${endsAt} in its headers` : notALightField);
        if (e instanceof LightFieldError && !knownVersion) throw new LightFieldError(notALightField);
        throw e;
    }
    lf.trailingBytes = c.left();
    return lf;
}

// Camera i's position on the unit sphere: the third row of its rotation.
export function cameraPosition(lf, i) {
    const m = lf.cameras;
    return [m[16 * i + 2], m[16 * i + 6], m[16 * i + 10]];
}
