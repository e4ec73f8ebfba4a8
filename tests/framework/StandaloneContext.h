#pragma once

#include <memory>

// A GL context of its own, shared with no other, on an offscreen surface; for
// tests of what happens to GL objects when their context goes. Free of Qt's GL
// headers, so GLEW code can use it.
class StandaloneContext {
public:
    StandaloneContext();
    ~StandaloneContext();

    bool isValid() const;
    void makeCurrent();
    void doneCurrent();
    // Destroys the context now (its objects go with it).
    void destroy();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
