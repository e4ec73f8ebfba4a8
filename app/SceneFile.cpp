#include "SceneFile.h"

#include "ExceptionMessage.h"
#include "QLightFieldRenderObject.h"
#include "RegularFileOpen.h"
#include "SceneDocumentParse.h"

#include <QFile>
#include <QFileInfo>

SceneFile::SceneFile(const QString& fileName)
    : m_fileName(fileName),
      m_sceneDocument(fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ||
                      startsLikeXml(fileName)) {}

bool SceneFile::startsLikeXml(const QString& fileName) {
    QFile file;
    if (openRegularFile(file, fileName)) return false;
    // A byte order mark or white space may come before the first tag.
    QByteArray head = file.read(256);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    return head.trimmed().startsWith('<');
}

bool SceneFile::read(QString* error) {
    const QFileInfo info(m_fileName);
    m_document = QDomDocument();
    if (!m_sceneDocument) {
        // Built node by node, so any character of the file's name stays a name.
        QDomElement root = m_document.createElement(QStringLiteral("MultiLightField"));
        m_document.appendChild(root);
        QDomElement shown = m_document.createElement(QStringLiteral("LightField"));
        shown.setAttribute(QStringLiteral("name"), info.baseName());
        root.appendChild(shown);
        QDomElement openGL = m_document.createElement(QStringLiteral("OpenGL"));
        QDomElement file = m_document.createElement(QStringLiteral("LightField"));
        file.setAttribute(QStringLiteral("name"), info.baseName());
        file.setAttribute(QStringLiteral("file"), info.fileName());
        openGL.appendChild(file);
        root.appendChild(openGL);
    } else {
        // A file that cannot be opened, is no regular file or is beyond the limits
        // fails like a document that does not parse.
        const SceneDocumentParse parse = SceneDocumentParse::readFile(m_fileName, &m_document);
        if (parse.failed()) {
            *error = QStringLiteral("Parse Error in Line %1, Col %2\n%3\n in file %4")
                         .arg(parse.line)
                         .arg(parse.column)
                         .arg(parse.message, m_fileName);
            return false;
        }
    }
    const QString directory = info.absolutePath();
    QDomElement root = m_document.documentElement();
    root.setAttribute(QStringLiteral("_path"), directory);
    QDomElement openGL = root.firstChildElement(QStringLiteral("OpenGL"));
    if (!openGL.isNull()) openGL.setAttribute(QStringLiteral("_path"), directory);
    return true;
}

QStringList SceneFile::lightFieldPaths() const {
    QStringList paths;
    const QDomElement openGL =
        m_document.documentElement().firstChildElement(QStringLiteral("OpenGL"));
    for (QDomElement e = openGL.firstChildElement(QStringLiteral("LightField")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("LightField"))) {
        // A copy with the section's folder, as the database hands it on.
        QDomElement element = e.cloneNode(false).toElement();
        if (!element.hasAttribute(QStringLiteral("_path")))
            element.setAttribute(QStringLiteral("_path"),
                                 openGL.attribute(QStringLiteral("_path")));
        // An element the render object refuses fails again, with its message, on loading.
        failureMessage([&] { paths.append(QLightFieldRenderObject(element).filePath); });
    }
    return paths;
}
