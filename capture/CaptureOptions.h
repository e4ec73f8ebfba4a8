#pragma once

#include <QString>

#include <array>

// Parsing of the values that the capture commands share on their command lines.
namespace CaptureOptions {

// "W" (square) or "WxH", each 1 … 8192.
bool parseSize(const QString& text, int* width, int* height);

// "r,g,b" or "r,g,b,a", each 0 … 1; alpha defaults to 1.
bool parseColor(const QString& text, std::array<float, 4>* color);

// A radius in (0, √0.5]; the reason in `error` otherwise.
bool parseRadius(const QString& text, double* radius, QString* error);

} // namespace CaptureOptions
