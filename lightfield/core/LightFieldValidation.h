#pragma once

#include <QString>

#include <vector>

class LightField;

// What the file format leaves unchecked, looked at after a light field is read:
// camera indices out of range, incomplete index triples, triangles wound
// inwards, camera rotations that are not orthonormal or that mirror, cameras off the unit
// sphere. Each finding is one line for a person to read; problems of one kind
// are grouped per level (indices, triangles) or over all cameras, with counts
// and the first few offenders. No findings means the light field is valid.
struct ValidationFinding {
    enum Kind {
        IndexOutOfRange,        // a camera index outside 0 … N−1
        IndexCountNotTriple,    // a level's index count is not a multiple of 3
        InwardTriangle,         // (b−a)×(c−a) does not point away from the origin
        RotationNotOrthonormal, // R·Rᵀ differs from the identity by more than the tolerance, or NaN
        RotationMirrored,       // orthonormal, but with determinant −1: a reflection
        CameraOffSphere,        // the camera's distance from the origin is not 1
    };
    Kind kind;
    QString message;
};

struct ValidationTolerances {
    double orthonormality = 1e-3; // largest |(R·Rᵀ − I)(i, j)|
    double radius = 1e-3;         // largest |length − 1| of a camera position
};

std::vector<ValidationFinding> validateLightField(const LightField& lightField,
                                                  const ValidationTolerances& tolerances = {});
