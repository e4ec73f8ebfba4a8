#pragma once

#include "QGLObject.h"

// A drawable object of a scene. initialize() loads what it needs (with the GL
// context current), release() frees it again; render() draws with the current
// camera, render(level) at a given level of detail.
class QRenderObject : public QGLObject {
public:
    explicit QRenderObject(QDomElement element);
    ~QRenderObject() override;

    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void render() = 0;
    virtual void render(int level) = 0;

    // Draw the object's proxy geometry as well; set by the View->Proxy command.
    bool showProxy = false;
};
