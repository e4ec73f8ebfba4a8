#pragma once

#include <QString>

#include <optional>

// A file name with one printf-style frame number in it: %d, %Nd or %0Nd
// (N up to 9), and %% for a percent sign. 'frames/%03d.png' names
// frames/000.png, frames/001.png, ...
class FramePattern {
public:
    // Throws QException saying what is wrong with the pattern.
    explicit FramePattern(const QString& pattern);

    QString fileName(long frame) const;

    // Why `pattern` is no frame pattern; none when it is one.
    static std::optional<QString> problem(const QString& pattern);

private:
    QString m_before, m_after; // around the number, %% already made %
    int m_width = 0;
    bool m_zeros = false;
};
