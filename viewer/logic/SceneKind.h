#pragma once

// What a scene shows; the values are those of a scene document's `mode`
// attribute order (0 single, 1 layered, 2 animation).
enum class SceneKind { Single = 0, Layered = 1, Animation = 2 };

// How the view is drawn: one picture, or the red/cyan anaglyph (--stereo anaglyph).
enum class StereoMode { Mono = 0, Anaglyph = 1 };
