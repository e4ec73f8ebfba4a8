/*
 * Builds the list of paths that outputs must not overwrite, each paired with a phrase saying what
 * it is. The option files come first, then the start file and whatever reading it as a scene turns
 * up. A failed read shortens the list and is not reported.
 */
#include "CommandLineInputs.h"

#include "CaptureSource.h"
#include "CommandLine.h"
#include "SceneFile.h"

#include <QDir>
#include <QFileInfo>

std::vector<InputFile> commandLineInputs(const OrbiconOptions& options) {
    std::vector<InputFile> inputs;
    const auto add = [&](const QString& path, const char* role) {
        if (!path.isEmpty()) inputs.push_back({path, QLatin1String(role)});
    };
    add(options.views.cameraInFile, "the camera file of --camera-in");
    add(options.views.pathFile, "the camera path of --path");
    if (options.file.isEmpty()) return inputs;
    SceneFile scene(options.file);
    // The error text is dropped on purpose: the start file itself is listed whether or not it
    // could be read.
    QString ignored;
    const bool read = scene.read(&ignored);
    if (scene.isSceneDocument()) {
        add(options.file, "the scene document");
        if (read)
            for (const QString& path : scene.lightFieldPaths())
                add(path, "a light field of the scene");
    } else {
        add(options.file, "the light field");
        const QFileInfo info(options.file);
        // Just the last suffix is replaced, so a.b.lfs looks for a.b.xml in the same folder.
        const QString besides =
            info.dir().filePath(info.completeBaseName() + QStringLiteral(".xml"));
        if (QFileInfo(besides).isFile()) add(besides, "the scene document beside the light field");
    }
    if (!read) return inputs;
    if (const auto source = CaptureSource::find(scene.document(), options.file))
        if (!source->record.demo)
            add(source->record.modelPath(source->documentFolder), "the model it was captured from");
    return inputs;
}
