// libFuzzer entry point for scene documents: any bytes must parse within the
// limits or be refused with a message, quickly, never crash. What parses is
// read as the viewer reads it, and the light field paths of its OpenGL section
// are resolved against a folder, as the render objects resolve them, and the
// capture record's model path as the ground truth resolves it. No GL.
//   build-fuzz/fuzz/fuzz_scene_document -max_len=1048576 fuzz/corpus/fuzz_scene_document
#include "SceneDocument.h"
#include "SceneDocumentParse.h"

#include <QByteArray>
#include <QDir>
#include <QDomDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QDomDocument document;
    if (SceneDocumentParse::parse(bytes, &document).failed()) return 0;
    const SceneDocument scene = SceneDocument::read(document.documentElement());
    for (QDomElement e = scene.openGL.firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        const QDir folder(e.attribute(QStringLiteral("path"), QStringLiteral("/scenes")));
        (void)QDir::cleanPath(folder.absoluteFilePath(e.attribute(QStringLiteral("file"))));
    }
    if (scene.capture) (void)scene.capture->modelPath(QStringLiteral("/scenes"));
    return 0;
}
