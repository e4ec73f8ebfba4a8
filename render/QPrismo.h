#pragma once

#include "ZymParameterList.h"

#include <QString>

#include <memory>

class QLightFieldData;
class ZymShaderProgram;

// Base of the light field renderers: draws one loaded light field with a
// vertex and a fragment program of the shader registry, one image set at a time.
class QPrismo {
public:
    explicit QPrismo(QLightFieldData* lightFieldData);
    virtual ~QPrismo();
    QPrismo(const QPrismo&) = delete;
    QPrismo& operator=(const QPrismo&) = delete;

    // Fetches the programs and makes the parameter copies with their defaults.
    virtual void initPrograms() = 0;
    // Draws image set `imageSet` at a level of detail (brought into range).
    virtual void render(int level) = 0;
    virtual void drawProxy(int level) = 0;
    virtual void drawSolidProxy(int level) = 0;
    // Shows the colour image of one camera of image set 0 over the viewport,
    // then steps the counter shared by all renderers to the next camera.
    virtual void drawNextCameraImage();
    virtual QString getName() const { return name; }
    virtual ZymParameterList* getFragmentParameters() const { return fragmentParameters.get(); }
    // Selects the image set drawn next; not checked here.
    virtual void setImageSet(int index) { imageSet = index; }
    virtual void updateDisplayLists() = 0;

    QString name;
    QLightFieldData* lightFieldData; // not owned
    bool initialized = false;
    bool displayListsBuilt = false;
    int imageSet = 0;
    ZymShaderProgram* vertexProgram = nullptr; // owned by the registry
    ZymShaderProgram* fragmentProgram = nullptr;
    std::unique_ptr<ZymParameterList> vertexParameters;
    std::unique_ptr<ZymParameterList> fragmentParameters;

    static int cameraImageCounter;
};
