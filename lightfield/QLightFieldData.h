#pragma once

#include "LightField.h"

#include <GL/glew.h>

#include <QObject>
#include <QString>

#include <memory>

// One loaded light field: read from its file, every image set turned into GL
// textures, and the texture of a camera bound on request.
class QLightFieldData : public QObject {
    Q_OBJECT
public:
    // Loads the file at once (the GL context current); failures leave the
    // constructor as the load's exception.
    explicit QLightFieldData(QString fileName, LightFieldStream::Progress progress = {});
    ~QLightFieldData() override;

    virtual void load(QString fileName);
    virtual void save(QString fileName);
    // Bind the colour or depth texture of camera `image` in image set `set` to the
    // active texture unit; 0 (unbinding) when the set, the image or the texture
    // array does not exist.
    virtual void bindColorTexture(unsigned image, int set);
    virtual void bindDepthTexture(unsigned image, int set);

    LightField* lightField() const { return m_lightField.get(); }

signals:
    void updated();

private:
    GLuint textureOf(unsigned image, int set, bool depth) const;

    QString m_fileName;
    std::unique_ptr<LightField> m_lightField;
    LightFieldStream::Progress m_progress;
};
