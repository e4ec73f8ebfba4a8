// The view a URL's hash asks for: #yaw=Y&pitch=P&zoom=Z&pan=X,Y&size=WxH&level=N&ui=0,
// with the ranges and meaning of orbicon's options of the same names. A value
// out of range or malformed is an error naming the parameter.

const kRanges = { yaw: [-360, 360], pitch: [-360, 360], zoom: [0.05, 50], pan: [-100, 100] };

function number(name, text) {
    const value = Number(text);
    const [low, high] = kRanges[name];
    if (text.trim() === '' || !Number.isFinite(value) || value < low || value > high)
        throw new Error(`${name}: expects a number from ${low} to ${high}, not '${text}'`);
    return value;
}

// { yaw, pitch, zoom (or null), pan [x, y], size [w, h] (or null), level
// (number, 'auto' or null for the finest), ui (bool) }.
export function parseViewHash(hash) {
    const view = { yaw: 0, pitch: 0, zoom: null, pan: [0, 0], size: null, level: null, ui: true };
    const text = hash.replace(/^#/, '');
    if (!text) return view;
    for (const part of text.split('&')) {
        if (!part) continue;
        const eq = part.indexOf('=');
        const name = decodeURIComponent(eq < 0 ? part : part.slice(0, eq));
        const value = decodeURIComponent(eq < 0 ? '' : part.slice(eq + 1));
        switch (name) {
        case 'yaw': case 'pitch': case 'zoom':
            view[name] = number(name, value);
            break;
        case 'pan': {
            const xy = value.split(',');
            if (xy.length !== 2) throw new Error(`pan: expects X,Y, not '${value}'`);
            view.pan = xy.map(v => number('pan', v));
            break;
        }
        case 'size': {
            const m = /^(\d+)x(\d+)$/.exec(value);
            if (!m || +m[1] < 1 || +m[2] < 1 || +m[1] > 16384 || +m[2] > 16384)
                throw new Error(`size: expects WxH (1 to 16384 pixels a side), not '${value}'`);
            view.size = [+m[1], +m[2]];
            break;
        }
        case 'level':
            if (value === 'auto' || value === 'finest') view.level = value === 'auto' ? 'auto' : null;
            else if (/^\d+$/.test(value)) view.level = +value;
            else throw new Error(`level: expects a level's number, auto or finest, not '${value}'`);
            break;
        case 'ui':
            if (value !== '0' && value !== '1') throw new Error(`ui: expects 0 or 1, not '${value}'`);
            view.ui = value === '1';
            break;
        default:
            throw new Error(`unknown view parameter '${name}' (yaw, pitch, zoom, pan, size, level, ui)`);
        }
    }
    return view;
}

export function viewHash(view) {
    const parts = [`yaw=${view.yaw}`, `pitch=${view.pitch}`];
    if (view.zoom !== null) parts.push(`zoom=${view.zoom}`);
    parts.push(`pan=${view.pan.join(',')}`);
    if (view.size) parts.push(`size=${view.size.join('x')}`);
    if (view.level !== null) parts.push(`level=${view.level}`);
    if (!view.ui) parts.push('ui=0');
    return '#' + parts.join('&');
}
