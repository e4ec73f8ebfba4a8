#pragma once

#include "LightField.h"

#include <GL/glew.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

// One loaded light field: read from its file, every image set turned into GL
// textures, and the texture of a camera bound on request.
class QLightFieldData : public QObject {
    Q_OBJECT
public:
    // Told on the GL thread while the load goes on: once the file's records are
    // read (lightField() is there, its textures named, cameras still coming)
    // and after each batch of cameras has gone up; camerasLoaded() says how far.
    using Arrival = std::function<void(QLightFieldData& data)>;

    // Loads the file at once (the GL context current); failures leave the
    // constructor as the load's exception.
    explicit QLightFieldData(QString fileName, LightFieldStream::Progress progress = {},
                             Arrival arrival = {});
    ~QLightFieldData() override;

    virtual void load(QString fileName);
    virtual void save(QString fileName);
    // Bind the colour or depth texture of camera `image` in image set `set` to the
    // active texture unit; 0 (unbinding) when the set, the image or the texture
    // array does not exist.
    virtual void bindColorTexture(unsigned image, int set);
    virtual void bindDepthTexture(unsigned image, int set);

    LightField* lightField() const { return m_lightField.get(); }
    // Whether cameras are still on their way into the textures.
    bool loading() const { return m_loading; }
    // Cameras 0 … n − 1 of image set `set` are in their textures (batches go up
    // in camera order): every camera once loaded, 0 for a set that is not there.
    uint32_t camerasLoaded(int set) const;
    // Every camera of every set is in its textures (the load ends moments after
    // the last batch while it is still loading()).
    bool allCamerasLoaded() const;

signals:
    void updated();

private:
    GLuint textureOf(unsigned image, int set, bool depth) const;

    QString m_fileName;
    std::unique_ptr<LightField> m_lightField;
    LightFieldStream::Progress m_progress;
    Arrival m_arrival;
    bool m_loading = false;
    std::unordered_map<const LightFieldImageSet*, uint32_t> m_camerasIn; // while loading
};
